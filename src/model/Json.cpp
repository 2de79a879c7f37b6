/*
 * Turns JSON text into a Json tree and back, and provides the typed reading and writing helpers
 * that model types build their coding on. parseJson drives nlohmann's SAX parser through
 * BoundedDomBuilder, which caps nesting before any container opens and can list the paths of
 * repeated keys. Parse failures are rewritten into DecodeError messages with a line and column.
 * Readers throw DecodeError on a type mismatch, and tolerant callers turn those into DecodeReport
 * entries with JSON-pointer paths from childPath. Writers check finiteness (jsonNumber,
 * ensureFinite) before dumpSorted serialises, and strict Base64 covers binary payloads.
 */
#include "model/Json.h"

#include "model/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace knt {

// ---- report ---------------------------------------------------------------------------------

void DecodeReport::add(std::string path, std::string reason)
{
    // Once the list is full, later issues are only counted. For example, the 1001st add() leaves
    // `issues` at 1000 and raises `unlisted` to 1.
    if (issues.size() >= kMaxListedIssues) {
        ++unlisted;
        return;
    }
    issues.push_back(DecodeIssue{std::move(path), std::move(reason)});
}

void DecodeReport::addRenewedId(std::string path, std::string reason)
{
    // Counted before add() so that an id issue past the list bound still counts, keeping
    // renewedIds comparable with size() in onlyRenewedIds().
    ++renewedIds;
    add(std::move(path), std::move(reason));
}

void DecodeReport::append(DecodeReport&& other)
{
    renewedIds += other.renewedIds;
    // Fills the remaining room in order, and the overflow goes to `unlisted`. For example, 990
    // listed here plus 20 from `other` gives 1000 listed and 10 more unlisted, before other's own
    // unlisted count is added.
    for (DecodeIssue& issue : other.issues) {
        if (issues.size() >= kMaxListedIssues)
            ++unlisted;
        else
            issues.push_back(std::move(issue));
    }
    unlisted += other.unlisted;
    // Leaves `other` empty rather than holding moved-from strings, so a later read or append of it
    // adds nothing twice.
    other = DecodeReport();
}

std::string DecodeReport::toString() const
{
    std::string out;
    for (const auto& i : issues) {
        // The root's empty path prints as "/", as in ensureFinite's messages.
        out += i.path.empty() ? std::string("/") : i.path;
        out += ": ";
        out += i.reason;
        out += '\n';
    }
    if (unlisted > 0)
        out += "(" + std::to_string(unlisted) + " more issues not listed)\n";
    return out;
}

std::string childPath(const std::string& path, std::string_view key)
{
    // Keys are escaped one character at a time, so an inserted "~0" is never escaped again. For
    // example, path "/a" and key "b/c" give "/a/b~1c".
    std::string out = path;
    out.reserve(path.size() + key.size() + 1);
    out.push_back('/');
    // JSON pointer escaping (RFC 6901).
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out.push_back(c);
    }
    return out;
}

std::string childPath(const std::string& path, std::size_t index)
{
    // An index has only digits, so it needs no escaping.
    return path + "/" + std::to_string(index);
}

// ---- parsing and writing -------------------------------------------------------------------

namespace {

const char* typeName(const Json& v)
{
    return v.type_name();
}

// nlohmann's own tree builder behind a bound on nesting. The parser is iterative (an explicit
// state stack), so refusing a container before it is opened means no deep tree is ever built.
// (The parser's callback form can bound nesting too, but it rescans the enclosing container at
// the end of every object: quadratic time on an array of many small objects.)
class BoundedDomBuilder {
public:
    // With `repeated` null, only depth is tracked and `levels_` stays empty. The DOM parser is
    // built to throw on errors, which parse_error relies on.
    BoundedDomBuilder(Json& result, std::size_t maxDepth, std::vector<std::string>* repeated = nullptr)
        : dom_(result, /*allow_exceptions=*/true), maxDepth_(maxDepth), repeated_(repeated)
    { }

