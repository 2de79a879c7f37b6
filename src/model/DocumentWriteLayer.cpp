/*
 * Writes a layer's pretty-printed JSON text directly from the model fields, so that no JSON tree
 * is built first. Text appends each value to the output string and, when it has counts, tallies
 * objects, arrays, array elements and long strings as it writes them. Block wraps one object or
 * array: it writes the separators, line breaks and indentation, and hands each member's value to
 * Text. The free functions below turn each model type into nested Blocks with their keys in
 * ascending order, and layer() walks a layer's fields, recursing into child layers. Anything only
 * the tree can write exactly throws Unusual, which appendLayerText catches by cutting `out` back
 * to its old length and returning false.
 */
#include "model/DocumentWrite.h"

#include "model/DocumentFile.h"

#include "model/Json.h"
#include "model/Layer.h"
#include "model/LayerFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace knt {

namespace {

// Thrown where the layer's text is left to its JSON tree.
struct Unusual { };

// Pretty-printed JSON text as the serializer writes it with an indent of two spaces: an object or
// array opens on the line it starts, each member on a line of its own two spaces deeper, and closes
// on a line at the indentation it started at; empty ones are "{}" and "[]".
class Text {
public:
    // A null `counts` turns all counting off; `out` is appended to and never cleared here.
    Text(std::string& out, DocumentFileSize* counts) : out_(out), counts_(counts) { }

    void raw(std::string_view text) { out_.append(text); }

    // What the file's measure counts (DocumentFileMeasure), counted as the text is written: each
    // value that begins an array's element, each object and array, each long string.
    void nextIsElement(bool ofLayerArray)
    {
        // The mark holds for the next value only, and that value's value() call clears it.
        // ofLayerArray decides whether an object there counts as a layer or as an item.
        element_ = true;
        ofLayerArray_ = ofLayerArray;
    }
    // The value after a key is never counted as listed, even inside a block that sits in an array.
    void nextIsMember() { element_ = ofLayerArray_ = false; }
    void open(char bracket)
    {
        // Example: a child layer's "{" after nextIsElement(true) adds one to listed and one to
        // layers; an array as an element adds one to listedSmall and one to items.
        const bool object = bracket == '{';
        const bool layer = object && ofLayerArray_;
        value(object);
        if (counts_)
            ++(layer ? counts_->layers : counts_->items);
        out_.push_back(bracket);
    }
    void emptyObject()
    {
        open('{');
        out_.push_back('}');
    }
    void spaces(int count) { out_.append(std::size_t(count), ' '); }

    // As jsonNumber() stores the value and the serializer prints it: whole numbers below 2^53 (but
    // -0) as integers, others in the serializer's shortest form that reads back to the same double.
    void number(double value)
    {
        // Left to the tree, since this writer has no text for infinities or NaN.
        if (!std::isfinite(value))
            throw Unusual{};
        constexpr double kLimit = 9007199254740992.0; // 2^53
        std::array<char, 64> buffer;
        char* end;
        // Example: 3.0 prints as "3". 0.5, -0.0 and 2^53 itself take the shortest-form branch. The
        // int64 cast is exact because the magnitude is below 2^53.
        if (value == std::trunc(value) && std::fabs(value) < kLimit && !(value == 0 && std::signbit(value)))
            end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<std::int64_t>(value)).ptr;
        else
            end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        this->value(false);
        out_.append(buffer.data(), std::size_t(end - buffer.data()));
    }
    void boolean(bool value)
    {
        this->value(false);
        out_.append(value ? "true" : "false");
    }
    // As the serializer escapes text without forcing ASCII: quote, backslash and control characters
    // escaped, other UTF-8 as it stands. Bytes that are no UTF-8 are the tree's business (its
    // error names them).
    void string(std::string_view text)
    {
        value(false);
        out_.push_back('"');
        // `start` is the first byte after the opening quote, so the escaped length can be measured
        // without the quotes.
        const std::size_t start = out_.size();
        const char* p = text.data();
        const char* const end = p + text.size();
        // `run` marks the first byte not yet copied; plain ASCII and valid UTF-8 are skipped over
        // and copied in one append.
        const char* run = p;
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            // Printable ASCII other than quote and backslash goes out as it stands.
            if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
                ++p;
                continue;
            }
            // A multi-byte sequence is kept whole; a malformed one throws, which discards
            // everything written so far.
            if (b >= 0x80) {
                const std::size_t length = utf8Length(p, end);
                if (length == 0)
                    throw Unusual{};
                p += length;
                continue;
            }
            // Copy the pending run, then the escape in place of this byte.
            out_.append(run, std::size_t(p - run));
            escape(b);
            run = ++p;
        }
        out_.append(run, std::size_t(p - run));
        // Example: a 16-byte string adds 16 to longStrings and a 15-byte one adds nothing; "a\"b"
        // measures 4, because the escape counts.
        if (counts_ && out_.size() - start > kShortString)
            counts_->longStrings += out_.size() - start;
        out_.push_back('"');
    }

