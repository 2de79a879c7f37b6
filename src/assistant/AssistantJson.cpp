/*
 * Provides an immutable, shared JSON value over Json. Values built from outside are normalised
 * once so whole numbers are signed integers, and each value keeps a shared pointer to its node
 * plus the kind derived from it; members and elements read through the accessors alias the owning
 * tree through share instead of copying it. The typed accessors return nothing on a kind mismatch,
 * and equality compares kinds and payloads recursively, with strings compared in NFC.
 */
#include "assistant/AssistantJson.h"

#include <QString>

#include <cmath>
#include <limits>

namespace knt {

namespace {

// Turns unsigned numbers into signed integers, or doubles beyond the signed range, so a whole
// number reads as an int at every depth. Done once, when a value is built from outside JSON.
Json normalised(Json value)
{
    switch (value.type()) {
    case Json::value_t::number_unsigned: {
        // 2^63 exceeds the signed maximum and becomes the double 9.223372036854776e18, while an
        // unsigned 42 becomes the int 42.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Json(static_cast<double>(u));
        return Json(static_cast<std::int64_t>(u));
    }
    case Json::value_t::array:
        // Each element is moved out, normalised and moved back, so no subtree is copied.
        for (auto& element : value)
            element = normalised(std::move(element));
        return value;
    case Json::value_t::object:
        for (auto& [key, member] : value.items())
            member = normalised(std::move(member));
        return value;
    default:
        return value;
    }
}

AssistantJson::Kind kindOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return AssistantJson::Kind::boolean;
    case Json::value_t::number_integer:
    // Unsigned counts as integer as well, so every Json has a kind.
    case Json::value_t::number_unsigned:
        return AssistantJson::Kind::integer;
    case Json::value_t::number_float:
        return AssistantJson::Kind::real;
    case Json::value_t::string:
        return AssistantJson::Kind::string;
    case Json::value_t::array:
        return AssistantJson::Kind::array;
    case Json::value_t::object:
        return AssistantJson::Kind::object;
    default:
        return AssistantJson::Kind::null;
    }
}

bool equalJson(const Json& l, const Json& r)
{
    const auto kl = kindOf(l), kr = kindOf(r);
    if (kl != kr)
        return false;
    switch (kl) {
    case AssistantJson::Kind::boolean:
        return l.get<bool>() == r.get<bool>();
    case AssistantJson::Kind::integer:
        // Both sides are of integer kind, and normalised trees hold no unsigned value above the
        // signed range, so get<int64_t> reads each exactly.
        return l.get<std::int64_t>() == r.get<std::int64_t>();
    case AssistantJson::Kind::real:
        return l.get<double>() == r.get<double>(); // NaN ≠ NaN, 0.0 == -0.0
    case AssistantJson::Kind::string: {
        const auto& a = l.get_ref<const std::string&>();
        const auto& b = r.get_ref<const std::string&>();
        // Byte-equal strings skip the conversion; otherwise a precomposed and a decomposed é still
        // compare equal after NFC.
        if (a == b)
            return true;
        return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
            QString::fromStdString(b).normalized(QString::NormalizationForm_C);
    }
    case AssistantJson::Kind::array:
        if (l.size() != r.size())
            return false;
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (!equalJson(l[i], r[i]))
                return false;
        }
        return true;
    case AssistantJson::Kind::object:
        // Object keys are unique, so equal sizes plus every left key found in r with an equal
        // value means the key sets match.
        if (l.size() != r.size())
            return false;
        for (auto it = l.begin(); it != l.end(); ++it) {
            const auto found = r.find(it.key());
            if (found == r.end() || !equalJson(it.value(), *found))
                return false;
        }
        return true;
    case AssistantJson::Kind::null:
        return true;
    }
    return false;
}

} // namespace

AssistantJson::AssistantJson()
{
    // Every null made this way shares one node.
    static const auto null = std::make_shared<const Json>(nullptr);
    m_value = null;
}

AssistantJson::AssistantJson(std::shared_ptr<const Json> node, Kind kind) : m_value(std::move(node)), m_kind(kind)
{ }

AssistantJson::AssistantJson(Json value)
    : m_value(std::make_shared<const Json>(normalised(std::move(value)))), m_kind(kindOf(*m_value))
{ }

AssistantJson AssistantJson::share(const Json& node) const
{
    // The aliasing constructor: the result keeps the whole tree alive and points at its node, so a
    // member or element is handed out without copying or normalising its subtree again.
    return AssistantJson(std::shared_ptr<const Json>(m_value, &node), kindOf(node));
}

AssistantJson AssistantJson::parse(std::string_view text)
{
    return AssistantJson(parseJson(text));
}

std::optional<AssistantJson> AssistantJson::operator[](const std::string& key) const
{
    if (m_kind != Kind::object)
        return std::nullopt;
    // The find runs on the shared node, and the member found comes back as a view that keeps the
    // whole tree alive.
    const auto it = m_value->find(key);
    if (it == m_value->end())
        return std::nullopt;
    return share(*it);
}

std::optional<std::string> AssistantJson::string() const
{
    if (m_kind != Kind::string)
        return std::nullopt;
    return m_value->get<std::string>();
}

std::optional<std::int64_t> AssistantJson::toInt() const
{
    if (m_kind == Kind::integer)
        return m_value->get<std::int64_t>();
    if (m_kind != Kind::real)
        return std::nullopt;
    // Truncation comes before the range check, so 3.9 gives 3 and -3.9 gives -3.
    const double d = std::trunc(m_value->get<double>());
    // [-2^63, 2^63): the doubles that convert without overflow.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<double> AssistantJson::toDouble() const
{
    if (m_kind == Kind::real)
        return m_value->get<double>();
    if (m_kind == Kind::integer)
        return static_cast<double>(m_value->get<std::int64_t>());
    return std::nullopt;
}

std::optional<bool> AssistantJson::toBool() const
{
    if (m_kind != Kind::boolean)
        return std::nullopt;
    return m_value->get<bool>();
}

std::optional<std::vector<AssistantJson>> AssistantJson::array() const
{
    if (m_kind != Kind::array)
        return std::nullopt;
    std::vector<AssistantJson> out;
    // Each element becomes a view onto the same tree; reserve avoids regrowth.
    out.reserve(m_value->size());
    for (const auto& element : *m_value)
        out.push_back(share(element));
    return out;
}

std::optional<std::map<std::string, AssistantJson>> AssistantJson::object() const
{
    if (m_kind != Kind::object)
        return std::nullopt;
    std::map<std::string, AssistantJson> out;
    // Keys are copied into a std::map, so the result is ordered by key whatever order the Json
    // object keeps.
    for (auto it = m_value->begin(); it != m_value->end(); ++it)
        out.emplace(it.key(), share(it.value()));
    return out;
}

std::string AssistantJson::dump() const
{
    ensureFinite(*m_value);
    return m_value->dump();
}

bool operator==(const AssistantJson& l, const AssistantJson& r)
{
    // Compares the nodes pointed to, and their kinds are derived again from the Json, so two views
    // of one node, or of equal trees, compare equal.
    return equalJson(*l.m_value, *r.m_value);
}

} // namespace knt