    bool null()
    {
        // Counting the scalar first keeps an array's element count right, so a later container in
        // the same array gets the correct index segment.
        scalar();
        return dom_.null();
    }
    bool boolean(bool v)
    {
        scalar();
        return dom_.boolean(v);
    }
    bool number_integer(Json::number_integer_t v)
    {
        scalar();
        return dom_.number_integer(v);
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        scalar();
        return dom_.number_unsigned(v);
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        scalar();
        return dom_.number_float(v, s);
    }
    bool string(Json::string_t& v)
    {
        scalar();
        return dom_.string(v);
    }
    bool binary(Json::binary_t& v)
    {
        scalar();
        return dom_.binary(v);
    }
    bool key(Json::string_t& v)
    {
        // The key set belongs to the innermost open object. A repeat builds the object's path from
        // the segments of levels 1 to depth-1 (the root level has none). For example,
        // {"a":{"b":1,"b":2}} reports "/a/b".
        if (repeated_ && depth_ > 0) {
            Level& level = levels_[depth_ - 1];
            if (!level.keys.insert(v).second) {
                std::string path;
                for (std::size_t i = 1; i < depth_; ++i)
                    path = childPath(path, levels_[i].segment);
                repeated_->push_back(childPath(path, v));
            }
            // Remembered so a container that opens as this key's value takes it as its segment.
            level.key = v;
        }
        return dom_.key(v);
    }
    bool start_object(std::size_t n)
    {
        // The depth check runs before the DOM parser opens anything, so a refused container is
        // never built.
        open(true);
        return dom_.start_object(n);
    }
    bool end_object()
    {
        close();
        return dom_.end_object();
    }
    bool start_array(std::size_t n)
    {
        open(false);
        return dom_.start_array(n);
    }
    bool end_array()
    {
        close();
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e)
    {
        // The DOM parser throws `e` here, so parseJson sees a Json::parse_error.
        return dom_.parse_error(position, token, e); // throws e
    }

private:
    // An open container, while repeated keys are looked for: how its parent addresses it, its keys
    // so far (objects) or its count of elements (arrays).
    struct Level {
        bool object = false;
        std::string segment;
        std::string key;
        std::size_t count = 0;
        std::unordered_set<std::string> keys;
    };

    // Where the next value stands in its container.
    std::string nextSegment()
    {
        // Must run while `depth_` still points at the parent. For an array, the post-increment
        // both names the container by its index and counts it as an element.
        Level& parent = levels_[depth_ - 1];
        return parent.object ? parent.key : std::to_string(parent.count++);
    }
    void scalar()
    {
        // Only arrays count elements; objects address children by key instead.
        if (repeated_ && depth_ > 0 && !levels_[depth_ - 1].object)
            ++levels_[depth_ - 1].count;
    }
    void open(bool object)
    {
        // With maxDepth 512, 512 nested containers parse and the 513th throws. With maxDepth 0,
        // only a bare scalar parses.
        if (depth_ >= maxDepth_)
            throw NestingTooDeepError("The JSON nests deeper than " + std::to_string(maxDepth_) + " levels.");
        if (repeated_) {
            // The root container has no parent, so its segment is empty.
            std::string segment = depth_ == 0 ? std::string() : nextSegment();
            ++depth_;
            // A reused Level keeps an earlier container's data, so every field is reset below.
            if (levels_.size() < depth_)
                levels_.emplace_back();
            Level& level = levels_[depth_ - 1];
            level.object = object;
            level.segment = std::move(segment);
            level.key.clear();
            level.count = 0;
            level.keys.clear();
        } else {
            ++depth_;
        }
    }
    // Levels stay allocated for the next container as deep.
    void close() { --depth_; }

    // `dom_` builds into the caller's `result`. `depth_` counts open containers. `levels_[d-1]`
    // describes the container open at depth d.
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    std::vector<std::string>* repeated_;
    std::vector<Level> levels_;
};

} // namespace

namespace {

// Line and column (both from 1) of the byte at `offset`.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, offset - lineStart + 1};
}