private:
    static constexpr std::size_t kShortString = 15; // held inside the string itself once read

    // Called first by every value, it counts the value when it starts an array element. Clearing
    // both flags keeps values nested inside from being counted unless their own Block marks them.
    void value(bool object)
    {
        if (counts_ && element_)
            ++(object ? counts_->listed : counts_->listedSmall);
        element_ = ofLayerArray_ = false;
    }
    void escape(unsigned char b)
    {
        switch (b) {
        case '"':
            out_.append("\\\"");
            break;
        case '\\':
            out_.append("\\\\");
            break;
        case '\b':
            out_.append("\\b");
            break;
        case '\t':
            out_.append("\\t");
            break;
        case '\n':
            out_.append("\\n");
            break;
        case '\f':
            out_.append("\\f");
            break;
        case '\r':
            out_.append("\\r");
            break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char code[] = {'\\', 'u', '0', '0', digits[b >> 4], digits[b & 0x0F]};
            out_.append(code, sizeof code);
        }
        }
    }
    // The length of the well-formed UTF-8 sequence that starts at `p` (its first byte 0x80 or
    // above), or 0: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
    static std::size_t utf8Length(const char* p, const char* end)
    {
        // `follows` checks the bound before it reads, so a sequence cut off at `end` gives 0
        // rather than reading past it.
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
        const auto follows = [&](std::size_t i, unsigned char low, unsigned char high) {
            return p + i < end && at(i) >= low && at(i) <= high;
        };
        const unsigned char b = at(0);
        // C0 and C1 are left out because they could only begin overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF)
            return follows(1, 0x80, 0xBF) ? 2 : 0;
        if (b >= 0xE0 && b <= 0xEF) {
            // After E0 the second byte must be at least A0, which excludes overlong forms. After
            // ED it must be at most 9F, which excludes the surrogates D800 to DFFF.
            const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = b == 0xED ? 0x9F : 0xBF;
            return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
        }
        if (b >= 0xF0 && b <= 0xF4) {
            // After F0 the second byte must be at least 90, which excludes overlong forms. After
            // F4 it must be at most 8F, which caps the code point at U+10FFFF.
            const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
            return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
        }
        // A lone continuation byte (80 to BF) or a lead of F5 and above is never valid.
        return 0;
    }

    std::string& out_;
    DocumentFileSize* counts_;
    bool element_ = false;
    bool ofLayerArray_ = false;
};

// The members of an object or the elements of an array, at indentation `pad`.
class Block {
public:
    // The bracket is written on construction, so a Block must be made exactly where its value
    // belongs: right after key() or element(), or at the start of the whole text. `pad` is the
    // indentation of its closing line.
    Block(Text& text, int pad, char open, bool layerArray = false) : text_(text), pad_(pad), layerArray_(layerArray)
    {
        text_.open(open);
    }
    // Starts the next member of an object.
    Text& key(std::string_view name)
    {
        // The key name is written without escaping, so each name passed in must need none.
        next();
        text_.nextIsMember();
        text_.raw("\"");
        text_.raw(name);
        text_.raw("\": ");
        return text_;
    }
    // Starts the next element of an array.
    Text& element()
    {
        next();
        text_.nextIsElement(layerArray_);
        return text_;
    }
    // Closes with `close`: on a line of its own unless the block is empty.
    void end(char close)
    {
        // An empty block closes right after its bracket, giving "{}" or "[]".
        if (!first_) {
            text_.raw("\n");
            text_.spaces(pad_);
        }
        text_.raw(std::string_view(&close, 1));
    }
    // Nested blocks take this indentation so that their closing line lines up with their own
    // member.
    int inner() const { return pad_ + 2; }

private:
    void next()
    {
        // The first member starts on a new line and every later one follows a comma.
        text_.raw(first_ ? "\n" : ",\n");
        first_ = false;
        text_.spaces(pad_ + 2);
    }
    Text& text_;
    int pad_;
    bool layerArray_;
    bool first_ = true;
};

