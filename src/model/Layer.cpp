/*
 * Implements Layer equality, JSON writing and tolerant JSON reading by walking the layer field
 * table and choosing each field's coding from its C++ type at compile time. Writing and reading
 * recurse into children with a depth that is checked against kMaxLayerDepth. Reading also threads
 * a shared set of ids so that a repeated layer id is renewed. After the per-field read, legacy
 * rules fix up cropMode, textColor and the blinking-cursor switch for files that lack those keys.
 * Equality compares every table field and, unless only saved fields are asked for, the evaluation
 * state.
 */
#include "model/Layer.h"

#include "model/LayerFields.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

namespace knt {

// Both absent counts as equal and one absent as unequal; the pointer test skips the byte compare
// when both share one buffer, while distinct buffers with equal bytes still match.
bool sameBytes(const SharedBytes& a, const SharedBytes& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || *a == *b;
}

namespace {

SharedBytes readBytes(const Json& v)
{
    auto bytes = base64Decode(readString(v));
    if (!bytes)
        throw DecodeError("Not a valid Base64 string.");
    return makeSharedBytes(std::move(*bytes));
}

Json bytesToJson(const SharedBytes& b)
{
    // Dereferences b, so it needs present bytes.
    return Json(base64Encode(std::span<const std::uint8_t>(b->data(), b->size())));
}

// Declared ahead because sameValue calls it, and it calls layersEqual in turn.
bool childrenEqual(const std::vector<Layer>& a, const std::vector<Layer>& b, bool savedOnly);

// ---- the coding of each field, chosen by its type -----------------------------------------------

template <class T>
struct IsVector : std::false_type { };
template <class T>
struct IsVector<std::vector<T>> : std::true_type { };

Json layerToJson(const Layer& l, int depth);

template <class T>
Json encodeValue(const T& v, int depth)
{
    // Branch order matters: bool and string come before the enum test, children before the generic
    // vector, and a member toJson before the free toJson. Optionals unwrap with *v, so an empty
    // one must not reach here.
    if constexpr (std::is_same_v<T, double>)
        return jsonNumber(v);
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
        return Json(v);
    else if constexpr (std::is_same_v<T, Uuid>)
        return Json(v.toString());
    else if constexpr (std::is_enum_v<T>)
        return enumToJson(v);
    else if constexpr (std::is_same_v<T, SharedBytes>)
        return bytesToJson(v);
    else if constexpr (IsOptionalField<T>::value)
        return encodeValue(*v, depth);
    else if constexpr (std::is_same_v<T, std::vector<Layer>>) {
        // Children are written at depth + 1, so layerToJson can refuse nesting past
        // kMaxLayerDepth; other vectors keep the caller's depth.
        Json children = Json::array();
        for (const Layer& c : v)
            children.push_back(layerToJson(c, depth + 1));
        return children;
    } else if constexpr (IsVector<T>::value) {
        Json list = Json::array();
        for (const auto& element : v)
            list.push_back(encodeValue(element, depth));
        return list;
    } else if constexpr (requires { v.toJson(); })
        return v.toJson();
    else
        return toJson(v); // Point, Size, Rect
}

// How the reader of a layer reads the parts of one: where it is, and what it needs for children.
struct ReadContext {
    DecodeReport& report;
    // A reference, so the context must not outlive the caller's path string.
    const std::string& path; // the layer's
    int depth;
    // Shared across the whole scene's read; null when the caller tracks no ids.
    std::unordered_set<Uuid>* seenIds;
};

template <class T>
T decodeElement(const Json& v, const ReadContext& c, const std::string& p)
{
    // Child layers read one level deeper and share seenIds; other element types whose fromJson
    // takes a report get the element's own path p.
    if constexpr (std::is_same_v<T, Layer>)
        return Layer::fromJson(v, c.report, p, c.depth + 1, c.seenIds);
    else if constexpr (std::is_same_v<T, Point>)
        return pointFromJson(v);
    else if constexpr (requires { T::fromJson(v, c.report, p); })
        return T::fromJson(v, c.report, p);
    else
        return T::fromJson(v);
}

// The value under `key` of the layer.
template <class T>
T decodeValue(const Json& v, const ReadContext& c, std::string_view key)
{
    if constexpr (std::is_same_v<T, double>)
        return readNumber(v);
    else if constexpr (std::is_same_v<T, bool>)
        return readBool(v);
    else if constexpr (std::is_same_v<T, std::string>)
        return readString(v);
    else if constexpr (std::is_enum_v<T>)
        return enumFromJson<T>(v);
    else if constexpr (std::is_same_v<T, SharedBytes>)
        return readBytes(v);
    else if constexpr (IsOptionalField<T>::value)
        return T(decodeValue<typename T::value_type>(v, c, key));
    else if constexpr (IsVector<T>::value) {
        using Element = typename T::value_type;
        // Elements read one by one at path/key, so a bad element is dropped and recorded while the
        // rest are kept.
        return readArrayTolerant<Element>(
            v, [&c](const Json& e, const std::string& p) { return decodeElement<Element>(e, c, p); }, c.report,
            childPath(c.path, key));
    } else if constexpr (std::is_same_v<T, Size>)
        return sizeFromJson(v);
    else if constexpr (std::is_same_v<T, Rect>)
        return rectFromJson(v);
    else if constexpr (requires { T::fromJson(v, c.report, c.path); })
        return T::fromJson(v, c.report, childPath(c.path, key));
    else
        return T::fromJson(v);
}

template <class T>
bool sameValue(const T& l, const T& r, bool savedOnly)
{
    // Bytes compare by content, and children recurse with the same savedOnly.
    if constexpr (std::is_same_v<T, SharedBytes>)
        return sameBytes(l, r);
    else if constexpr (std::is_same_v<T, std::vector<Layer>>)
        return childrenEqual(l, r, savedOnly);
    else
        return l == r;
}

// The evaluation state: compared by operator==, never saved.
auto evaluationTie(const Layer& l)
{
    // References to the four fields that never reach JSON; textCursorBlinks is not among them and
    // is saved.
    return std::tie(l.lineDrawProgress, l.lineDrawReversed, l.textCursorVisible, l.textTypeOnVisible);
}

bool layersEqual(const Layer& l, const Layer& r, bool savedOnly)
{
    if (!allLayerFields([&](const auto& f) { return sameValue(l.*f.member, r.*f.member, savedOnly); }))
        return false;
    return savedOnly || evaluationTie(l) == evaluationTie(r);
}

bool childrenEqual(const std::vector<Layer>& a, const std::vector<Layer>& b, bool savedOnly)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!layersEqual(a[i], b[i], savedOnly))
            return false;
    return true;
}