std::string where(std::string_view text, std::size_t offset)
{
    const auto [line, column] = lineAndColumn(text, offset);
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own message without its prefixes ("[json.exception.parse_error.101] parse error at
// line 1, column 2: syntax error while parsing value - "), and with what it last read cut short.
std::string parserReason(const std::string& what)
{
    std::string reason = what;
    // The prefixes are stripped in sequence, and each step applies only when its marker is
    // present, so a message of another shape passes through unchanged.
    if (const auto bracket = reason.find("] ");
        !reason.empty() && reason.front() == '[' && bracket != std::string::npos)
        reason.erase(0, bracket + 2);
    if (reason.rfind("parse error", 0) == 0) {
        if (const auto colon = reason.find(": "); colon != std::string::npos)
            reason.erase(0, colon + 2);
    }
    if (reason.rfind("syntax error while parsing ", 0) == 0) {
        if (const auto dash = reason.find(" - "); dash != std::string::npos)
            reason.erase(0, dash + 3);
    }
    // "; last read: '<text>'": keep it short and printable.
    if (const auto last = reason.find("; last read: '"); last != std::string::npos) {
        // 14 is the length of "; last read: '". When the quoted text exceeds 24 bytes, it becomes
        // an ellipsis plus its last 16 bytes, followed by the closing quote and the rest. For
        // example, 30 quoted bytes shrink to "…" plus 16.
        const std::size_t start = last + 14;
        const auto end = reason.find("'", start);
        if (end != std::string::npos && end - start > 24)
            reason = reason.substr(0, start) + "\u2026" + reason.substr(end - 16);
    }
    return reason;
}

} // namespace

Json parseJson(std::string_view text, std::size_t maxDepth)
{
    // No repeated-key tracking.
    return parseJson(text, maxDepth, nullptr);
}

Json parseJson(std::string_view text, std::size_t maxDepth, std::vector<std::string>* repeatedKeys)
{
    // The parser takes a zero byte for the end of its input; a zero byte can never be part of JSON
    // text, so find it first and never let it hide what follows.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        // Rejected before parsing, with the zero byte's position, so nothing after it is silently
        // cut off.
        throw DecodeError("The data isn't valid JSON: it holds a zero byte at " + where(text, nul) + ".");
    }
    Json result;
    BoundedDomBuilder builder(result, maxDepth, repeatedKeys);
    // NestingTooDeepError from the builder is neither a Json::parse_error nor a Json::exception,
    // so it passes through both handlers unchanged.
    try {
        // Strict mode makes trailing text after the value an error, and comments are not accepted.
        Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, /*strict=*/true,
                        /*ignore_comments=*/false);
    } catch (const Json::parse_error& e) {
        // `byte` counts from 1 and points at the character that failed (one past the end at the end).
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        std::string reason = parserReason(e.what());
        // 23 is the length of "; expected end of input". That parser message is replaced with a
        // plainer one.
        if (reason.size() >= 23 && reason.compare(reason.size() - 23, 23, "; expected end of input") == 0)
            reason = "more text follows the JSON value";
        throw DecodeError("The data isn't valid JSON at " + where(text, offset) + ": " + reason + ".");
    } catch (const Json::exception& e) {
        // Other parser exceptions have no byte position, so no line or column is given.
        throw DecodeError("The data isn't valid JSON: " + parserReason(e.what()) + ".");
    }
    return result;
}

KnownKeys::KnownKeys(std::initializer_list<std::string_view> keys) : m_keys(keys)
{
    // Sorted once so reportUnknownKeys can check an object's keys in one merged walk.
    std::sort(m_keys.begin(), m_keys.end());
}

KnownKeys::KnownKeys(std::span<const std::string_view> keys) : m_keys(keys.begin(), keys.end())
{
    std::sort(m_keys.begin(), m_keys.end());
}

void reportUnknownKeys(const Json& object, const KnownKeys& known, DecodeReport& report, const std::string& path)
{
    // A non-object reports nothing.
    if (!object.is_object())
        return;
    const std::vector<std::string_view>& keys = known.sorted();
    // The object's keys come in sorted order, so `k` only ever moves forward. The walk costs
    // object keys plus known keys, not their product.
    auto k = keys.begin();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string_view key = it.key();
        while (k != keys.end() && *k < key)
            ++k;
        if (k == keys.end() || *k != key)
            report.add(childPath(path, key), std::string(kIgnoredKeyReason));
    }
}

void reportKeysBesideCase(const Json& object, std::string_view caseKey, DecodeReport& report, const std::string& path)
{
    if (!object.is_object())
        return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Any other key is reported, including the names of other cases.
        if (it.key() != caseKey)
            report.add(childPath(path, it.key()), std::string(kIgnoredKeyReason));
    }
}