// Example at pad 4 with 1 and 2: "[", then "1," and "2" each on a line of six spaces, then "]"
// after four spaces.
void pair(Text& t, double a, double b, int pad)
{
    Block array(t, pad, '[');
    array.element().number(a);
    array.element().number(b);
    array.end(']');
}

void point(Text& t, Point p, int pad)
{
    pair(t, p.x, p.y, pad);
}

void rect(Text& t, const Rect& r, int pad)
{
    // An origin pair followed by a size pair, each one level deeper.
    Block array(t, pad, '[');
    pair(array.element(), r.x, r.y, array.inner());
    pair(array.element(), r.width, r.height, array.inner());
    array.end(']');
}

void uuid(Text& t, const Uuid& id)
{
    t.string(id.toString());
}

// An enumeration is written as its raw string.
template <class E>
void raw(Text& t, E value)
{
    t.string(toRaw(value));
}

void color(Text& t, const ColorRGBA& c, int pad)
{
    Block o(t, pad, '{');
    o.key("a").number(c.a);
    o.key("b").number(c.b);
    o.key("g").number(c.g);
    o.key("r").number(c.r);
    o.end('}');
}

void transform(Text& t, const Transform& x, int pad)
{
    Block o(t, pad, '{');
    o.key("anchorX").number(x.anchorX);
    o.key("anchorY").number(x.anchorY);
    o.key("rotation").number(x.rotation);
    o.key("scaleX").number(x.scaleX);
    o.key("scaleY").number(x.scaleY);
    o.key("x").number(x.x);
    o.key("y").number(x.y);
    o.end('}');
}

void videoClip(Text& t, const VideoClip& c, int pad)
{
    Block o(t, pad, '{');
    raw(o.key("endBehavior"), c.endBehavior);
    uuid(o.key("id"), c.id);
    o.key("sceneEnd").number(c.sceneEnd);
    o.key("sceneStart").number(c.sceneStart);
    o.key("sourceStart").number(c.sourceStart);
    // An unset trim length leaves its key out entirely.
    if (c.sourceTrimLength)
        o.key("sourceTrimLength").number(*c.sourceTrimLength);
    o.end('}');
}

// {"<case>": {}}: a case without payload.
void emptyCase(Text& t, std::string_view name, int pad)
{
    Block o(t, pad, '{');
    o.key(name).emptyObject();
    o.end('}');
}

void easing(Text& t, const Easing& e, int pad)
{
    // Cases with a payload become one-key objects with their payload keys sorted; the other kinds
    // take their name from caseName.
    switch (e.kind) {
    case Easing::Kind::spring: {
        Block o(t, pad, '{');
        Block payload(o.key("spring"), o.inner(), '{');
        payload.key("damping").number(e.damping);
        payload.key("stiffness").number(e.stiffness);
        payload.end('}');
        o.end('}');
        return;
    }
    case Easing::Kind::cubic: {
        Block o(t, pad, '{');
        Block payload(o.key("cubic"), o.inner(), '{');
        payload.key("x1").number(e.x1);
        payload.key("x2").number(e.x2);
        payload.key("y1").number(e.y1);
        payload.key("y2").number(e.y2);
        payload.end('}');
        o.end('}');
        return;
    }
    default:
        emptyCase(t, caseName(e.kind), pad);
    }
}

void keyValue(Text& t, const KeyValue& v, int pad)
{
    Block o(t, pad, '{');
    // Shape: {"<case>": {"_0": value}}, with the value's own blocks two levels deeper.
    Block payload(o.key(caseName(v.kind())), o.inner(), '{');
    Text& value = payload.key("_0");
    switch (v.kind()) {
    case KeyValue::Kind::number:
        value.number(*v.asNumber());
        break;
    case KeyValue::Kind::color:
        color(value, *v.asColor(), payload.inner());
        break;
    case KeyValue::Kind::point:
        point(value, *v.asPoint(), payload.inner());
        break;
    case KeyValue::Kind::size:
        pair(value, v.asSize()->width, v.asSize()->height, payload.inner());
        break;
    case KeyValue::Kind::shadow:
        raw(value, *v.asShadow());
        break;
    case KeyValue::Kind::cursor:
        raw(value, *v.asCursor());
        break;
    case KeyValue::Kind::fontName:
        value.string(*v.asFontName());
        break;
    }
    payload.end('}');
    o.end('}');
}

