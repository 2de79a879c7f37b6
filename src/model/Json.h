#pragma once

// Shared JSON coding primitives of the model.
// Every value type's toJson/fromJson is built on these.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

// std::map-backed objects: keys come out sorted.
using Json = nlohmann::json;

// The exact description of a payload enum object whose count of case keys is not one.
inline constexpr std::string_view kInvalidKeyCountMessage = "Invalid number of keys found, expected one.";

// Limits against hostile input.
inline constexpr int kMaxLayerDepth = 64;         // group nesting levels below a scene's layer array
inline constexpr std::size_t kMaxJsonDepth = 512; // nested JSON containers accepted by parseJson

// One element or value dropped or replaced while reading tolerantly: nothing is lost silently.
struct DecodeIssue {
    std::string path;   // JSON-pointer-like: "/scenes/0/layers/2/keyframes/1"
    std::string reason; // why it was dropped
    friend bool operator==(const DecodeIssue&, const DecodeIssue&) = default;
};

struct DecodeReport {
    // Issues kept in full; past this many they are only counted, so that a small hostile file
    // (a million unreadable elements) cannot make the report itself exhaust memory.
    static constexpr std::size_t kMaxListedIssues = 1000;

    std::vector<DecodeIssue> issues; // the first kMaxListedIssues
    std::size_t unlisted = 0;        // issues past those, counted only
    std::size_t renewedIds = 0;      // issues, listed or not, that only gave a part a new id
    void add(std::string path, std::string reason);
    // An id that was no UUID or repeated another: the part was kept under a new id.
    void addRenewedId(std::string path, std::string reason);
    bool empty() const { return issues.empty() && unlisted == 0; }
    std::size_t size() const { return issues.size() + unlisted; }
    // Something was reported, and every issue only renewed an id: nothing was left out.
    bool onlyRenewedIds() const { return !empty() && renewedIds == size(); }
    // One line per issue: "<path>: <reason>"; then "(N more issues not listed)" when some were.
    std::string toString() const;
    // Adds the issues of `other` after these, as if they had been added here one by one.
    void append(DecodeReport&& other);
};

// A value that cannot be read. what() is the description.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nesting beyond kMaxLayerDepth / kMaxJsonDepth. Never absorbed by tolerant readers: it reaches the caller.
class NestingTooDeepError : public DecodeError {
public:
    using DecodeError::DecodeError;
};

// A value that cannot be written (a non-finite number, nesting too deep).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- paths ---------------------------------------------------------------------------------

// path + "/" + key, path + "/" + index.
std::string childPath(const std::string& path, std::string_view key);
std::string childPath(const std::string& path, std::size_t index);

// ---- parsing and writing -------------------------------------------------------------------

// Parses JSON text with a bound on nesting, checked while parsing (before any deep tree exists),
// so hostile input cannot overflow the stack. Throws NestingTooDeepError when deeper than
// maxDepth containers, DecodeError for any syntax error.
Json parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);
// The same, listing in `repeatedKeys` the path of every key an object holds more than once (the
// parser keeps its last value; the earlier ones are dropped).
Json parseJson(std::string_view text, std::size_t maxDepth, std::vector<std::string>* repeatedKeys);

// Throws EncodeError when the value holds a non-finite number anywhere, naming the first one found
// by its path: `path` is where the value itself sits (in a document, say), "" for the root.
void ensureFinite(const Json& value, const std::string& path = {});

// Serialises with sorted keys; refuses non-finite numbers (EncodeError) instead of writing null.
// indent < 0: compact; otherwise pretty-printed with that many spaces.
std::string dumpSorted(const Json& value, int indent = -1);

// ---- writing primitives ---------------------------------------------------------------------

// A number for writing: throws EncodeError when not finite. Whole numbers of magnitude below 2^53
// (other than -0) are stored as integers, so they print as "200" rather than "200.0".
Json jsonNumber(double value);

// {"<caseName>": payload}; payload defaults to the empty object (cases without payload).
Json oneCase(std::string_view caseName, Json payload = Json::object());

// ---- reading primitives: each throws DecodeError on a JSON type mismatch ----------------------

double readNumber(const Json& value);      // any JSON number (not a bool)
std::int64_t readInt(const Json& value);   // an integral number in int64 range; 3.5 fails
bool readBool(const Json& value);          // true/false only
std::string readString(const Json& value); // a JSON string only
const Json& readObject(const Json& value); // the value itself when it is an object
const Json& readArray(const Json& value);  // the value itself when it is an array