Json layerToJson(const Layer& l, int depth)
{
    // With root layers at depth 0, any layer at level kMaxLayerDepth + 1 makes the whole write
    // throw.
    if (depth > kMaxLayerDepth)
        throw EncodeError("Layers nest deeper than " + std::to_string(kMaxLayerDepth) + " levels.");
    Json o = Json::object();
    forEachLayerField([&](const auto& f) {
        const auto& value = l.*f.member;
        if (isWrittenField(value))
            o[std::string(f.key)] = encodeValue(value, depth);
    });
    return o;
}

} // namespace

bool operator==(const Layer& l, const Layer& r)
{
    return layersEqual(l, r, false);
}

bool sameSavedFields(const Layer& l, const Layer& r)
{
    return layersEqual(l, r, true);
}

const std::vector<std::string_view>& Layer::codingKeys()
{
    // Built once, in the order forEachLayerField visits, which is the order layerToJson writes
    // keys in.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> out;
        out.reserve(kLayerFieldCount);
        forEachLayerField([&](const auto& f) { out.push_back(f.key); });
        return out;
    }();
    return keys;
}

int deepestLayerLevel(const std::vector<Layer>& layers)
{
    // Empty gives -1; one layer without children gives 1 + (-1) = 0; a layer whose only child is a
    // leaf gives 1 + 0 = 1.
    int deepest = -1;
    for (const Layer& layer : layers)
        deepest = std::max(deepest, 1 + deepestLayerLevel(layer.children));
    return deepest;
}