void ensureFinite(const Json& value, const std::string& path)
{
    // An explicit stack keeps deep values from deepening the call stack. Each entry carries the
    // path of its value for the error message.
    std::vector<std::pair<const Json*, std::string>> stack;
    stack.emplace_back(&value, path);
    while (!stack.empty()) {
        auto [v, p] = std::move(stack.back());
        stack.pop_back();
        if (v->is_number_float()) {
            const double d = v->get<double>();
            if (!std::isfinite(d))
                throw EncodeError("Unable to encode the non-finite number " +
                                  std::string(std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf")) + " in JSON at " +
                                  (p.empty() ? std::string("/") : p) + ".");
        } else if (v->is_object()) {
            // Only containers and floating-point numbers can hold a non-finite number: the rest
            // (strings, integers, …) never enter the stack, nor do their paths get built.
            for (auto it = v->begin(); it != v->end(); ++it) {
                if (it->is_structured() || it->is_number_float())
                    stack.emplace_back(&it.value(), childPath(p, it.key()));
            }
        } else if (v->is_array()) {
            for (std::size_t i = 0; i < v->size(); ++i) {
                if ((*v)[i].is_structured() || (*v)[i].is_number_float())
                    stack.emplace_back(&(*v)[i], childPath(p, i));
            }
        }
    }
}

std::string dumpSorted(const Json& value, int indent)
{
    // Checked first so a non-finite number fails with its path instead of being written as null.
    // The strict error handler also turns invalid UTF-8 into an exception, which becomes
    // EncodeError.
    ensureFinite(value);
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw EncodeError(std::string("Unable to encode JSON: ") + e.what());
    }
}

// ---- writing primitives ---------------------------------------------------------------------

