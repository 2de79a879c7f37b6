#include "model/PreferenceStore.h"

#include <charconv>
#include <cmath>

namespace knt {

namespace {

std::optional<double> parseDouble(const std::string& text)
{
    double v = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return v;
}

} // namespace

PreferenceStore::~PreferenceStore() = default;

double PreferenceStore::doubleValue(const std::string& key, double fallback) const
{
    const auto v = value(key);
    if (!v) {
        return fallback;
    }
    if (const auto* d = std::get_if<double>(&*v)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*v)) {
        return static_cast<double>(*i);
    }
    if (const auto* b = std::get_if<bool>(&*v)) {
        return *b ? 1.0 : 0.0;
    }
    if (const auto* s = std::get_if<std::string>(&*v)) {
        return parseDouble(*s).value_or(fallback);
    }
    return fallback;
}

std::int64_t PreferenceStore::integerValue(const std::string& key, std::int64_t fallback) const
{
    const auto v = value(key);
    if (!v) {
        return fallback;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*v)) {
        return *i;
    }
    const double d = doubleValue(key, std::nan(""));
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) {
        return fallback;
    }
    return static_cast<std::int64_t>(d);
}

bool PreferenceStore::boolValue(const std::string& key, bool fallback) const
{
    const auto v = value(key);
    if (!v) {
        return fallback;
    }
    if (const auto* b = std::get_if<bool>(&*v)) {
        return *b;
    }
    if (const auto* s = std::get_if<std::string>(&*v)) {
        if (*s == "true" || *s == "YES" || *s == "yes") {
            return true;
        }
        if (*s == "false" || *s == "NO" || *s == "no") {
            return false;
        }
    }
    const double d = doubleValue(key, std::nan(""));
    return std::isnan(d) ? fallback : d != 0;
}

std::string PreferenceStore::stringValue(const std::string& key, const std::string& fallback) const
{
    const auto v = value(key);
    if (!v) {
        return fallback;
    }
    if (const auto* s = std::get_if<std::string>(&*v)) {
        return *s;
    }
    return fallback;
}

std::optional<PreferenceValue> MemoryPreferenceStore::value(const std::string& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemoryPreferenceStore::setValue(const std::string& key, const PreferenceValue& value)
{
    m_values[key] = value;
}

void MemoryPreferenceStore::remove(const std::string& key)
{
    m_values.erase(key);
}

} // namespace knt
