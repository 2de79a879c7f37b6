#pragma once

// The assistant's JSON value: any JSON document, the kind of every node kept (a whole number is
// an int, never a double or a bool). Immutable and shared: copies never copy the tree, and a
// member or element read through the accessors is a view of the same node, not a copy of it.

#include "model/Json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knt {

class AssistantJson {
public:
    enum class Kind { boolean, integer, real, string, array, object, null };

    // null.
    AssistantJson();
    // From a parsed value. Unsigned numbers above the signed 64-bit range become doubles.
    explicit AssistantJson(Json value);

    static AssistantJson fromBool(bool v) { return AssistantJson(Json(v)); }
    static AssistantJson fromInt(std::int64_t v) { return AssistantJson(Json(v)); }
    static AssistantJson fromDouble(double v) { return AssistantJson(Json(v)); }
    static AssistantJson fromString(std::string v) { return AssistantJson(Json(std::move(v))); }
    static AssistantJson emptyObject() { return AssistantJson(Json::object()); }

    // Parses JSON text (nesting bounded); throws DecodeError, NestingTooDeepError on bad text.
    static AssistantJson parse(std::string_view text);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }

    // Member of an object; none for another kind or a missing key.
    std::optional<AssistantJson> operator[](const std::string& key) const;
    std::optional<std::string> string() const;
    // An int; a double truncated toward zero when finite and inside the 64-bit range.
    std::optional<std::int64_t> toInt() const;
    // A double; an int converted.
    std::optional<double> toDouble() const;
    std::optional<bool> toBool() const;
    std::optional<std::vector<AssistantJson>> array() const;
    std::optional<std::map<std::string, AssistantJson>> object() const;

    // The underlying value (shared, read only).
    const Json& json() const { return *m_value; }
    // Compact text; throws EncodeError for a non-finite number.
    std::string dump() const;

    // Same kind and equal payloads: int ≠ double, NaN ≠ NaN, strings compared in NFC, objects by
    // key set and values, arrays in order.
    friend bool operator==(const AssistantJson& l, const AssistantJson& r);

private:
    AssistantJson(std::shared_ptr<const Json> node, Kind kind);
    // A value for `node`, a node of this value's tree, sharing the tree's ownership.
    AssistantJson share(const Json& node) const;

    // Points at this value's node; owns the tree the node belongs to.
    std::shared_ptr<const Json> m_value;
    Kind m_kind = Kind::null;
};

} // namespace knt