Json jsonNumber(double value)
{
    if (!std::isfinite(value))
        throw EncodeError(std::string("Unable to encode the non-finite number ") +
                          (std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf")) + " in JSON.");
    // Integers below 2^53 in magnitude are exact in a double, so the conversion loses nothing. -0
    // stays a double so its sign survives. For example, 200.0 gives 200, while 2.5 and 1e16 stay
    // floating-point.
    constexpr double kLimit = 9007199254740992.0; // 2^53
    if (value == std::trunc(value) && std::fabs(value) < kLimit && !(value == 0 && std::signbit(value)))
        return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

Json oneCase(std::string_view caseName, Json payload)
{
    Json o = Json::object();
    o[std::string(caseName)] = std::move(payload);
    return o;
}

// ---- reading primitives ---------------------------------------------------------------------

double readNumber(const Json& value)
{
    if (!value.is_number())
        throw DecodeError(std::string("Expected to decode a number but found ") + typeName(value) + ".");
    // Integer JSON numbers convert to double too, so large integers may round.
    return value.get<double>();
}

std::int64_t readInt(const Json& value)
{
    // nlohmann counts unsigned numbers as integers too: test unsigned first.
    if (value.is_number_unsigned()) {
        // Anything above INT64_MAX throws; for example, 9223372036854775808 fails.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("Number " + std::to_string(u) + " does not fit in a 64-bit integer.");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Only whole, finite values in range pass. For example, 3.0 gives 3, while 3.5 and 1e19
        // throw.
        const double d = value.get<double>();
        // [-2^63, 2^63): both bounds exactly representable.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        throw DecodeError("Number " + value.dump() + " is not an integer.");
    }
    throw DecodeError(std::string("Expected to decode an integer but found ") + typeName(value) + ".");
}

bool readBool(const Json& value)
{
    if (!value.is_boolean())
        throw DecodeError(std::string("Expected to decode a bool but found ") + typeName(value) + ".");
    return value.get<bool>();
}

std::string readString(const Json& value)
{
    if (!value.is_string())
        throw DecodeError(std::string("Expected to decode a string but found ") + typeName(value) + ".");
    return value.get<std::string>();
}

const Json& readObject(const Json& value)
{
    if (!value.is_object())
        throw DecodeError(std::string("Expected to decode an object but found ") + typeName(value) + ".");
    return value;
}

const Json& readArray(const Json& value)
{
    if (!value.is_array())
        throw DecodeError(std::string("Expected to decode an array but found ") + typeName(value) + ".");
    return value;
}

const Json* findKey(const Json& object, std::string_view key)
{
    // Throws DecodeError when `object` is not an object, so every member accessor below does too.
    readObject(object);
    auto it = object.find(key);
    if (it == object.end())
        return nullptr;
    return &*it;
}

const Json& requireKey(const Json& object, std::string_view key)
{
    const Json* v = findKey(object, key);
    if (!v)
        throw DecodeError("Missing key \"" + std::string(key) + "\".");
    return *v;
}

namespace {

// Adds the key's name to a reader's message, as in "Key \"w\": Expected to decode a number but
// found string.". A missing key throws before the try, so its message carries no prefix.
template <class F>
auto requireWith(const Json& object, std::string_view key, F&& f)
{
    const Json& v = requireKey(object, key);
    try {
        return f(v);
    } catch (const DecodeError& e) {
        throw DecodeError("Key \"" + std::string(key) + "\": " + e.what());
    }
}

} // namespace

double requireNumber(const Json& object, std::string_view key)
{
    return requireWith(object, key, readNumber);
}

std::int64_t requireInt(const Json& object, std::string_view key)
{
    return requireWith(object, key, readInt);
}

bool requireBool(const Json& object, std::string_view key)
{
    return requireWith(object, key, readBool);
}

std::string requireString(const Json& object, std::string_view key)
{
    return requireWith(object, key, readString);
}

std::optional<double> optionalNumber(const Json& object, std::string_view key)
{
    // A wrong type yields nullopt, but a non-object `object` still throws through findKey.
    const Json* v = findKey(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    const Json* v = findKey(object, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key)
{
    const Json* v = findKey(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

void readId(const Json& object, Uuid& id, DecodeReport& report, const std::string& path)
{
    // A missing or null id leaves `id` untouched and records nothing.
    const Json* v = findKey(object, "id");
    if (!v || v->is_null())
        return;
    // The default reason covers a string that is no UUID. A non-string replaces it with
    // readString's message below.
    std::string reason = "Not a UUID; a new id was given.";
    try {
        if (const auto u = Uuid::parse(readString(*v))) {
            id = *u;
            return;
        }
    } catch (const DecodeError& e) {
        reason = e.what();
    }
    // `id` keeps the fresh UUID it came with: the part is kept under a new id.
    report.addRenewedId(childPath(path, "id"), std::move(reason));
}

// ---- payload enums ----------------------------------------------------------------------------

OneCase readOneCase(const Json& value, std::span<const std::string_view> cases)
{
    readObject(value);
    const Json* found = nullptr;
    std::string_view foundName;
    int count = 0;
    // Every listed case present is counted. For example, with cases "a" and "b", {"a":{},"b":{}}
    // counts 2 and throws, while {"c":{}} counts 0 and throws.
    for (const auto& name : cases) {
        auto it = value.find(name);
        if (it != value.end()) {
            ++count;
            found = &*it;
            foundName = name;
        }
    }
    if (count != 1)
        throw DecodeError(std::string(kInvalidKeyCountMessage));
    if (!found->is_object())
        throw DecodeError("Case \"" + std::string(foundName) + "\": expected to decode an object but found " +
                          found->type_name() + ".");
    return OneCase{foundName, *found};
}

OneCase readOneCase(const Json& value, std::initializer_list<std::string_view> cases)
{
    return readOneCase(value, std::span<const std::string_view>(cases.begin(), cases.size()));
}

// ---- Base64 -------------------------------------------------------------------------------

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet. Any other character, including whitespace and '=', gives -1, which
// makes base64Decode fail.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Four characters per started group of three bytes; for example, 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, which split into four 6-bit alphabet indices.
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives 12 meaningful bits, so two characters plus "==". Two bytes give 18
    // bits, so three characters plus "=". For example, {0x4D} encodes as "TQ==".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    // Empty text skips the loop and returns an empty vector, not nullopt.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only in the last quartet, only in its last two places, and only trailing.
                if (!last || k < 2)
                    return std::nullopt;
                ++pad;
                v[k] = 0;
            } else {
                // A character after padding is rejected, as in "AB=C".
                if (pad > 0)
                    return std::nullopt;
                v[k] = base64Value(c);
                if (v[k] < 0)
                    return std::nullopt;
            }
        }
        // Padded places contribute zero bits. The zero-bits check below then rejects "TR==" even
        // though it would yield the same byte as "TQ==", because the 1 in v[1]'s low four bits is
        // unused.
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) |
            std::uint32_t(v[3]);
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // One pad drops the last byte, and two pads drop the last two.
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(n));
        // Unused bits of a padded quartet must be zero (canonical encoding).
        if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xF)))
            return std::nullopt;
    }
    return out;
}

} // namespace knt
