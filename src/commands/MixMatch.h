#pragma once

// Mix & Match: redistributes chosen style properties among the selected layers. Each layer takes
// the value of another selected layer (a random cyclic permutation), a value generated over the
// range of the selection (the centre of one of n equal bins, each bin used once), or a blend of
// the two, as the bias decides. Random choices use the context's random engine.

#include "commands/EditContext.h"
#include "model/Color.h"
#include "model/Layer.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

class PreferenceStore;

enum class MixMatchCategory {
    fill,
    strokeColor,
    strokeWidth,
    strokeOutside,
    shadow,
    cornerRadius,
    width,
    height,
    x,
    y,
    rotation,
    fontName,
    fontSize,
    textColor,
    textContent
};

// The fifteen categories in declaration order.
const std::array<MixMatchCategory, 15>& allMixMatchCategories();
std::string_view rawValue(MixMatchCategory category);
// Exact, case-sensitive; anything else gives nullopt.
std::optional<MixMatchCategory> mixMatchCategoryFromRaw(std::string_view raw);

// The stored form: raw values sorted by character codes, joined by ","; the empty set is "".
std::string encodeMixMatchCategories(const std::set<MixMatchCategory>& categories);
// Splits at commas, drops empty pieces and unknown names.
std::set<MixMatchCategory> decodeMixMatchCategories(std::string_view stored);

namespace mixmatchprefs {
inline constexpr const char* categories = "kntMixMatchCategories";
inline constexpr const char* bias = "kntMixMatchBias";
inline constexpr const char* asSet = "kntMixMatchAsSet";
inline constexpr const char* defaultCategories = "fill,strokeColor";
} // namespace mixmatchprefs

std::set<MixMatchCategory> storedMixMatchCategories(const PreferenceStore& prefs);
void storeMixMatchCategories(PreferenceStore& prefs, const std::set<MixMatchCategory>& categories);

// The selected layers in pre-order (a selected group before its selected children): their ids
// appended to `out`, copies stored in `dict`.
void collectInOrder(const std::vector<Layer>& layers, const std::set<Uuid>& wanted, std::vector<Uuid>& out,
                    std::map<Uuid, Layer>& dict);

// The texts of the selected text layers in tree order, joined by ", " (empty texts included).
std::string currentTextPoolFromSelection(const EditContext& ctx);
// The entries of a text pool: trimmed of white space and line breaks, split at commas, each piece
// trimmed of blanks (not line breaks), empty pieces dropped.
std::vector<std::string> splitTextPool(std::string_view pool);

// A random cyclic permutation of 0…count−1 (Sattolo): no element stays in place for count ≥ 2.
std::vector<std::size_t> derangement(std::size_t count, std::mt19937_64& rng);
// n values at the centres of n equal bins over the pool's range, bin order[k] for position k
// (`bins`, else a random order); n copies of the smallest value when the range is below 0.0001.
std::vector<double> stratifyScalars(const std::vector<double>& pool, std::size_t n,
                                    const std::optional<std::vector<std::size_t>>& bins, std::mt19937_64& rng);

// The command: one step "Mix & Match" unless no category is chosen or fewer than two selected
// layers are found in the active scene. The selection is not changed.
void applyMixAndMatch(EditContext& ctx, const std::set<MixMatchCategory>& categories, double bias,
                      const std::string& textPool, bool distributeAsSet);

} // namespace knt