void keyframe(Text& t, const Keyframe& k, int pad)
{
    Block o(t, pad, '{');
    easing(o.key("easing"), k.easing, o.inner());
    uuid(o.key("id"), k.id);
    // The property is written as its raw string.
    o.key("property").string(toRaw(k.property));
    o.key("time").number(k.time);
    keyValue(o.key("value"), k.value, o.inner());
    o.key("wait").number(k.wait);
    o.end('}');
}

void spanEffect(Text& t, const SpanEffect& e, int pad)
{
    Block o(t, pad, '{');
    o.key("duration").number(e.duration);
    uuid(o.key("id"), e.id);
    raw(o.key("kind"), e.kind);
    o.key("reversed").boolean(e.reversed);
    o.end('}');
}

void blinkRange(Text& t, const BlinkRange& b, int pad)
{
    Block o(t, pad, '{');
    o.key("end").number(b.end);
    uuid(o.key("id"), b.id);
    o.key("start").number(b.start);
    o.end('}');
}

void span(Text& t, const TimeSpan& s, int pad)
{
    Block o(t, pad, '{');
    {
        // Both lists are written even when empty, as "[]".
        Block list(o.key("cursorBlinkRanges"), o.inner(), '[');
        for (const BlinkRange& b : s.cursorBlinkRanges)
            blinkRange(list.element(), b, list.inner());
        list.end(']');
    }
    {
        Block list(o.key("effects"), o.inner(), '[');
        for (const SpanEffect& e : s.effects)
            spanEffect(list.element(), e, list.inner());
        list.end(']');
    }
    o.key("end").number(s.end);
    uuid(o.key("id"), s.id);
    o.key("start").number(s.start);
    raw(o.key("zoomEnd"), s.zoomEnd);
    raw(o.key("zoomStart"), s.zoomStart);
    o.end('}');
}

void pulse(Text& t, const Pulse& p, int pad)
{
    Block o(t, pad, '{');
    {
        // The raw strings in ascending order, whatever the order of the cases.
        std::array<std::string_view, 8> names;
        std::size_t count = 0;
        for (const PulseEffect e : p.effects) {
            // More effects than the eight slots hold are left to the tree.
            if (count == names.size())
                throw Unusual{};
            names[count++] = toRaw(e);
        }
        // Sorted by byte order of the raw strings; duplicates are kept.
        std::sort(names.begin(), names.begin() + std::ptrdiff_t(count));
        Block list(o.key("effects"), o.inner(), '[');
        for (std::size_t i = 0; i < count; ++i)
            list.element().string(names[i]);
        list.end(']');
    }
    uuid(o.key("id"), p.id);
    o.key("time").number(p.time);
    o.end('}');
}

void pathCommand(Text& t, const PathCommand& c, int pad)
{
    Block o(t, pad, '{');
    switch (c.kind) {
    case PathCommand::Kind::moveTo:
    case PathCommand::Kind::lineTo: {
        Block payload(o.key(c.kind == PathCommand::Kind::moveTo ? "moveTo" : "lineTo"), o.inner(), '{');
        point(payload.key("_0"), c.point, payload.inner());
        payload.end('}');
        break;
    }
    case PathCommand::Kind::curveTo: {
        Block payload(o.key("curveTo"), o.inner(), '{');
        point(payload.key("c1"), c.c1, payload.inner());
        point(payload.key("c2"), c.c2, payload.inner());
        point(payload.key("end"), c.point, payload.inner());
        payload.end('}');
        break;
    }
    case PathCommand::Kind::close:
        o.key("close").emptyObject();
        break;
    }
    o.end('}');
}

void bytes(Text& t, const SharedBytes& data)
{
    t.string(base64Encode(std::span<const std::uint8_t>(data->data(), data->size())));
}

