#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace knt {

// One stored preference value.
using PreferenceValue = std::variant<bool, std::int64_t, double, std::string>;

// The preferences the model reads and changes ("knt…" keys). The app
// implements it on QSettings; tests use MemoryPreferenceStore.
class PreferenceStore {
public:
    virtual ~PreferenceStore();

    virtual std::optional<PreferenceValue> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const PreferenceValue& value) = 0;
    virtual void remove(const std::string& key) = 0;

    bool contains(const std::string& key) const { return value(key).has_value(); }

    // Typed reads. A missing key, or a value that does not convert, gives
    // the fallback. Numbers convert between integer and double; a string
    // converts when it holds a whole decimal number ("1280", "0.5").
    double doubleValue(const std::string& key, double fallback = 0) const;
    std::int64_t integerValue(const std::string& key, std::int64_t fallback = 0) const;
    bool boolValue(const std::string& key, bool fallback = false) const;
    std::string stringValue(const std::string& key, const std::string& fallback = {}) const;
};

// A preference store held in memory.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<PreferenceValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const PreferenceValue& value) override;
    void remove(const std::string& key) override;

private:
    std::map<std::string, PreferenceValue> m_values;
};

// Keys the model reads.
namespace prefkeys {
inline constexpr const char* pendingPresetWidth = "kntPendingPresetWidth";
inline constexpr const char* pendingPresetHeight = "kntPendingPresetHeight";
inline constexpr const char* lastUsedFontName = "kntLastUsedFontName";
} // namespace prefkeys

} // namespace knt