// Object member access. `object` must be an object (else DecodeError).
// find: nullptr when missing. require: DecodeError "Missing key \"k\"." when missing.
const Json* findKey(const Json& object, std::string_view key);
const Json& requireKey(const Json& object, std::string_view key);

double requireNumber(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::string requireString(const Json& object, std::string_view key);

// Optional members: nullopt when missing, null or of another type (never throws for those).
std::optional<double> optionalNumber(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);

// ---- payload enums (one-case objects) -----------------------------------------------------------

struct OneCase {
    std::string_view name; // one of the given case names (points into `cases`)
    const Json& payload;   // the value under it; guaranteed to be an object
};

// Reads {"<case>": {...}}: `value` must be an object; of its keys only those in `cases` count, the
// others are ignored; a count other than one throws DecodeError(kInvalidKeyCountMessage); the
// value under the key must be an object (DecodeError otherwise).
OneCase readOneCase(const Json& value, std::span<const std::string_view> cases);
OneCase readOneCase(const Json& value, std::initializer_list<std::string_view> cases);

// ---- Base64 -------------------------------------------------------------------------------

// Standard alphabet with '=' padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: length a multiple of 4, standard alphabet only, padding only at the end, no whitespace,
// unused trailing bits zero. nullopt for anything else.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// ---- tolerant field reading -------------------------------------------------------------------

// Reads object[key] with `reader` into `out`. Missing key or null: `out` is left as it is (its
// fallback) silently. A reader failure (DecodeError, not NestingTooDeepError) leaves `out` as it
// is and records "<path>/<key>: <reason>" in `report`. Returns true when the value was read.
template <class T, class Reader>
bool readField(const Json& object, std::string_view key, T& out, Reader&& reader, DecodeReport& report,
               const std::string& path)
{
    const Json* v = findKey(object, key);
    if (!v || v->is_null())
        return false;
    try {
        out = reader(*v);
        return true;
    } catch (const NestingTooDeepError&) {
        throw;
    } catch (const DecodeError& e) {
        report.add(childPath(path, key), e.what());
        return false;
    }
}

// The reason recorded for a key the reader does not know: the file keeps it, the next save does not.
inline constexpr std::string_view kIgnoredKeyReason = "ignored: not a key this version reads; a save leaves it out";

// The reason recorded for the earlier value of a key an object holds twice.
inline constexpr std::string_view kRepeatedKeyReason =
    "ignored: an earlier value of a key the object holds again; only the last one is read";

// The keys a reader knows, sorted once so that an object's keys (which come sorted) are checked in
// one walk alongside them.
class KnownKeys {
public:
    KnownKeys(std::initializer_list<std::string_view> keys);
    explicit KnownKeys(std::span<const std::string_view> keys);
    const std::vector<std::string_view>& sorted() const { return m_keys; }

private:
    std::vector<std::string_view> m_keys;
};

// Records every key of `object` that is not among `known` as ignored (path + "/" + key).
void reportUnknownKeys(const Json& object, const KnownKeys& known, DecodeReport& report, const std::string& path);
// Records every key of a one-case object other than its case key as ignored.
void reportKeysBesideCase(const Json& object, std::string_view caseKey, DecodeReport& report, const std::string& path);

// Reads an array element by element with `reader(element, elementPath)`; an element that fails
// is dropped and recorded; the readable elements are kept.
// Throws DecodeError when `value` is not an array.
template <class T, class Reader>
std::vector<T> readArrayTolerant(const Json& value, Reader&& reader, DecodeReport& report, const std::string& path)
{
    const Json& arr = readArray(value);
    std::vector<T> out;
    out.reserve(arr.size());
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const std::string p = childPath(path, i);
        try {
            out.push_back(reader(arr[i], p));
        } catch (const NestingTooDeepError&) {
            throw;
        } catch (const DecodeError& e) {
            report.add(p, std::string("dropped: ") + e.what());
        }
    }
    return out;
}

struct Uuid;

// Reads object["id"] with readField into `id`, which already holds a fresh UUID: a value that is no
// UUID string keeps that one and is recorded ("Not a UUID; a new id was given.").
void readId(const Json& object, Uuid& id, DecodeReport& report, const std::string& path);

} // namespace knt