Json Layer::toJson() const
{
    return layerToJson(*this, 0);
}

Layer Layer::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    return fromJson(value, report, path, 0);
}

Layer Layer::fromJson(const Json& value, DecodeReport& report, const std::string& path, int depth,
                      std::unordered_set<Uuid>* seenIds)
{
    // Checked before readObject, so too deep a nesting fails first even for a non-object; an empty
    // path prints as "/".
    if (depth > kMaxLayerDepth)
        throw NestingTooDeepError("Layers nest deeper than " + std::to_string(kMaxLayerDepth) + " levels at " +
                                  (path.empty() ? std::string("/") : path) + ".");
    readObject(value);
    const std::string& P = path;
    DecodeReport& R = report;
    Layer l; // a new layer: every fallback, the evaluation state, a fresh id and clip id
    // Built once from codingKeys, so every key the writer emits counts as known.
    static const KnownKeys kLayerKeys(codingKeys());
    reportUnknownKeys(value, kLayerKeys, R, P);

    // Fallback true (a new layer has false): files from before this key were sized by hand.
    l.textUserResized = true;
    // True only when textCursorBlinks was present and readable; the blink rule below depends on
    // it.
    bool haveCursorBlinks = false;
    const ReadContext context{R, P, depth, seenIds};
    forEachLayerField([&](const auto& f) {
        using T = typename std::remove_cvref_t<decltype(f)>::Value;
        if constexpr (std::is_same_v<T, Uuid>) {
            readId(value, l.*f.member, R, P);
            // Random ids are redrawn until one is not yet in the set, and the renewal is recorded
            // at the id key's path.
            if (seenIds && !seenIds->insert(l.*f.member).second) {
                do {
                    l.*f.member = Uuid::random();
                } while (!seenIds->insert(l.*f.member).second);
                R.addRenewedId(childPath(P, f.key),
                               "Repeats the id of another layer in this scene; a new id was given.");
            }
        } else {
            // On an absent or unreadable key the member keeps the new layer's value.
            const bool read = readField(
                value, f.key, l.*f.member, [&](const Json& v) { return decodeValue<T>(v, context, f.key); }, R, P);
            if constexpr (std::is_same_v<T, bool>) {
                if (f.member == &Layer::textCursorBlinks)
                    haveCursorBlinks = read;
            }
        }
    });

    // Legacy crop rule: no "cropMode" key at all → auto when the black key is on.
    if (!value.contains("cropMode"))
        l.cropMode = l.blackKey ? CropMode::automatic : CropMode::none;

    // Legacy text-colour rule: no "textColor" key on a text layer → the fill was the text colour.
    if (!value.contains("textColor")) {
        // Runs after the fields are read, so fill holds the file's value: a text layer with a blue
        // fill gets blue text and a clear fill.
        if (l.kind == LayerKind::text) {
            l.textColor = l.fill;
            l.fill = ColorRGBA::clear();
        } else {
            l.textColor = ColorRGBA::black();
        }
    }

    // Legacy blinking-caret rule: no readable "textCursorBlinks" → blinking-cursor span effects
    // become the switch and are removed.
    if (!haveCursorBlinks) {
        auto isBlink = [](const SpanEffect& e) {
            return e.kind == SpanEffectKind::blinkingCursorStart || e.kind == SpanEffectKind::blinkingCursorEnd;
        };
        bool found = false;
        for (const auto& s : l.spans)
            found = found || std::any_of(s.effects.begin(), s.effects.end(), isBlink);
        // The switch turns on when any span holds either blink effect, and those effects are then
        // erased from every span; otherwise it stays off.
        l.textCursorBlinks = found;
        if (found)
            for (auto& s : l.spans)
                std::erase_if(s.effects, isBlink);
    }
    return l;
}

} // namespace knt