// value() and layer() call each other for child layers.
void layer(Text& t, const Layer& l, int pad, int depth);

// Tells list fields apart from single values at compile time.
template <class T>
struct IsVector : std::false_type { };
template <class T>
struct IsVector<std::vector<T>> : std::true_type { };

// A field's value, or an element of a list field, as the tree of Layer::toJson holds it.
template <class T>
void value(Text& t, const T& v, int pad, int depth)
{
    // Dispatch by type at compile time. The vector<Layer> case comes before the generic vector
    // case, so child layers are counted as layers and their depth goes up.
    if constexpr (std::is_same_v<T, double>)
        t.number(v);
    else if constexpr (std::is_same_v<T, bool>)
        t.boolean(v);
    else if constexpr (std::is_same_v<T, std::string>)
        t.string(v);
    else if constexpr (std::is_same_v<T, Uuid>)
        uuid(t, v);
    else if constexpr (std::is_enum_v<T>)
        raw(t, v);
    else if constexpr (std::is_same_v<T, SharedBytes>)
        bytes(t, v);
    else if constexpr (IsOptionalField<T>::value)
        value(t, *v, pad, depth);
    else if constexpr (std::is_same_v<T, std::vector<Layer>>) {
        // Marked as a layer array, so each child's "{" counts as a layer.
        Block children(t, pad, '[', true);
        for (const Layer& child : v)
            layer(children.element(), child, children.inner(), depth + 1);
        children.end(']');
    } else if constexpr (IsVector<T>::value) {
        Block array(t, pad, '[');
        for (const auto& element : v)
            value(array.element(), element, array.inner(), depth);
        array.end(']');
    } else if constexpr (std::is_same_v<T, Transform>)
        transform(t, v, pad);
    else if constexpr (std::is_same_v<T, ColorRGBA>)
        color(t, v, pad);
    else if constexpr (std::is_same_v<T, VideoClip>)
        videoClip(t, v, pad);
    else if constexpr (std::is_same_v<T, Size>)
        pair(t, v.width, v.height, pad);
    else if constexpr (std::is_same_v<T, Rect>)
        rect(t, v, pad);
    else if constexpr (std::is_same_v<T, Point>)
        point(t, v, pad);
    else if constexpr (std::is_same_v<T, PathCommand>)
        pathCommand(t, v, pad);
    else if constexpr (std::is_same_v<T, Keyframe>)
        keyframe(t, v, pad);
    else if constexpr (std::is_same_v<T, TimeSpan>)
        span(t, v, pad);
    else if constexpr (std::is_same_v<T, Pulse>)
        pulse(t, v, pad);
    else
        static_assert(sizeof(T) == 0, "a layer field of a type the text writer does not know");
}

// The keys in ascending order, as the tree of Layer::toJson holds them.
void layer(Text& t, const Layer& l, int pad, int depth)
{
    // The top layer has depth 0 and each child level adds one; anything nested deeper than
    // kMaxLayerDepth is left to the tree.
    if (depth > kMaxLayerDepth)
        throw Unusual{};
    Block o(t, pad, '{');
    forEachLayerFieldByKey([&](const auto& f) {
        const auto& v = l.*f.member;
        // A field that isWrittenField rejects is left out together with its key.
        if (isWrittenField(v))
            value(o.key(f.key), v, o.inner(), depth);
    });
    o.end('}');
}

} // namespace

bool appendLayerText(std::string& out, const Layer& l, int pad, DocumentFileSize* counts)
{
    const std::size_t start = out.size();
    // Counting goes into this local total and reaches `counts` only on success, so a failed
    // attempt adds nothing.
    DocumentFileSize counted;
    try {
        Text text(out, counts ? &counted : nullptr);
        // The top layer is measured as an element of a scene's layer array, so its "{" adds to
        // layers and listed.
        text.nextIsElement(true);
        layer(text, l, pad, 0);
        if (counts) {
            counts->layers += counted.layers;
            counts->items += counted.items;
            counts->listed += counted.listed;
            counts->listedSmall += counted.listedSmall;
            counts->longStrings += counted.longStrings;
        }
        return true;
    } catch (const Unusual&) {
        // Drops everything this call appended, leaving `out` as it was.
        out.resize(start);
        return false;
    }
}

} // namespace knt
