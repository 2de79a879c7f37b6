/*
 * Mix & Match redistributes style values among the selected layers of the active scene, and
 * converts its category choices to and from the stored preference string. applyMixAndMatch copies
 * the selected layers in tree order with collectInOrder, then runs applyCategory once per chosen
 * category inside a single scene mutation. Run decides each layer's value by the bias: a value
 * taken from another layer through a permutation, a value from stratifyScalars, or a blend of the
 * two. Text content comes from a pool that splitTextPool cuts from a comma-separated string.
 */
#include "commands/MixMatch.h"

#include "commands/LayerTree.h"
#include "model/PreferenceStore.h"
#include "model/Text.h"

#include <algorithm>
#include <numeric>

namespace knt {

namespace {

// Indexed by the enum's numeric value, so this order must match the declaration order of
// MixMatchCategory; the stored preference string uses these exact names.
constexpr std::array<std::string_view, 15> kRawValues{
    "fill", "strokeColor", "strokeWidth", "strokeOutside", "shadow",   "cornerRadius", "width",      "height",
    "x",    "y",           "rotation",    "fontName",      "fontSize", "textColor",    "textContent"};

} // namespace

const std::array<MixMatchCategory, 15>& allMixMatchCategories()
{
    // Built once, on the first call, by casting 0…14 to the enum; this relies on the enumerators
    // being consecutive from zero.
    static const std::array<MixMatchCategory, 15> all = [] {
        std::array<MixMatchCategory, 15> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<MixMatchCategory>(i);
        return a;
    }();
    return all;
}

std::string_view rawValue(MixMatchCategory category)
{
    // No bounds check: the category must be one of the fifteen enumerators.
    return kRawValues[static_cast<std::size_t>(category)];
}

std::optional<MixMatchCategory> mixMatchCategoryFromRaw(std::string_view raw)
{
    // Linear scan over the fifteen names; a match gives the enumerator at the same index.
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == raw)
            return static_cast<MixMatchCategory>(i);
    }
    return std::nullopt;
}

std::string encodeMixMatchCategories(const std::set<MixMatchCategory>& categories)
{
    std::vector<std::string_view> names;
    for (MixMatchCategory c : categories)
        names.push_back(rawValue(c));
    // The set iterates in enum order, so this sort is what puts the names in character-code order:
    // {fill, x, cornerRadius} becomes "cornerRadius,fill,x".
    std::sort(names.begin(), names.end());
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty())
            out += ',';
        out += n;
    }
    return out;
}

std::set<MixMatchCategory> decodeMixMatchCategories(std::string_view stored)
{
    std::set<MixMatchCategory> out;
    std::size_t start = 0;
    // The loop runs while start ≤ size, so the piece after the last comma is still visited:
    // "fill,,x" gives "fill", "" and "x", and "" gives one empty piece. Empty and unknown names
    // give nullopt and are skipped, and duplicates collapse in the set.
    while (start <= stored.size()) {
        // find gives npos when no comma is left; clamping it to the size makes the last piece run
        // to the end.
        const std::size_t comma = std::min(stored.find(',', start), stored.size());
        if (auto c = mixMatchCategoryFromRaw(stored.substr(start, comma - start)))
            out.insert(*c);
        start = comma + 1;
    }
    return out;
}

std::set<MixMatchCategory> storedMixMatchCategories(const PreferenceStore& prefs)
{
    // With nothing stored, the default "fill,strokeColor" is decoded, so fill and stroke colour
    // start out chosen.
    return decodeMixMatchCategories(prefs.stringValue(mixmatchprefs::categories, mixmatchprefs::defaultCategories));
}

void storeMixMatchCategories(PreferenceStore& prefs, const std::set<MixMatchCategory>& categories)
{
    // Stores the sorted, comma-joined form, so equal sets store equal strings.
    prefs.setValue(mixmatchprefs::categories, encodeMixMatchCategories(categories));
}

void collectInOrder(const std::vector<Layer>& layers, const std::set<Uuid>& wanted, std::vector<Uuid>& out,
                    std::map<Uuid, Layer>& dict)
{
    // Pre-order: a wanted layer's children are still searched, so a selected group and selected
    // layers inside it are both collected, the group first. dict holds copies taken before any
    // write; these later serve as the unchanged source values.
    for (const Layer& layer : layers) {
        if (wanted.count(layer.id)) {
            out.push_back(layer.id);
            dict.emplace(layer.id, layer);
        }
        if (!layer.children.empty())
            collectInOrder(layer.children, wanted, out, dict);
    }
}

std::string currentTextPoolFromSelection(const EditContext& ctx)
{
    if (ctx.selectedLayerIDs().empty())
        return {};
    std::vector<Uuid> ids;
    std::map<Uuid, Layer> dict;
    // Tree order, not selection order, decides the order of the texts.
    const std::set<Uuid> wanted(ctx.selectedLayerIDs().begin(), ctx.selectedLayerIDs().end());
    collectInOrder(activeScene(ctx).layers, wanted, ids, dict);
    std::string pool;
    bool first = true;
    for (const Uuid& id : ids) {
        const Layer& layer = dict.at(id);
        // Non-text layers add nothing, but an empty text still adds a separator: texts "A", "" and
        // "B" give "A, , B".
        if (layer.kind != LayerKind::text)
            continue;
        if (!first)
            pool += ", ";
        pool += layer.text;
        first = false;
    }
    return pool;
}

namespace {

bool isSpaceSeparator(char32_t c)
{
    // Tab plus the Unicode space-separator code points; used only for trimming, never for
    // splitting.
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
        c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c)
{
    // LF, CR, vertical tab, form feed, NEL, and the Unicode line and paragraph separators.
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimmed(std::string_view s, bool lineBreaksToo)
{
    const auto strip = [&](char32_t c) { return isSpaceSeparator(c) || (lineBreaksToo && isLineBreak(c)); };
    std::size_t begin = 0;
    // Skips leading blanks one decoded code point at a time, so a multi-byte character is stepped
    // over whole.
    while (begin < s.size()) {
        const DecodedCodePoint cp = decodeUtf8(s, begin);
        if (!strip(cp.codePoint))
            break;
        begin += cp.length;
    }
    std::size_t end = begin; // one past the last kept character
    // end moves only past kept code points, so trailing blanks fall outside it. An all-blank
    // string leaves begin at the end and gives an empty view.
    for (std::size_t i = begin; i < s.size();) {
        const DecodedCodePoint cp = decodeUtf8(s, i);
        i += cp.length;
        if (!strip(cp.codePoint))
            end = i;
    }
    return s.substr(begin, end - begin);
}

} // namespace

std::vector<std::string> splitTextPool(std::string_view pool)
{
    std::vector<std::string> entries;
    // Line breaks are trimmed only at the two ends of the whole pool; inside a piece they stay, so
    // "a,\n b" gives "a" and "\n b".
    const std::string_view whole = trimmed(pool, true);
    std::size_t start = 0;
    // An all-blank pool stops here at once. Otherwise the comma walk matches the one in
    // decodeMixMatchCategories, and pieces that trim to nothing, such as the one between ",,", are
    // dropped.
    while (!whole.empty() && start <= whole.size()) {
        const std::size_t comma = std::min(whole.find(',', start), whole.size());
        const std::string_view piece = trimmed(whole.substr(start, comma - start), false);
        if (!piece.empty())
            entries.emplace_back(piece);
        start = comma + 1;
    }
    return entries;
}

std::vector<std::size_t> derangement(std::size_t count, std::mt19937_64& rng)
{
    std::vector<std::size_t> a(count);
    std::iota(a.begin(), a.end(), std::size_t{0});
    // Sattolo's step: j is drawn from 0…i−1 and never equals i, which makes the result a single
    // cycle over all positions. Count 3 gives [1,2,0] or [2,0,1]; counts 0 and 1 skip the loop, so
    // count 1 gives [0].
    for (std::size_t i = count; i-- > 1;) {
        std::uniform_int_distribution<std::size_t> pick(0, i - 1);
        std::swap(a[i], a[pick(rng)]);
    }
    return a;
}

namespace {

// A uniform random order in which, unlike derangement, a position may keep its own index; it
// serves as the bin order.
std::vector<std::size_t> shuffledOrder(std::size_t n, std::mt19937_64& rng)
{
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

} // namespace

std::vector<double> stratifyScalars(const std::vector<double>& pool, std::size_t n,
                                    const std::optional<std::vector<std::size_t>>& bins, std::mt19937_64& rng)
{
    // An empty pool or zero positions gives no values.
    if (pool.empty() || n == 0)
        return {};
    const auto [lo, hi] = std::minmax_element(pool.begin(), pool.end());
    // A range under 0.0001 gives n equal values instead of bins of near-zero width.
    if (*hi - *lo < 0.0001)
        return std::vector<double>(n, *lo);
    // Shared bins, when given, decide the order, and the output has one value for each entry of
    // that order.
    const std::vector<std::size_t> order = bins ? *bins : shuffledOrder(n, rng);
    // Bin centres: pool {0, 10} with n = 2 gives step 5 and the values 2.5 (bin 0) and 7.5 (bin
    // 1), so the extremes themselves are never produced.
    const double step = (*hi - *lo) / static_cast<double>(n);
    std::vector<double> out;
    out.reserve(order.size());
    for (std::size_t k : order)
        out.push_back(*lo + step * (static_cast<double>(k) + 0.5));
    return out;
}

namespace {

// At or below kLowBias only the swapped values are used; at or above kHighBias only the generated
// ones; in between the two are blended linearly.
constexpr double kLowBias = 0.0005;
constexpr double kHighBias = 0.9995;

// A read-only view of the selection for one run. ids and originals are copies made before the
// scene is written, and index i means the i-th selected layer in tree order. It holds references
// to the caller's locals, so it lives only for one applyMixAndMatch call.
struct Run {
    const std::vector<Uuid>& ids;
    const std::map<Uuid, Layer>& originals;
    double bias;
    const std::optional<std::vector<std::size_t>>& sharedBins;
    std::mt19937_64& rng;

    std::size_t n() const { return ids.size(); }
    const Layer& at(std::size_t i) const { return originals.at(ids[i]); }

    std::vector<double> scalars(const std::vector<std::size_t>& perm,
                                const std::function<double(const Layer&)>& read) const
    {
        // taken[i] is the value of the layer at perm[i], the layer that layer i receives its value
        // from.
        std::vector<double> taken(n());
        for (std::size_t i = 0; i < n(); ++i)
            taken[i] = read(at(perm[i]));
        if (bias <= kLowBias)
            return taken;
        // The generated values span the range of every selected layer's value, read from the
        // originals.
        std::vector<double> pool(n());
        for (std::size_t i = 0; i < n(); ++i)
            pool[i] = read(at(i));
        // Without shared bins, each call draws a fresh bin order, so two properties of one
        // category (the four side widths, for example) get independent orders.
        const std::vector<double> generated = stratifyScalars(pool, n(), sharedBins, rng);
        if (bias >= kHighBias)
            return generated;
        // Linear blend: taken 2, generated 7.5 and bias 0.4 give 2 + 0.4 × 5.5 = 4.2.
        for (std::size_t i = 0; i < n(); ++i)
            taken[i] += bias * (generated[i] - taken[i]);
        return taken;
    }

    std::vector<ColorRGBA> colors(const std::vector<std::size_t>& perm,
                                  const std::function<ColorRGBA(const Layer&)>& read) const
    {
        std::vector<ColorRGBA> taken(n());
        for (std::size_t i = 0; i < n(); ++i)
            taken[i] = read(at(perm[i]));
        if (bias <= kLowBias)
            return taken;
        // Colour channels are clamped to 0…1 both after generating and after blending.
        const auto clampUnit = [](double v) { return std::max(std::min(v, 1.0), 0.0); };
        std::array<std::vector<double>, 4> pools;
        for (std::size_t i = 0; i < n(); ++i) {
            const ColorRGBA c = read(at(i));
            pools[0].push_back(c.r);
            pools[1].push_back(c.g);
            pools[2].push_back(c.b);
            pools[3].push_back(c.a);
        }
        std::array<std::vector<double>, 4> generated;
        // Each channel is stratified on its own. With shared bins, all four channels use the same
        // bin index for a given layer, so that layer sits at the same relative place in every
        // channel's range.
        for (std::size_t ch = 0; ch < 4; ++ch)
            generated[ch] = stratifyScalars(pools[ch], n(), sharedBins, rng);
        std::vector<ColorRGBA> out(n());
        for (std::size_t i = 0; i < n(); ++i) {
            const ColorRGBA g{clampUnit(generated[0][i]), clampUnit(generated[1][i]), clampUnit(generated[2][i]),
                              clampUnit(generated[3][i])};
            if (bias >= kHighBias) {
                out[i] = g;
                continue;
            }
            const ColorRGBA& t = taken[i];
            out[i] = ColorRGBA{clampUnit(t.r + bias * (g.r - t.r)), clampUnit(t.g + bias * (g.g - t.g)),
                               clampUnit(t.b + bias * (g.b - t.b)), clampUnit(t.a + bias * (g.a - t.a))};
        }
        return out;
    }
};

// Finds each layer in the live tree by id, so index i passed to `write` matches index i of the
// Run; an id that is not found is passed over.
void applySequence(std::vector<Layer>& layers, const std::vector<Uuid>& ids,
                   const std::function<void(std::size_t, Layer&)>& write)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        mutateAnyLayer(layers, ids[i], [&](Layer& layer) { write(i, layer); });
}

void applyCategory(std::vector<Layer>& layers, MixMatchCategory category, const Run& run,
                   const std::vector<std::string>& textValues,
                   const std::optional<std::vector<std::size_t>>& sharedPerm)
{
    // Without distributeAsSet, each category draws its own cyclic permutation, so fill and stroke
    // may come from different layers.
    const std::vector<std::size_t> perm = sharedPerm ? *sharedPerm : derangement(run.n(), run.rng);
    // source(i) is the original copy of the layer that layer i takes its value from.
    const auto source = [&](std::size_t i) -> const Layer& { return run.at(perm[i]); };
    using C = MixMatchCategory;
    switch (category) {
    case C::fill: {
        const auto v = run.colors(perm, [](const Layer& l) { return l.fill; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.fill = v[i]; });
        break;
    }
    case C::strokeColor: {
        const auto v = run.colors(perm, [](const Layer& l) { return l.stroke; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.stroke = v[i]; });
        break;
    }
    case C::strokeWidth: {
        const auto w = run.scalars(perm, [](const Layer& l) { return l.strokeWidth; });
        const auto top = run.scalars(perm, [](const Layer& l) { return l.strokeWidthTop; });
        const auto right = run.scalars(perm, [](const Layer& l) { return l.strokeWidthRight; });
        const auto bottom = run.scalars(perm, [](const Layer& l) { return l.strokeWidthBottom; });
        const auto left = run.scalars(perm, [](const Layer& l) { return l.strokeWidthLeft; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            l.strokeWidth = w[i];
            l.strokeWidthTop = top[i];
            l.strokeWidthRight = right[i];
            l.strokeWidthBottom = bottom[i];
            l.strokeWidthLeft = left[i];
            // The per-side flag is copied from the same source layer as the widths and is not
            // blended.
            l.perSideStroke = source(i).perSideStroke;
        });
        break;
    }
    case C::strokeOutside:
        // Stroke-outside and shadow are copied whole from the source layer; the bias does not
        // apply to them.
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.strokeOutside = source(i).strokeOutside; });
        break;
    case C::shadow:
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.shadow = source(i).shadow; });
        break;
    case C::cornerRadius: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.cornerRadius; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.cornerRadius = v[i]; });
        break;
    }
    case C::width: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.size.width; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            // The width is written only when the source layer is of the same kind; otherwise the
            // layer keeps its width, even though the generated values span the widths of every
            // selected layer.
            if (l.kind == source(i).kind)
                l.size.width = v[i];
        });
        break;
    }
    case C::height: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.size.height; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            if (l.kind == source(i).kind)
                l.size.height = v[i];
        });
        break;
    }
    case C::x: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.transform.x; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.transform.x = v[i]; });
        break;
    }
    case C::y: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.transform.y; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.transform.y = v[i]; });
        break;
    }
    case C::rotation: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.transform.rotation; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) { l.transform.rotation = v[i]; });
        break;
    }
    case C::fontName:
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            // Both the layer and its source must be text layers; otherwise the font is left as it
            // is.
            if (l.kind == LayerKind::text && source(i).kind == LayerKind::text)
                l.fontName = source(i).fontName;
        });
        break;
    case C::fontSize: {
        const auto v = run.scalars(perm, [](const Layer& l) { return l.fontSize; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            // Values are read from every selected layer, text or not, but written only to text
            // layers.
            if (l.kind == LayerKind::text)
                l.fontSize = v[i];
        });
        break;
    }
    case C::textColor: {
        const auto v = run.colors(perm, [](const Layer& l) { return l.textColor; });
        applySequence(layers, run.ids, [&](std::size_t i, Layer& l) {
            if (l.kind == LayerKind::text)
                l.textColor = v[i];
        });
        break;
    }
    case C::textContent: {
        // An empty pool leaves every text unchanged.
        if (textValues.empty())
            break;
        std::vector<std::string> pool;
        // When the pool has as many entries as there are selected layers, a fresh cyclic
        // permutation reorders it (never the shared one); otherwise the pool is shuffled freely.
        if (textValues.size() == run.n()) {
            for (std::size_t k : derangement(run.n(), run.rng))
                pool.push_back(textValues[k]);
        } else {
            pool = textValues;
            std::shuffle(pool.begin(), pool.end(), run.rng);
        }
        std::size_t c = 0;
        // c counts text layers only, so text layers take pool entries in turn and wrap around: a
        // pool of two entries over three text layers gives entries 0, 1, 0 of the reordered pool.
        applySequence(layers, run.ids, [&](std::size_t, Layer& l) {
            if (l.kind != LayerKind::text)
                return;
            l.text = pool[c % pool.size()];
            ++c;
        });
        break;
    }
    }
}

} // namespace

void applyMixAndMatch(EditContext& ctx, const std::set<MixMatchCategory>& categories, double bias,
                      const std::string& textPool, bool distributeAsSet)
{
    // No category chosen, or fewer than two selected ids: nothing happens and no step is recorded.
    if (categories.empty() || ctx.selectedLayerIDs().size() < 2)
        return;
    std::vector<Uuid> ids;
    std::map<Uuid, Layer> originals;
    const std::set<Uuid> wanted(ctx.selectedLayerIDs().begin(), ctx.selectedLayerIDs().end());
    collectInOrder(activeScene(ctx).layers, wanted, ids, originals);
    // Some selected ids may not be found in the active scene's tree; if fewer than two are found,
    // the command also ends without a step.
    if (ids.size() < 2)
        return;
    const std::vector<std::string> textValues = splitTextPool(textPool);
    std::mt19937_64& rng = ctx.randomEngine();
    std::optional<std::vector<std::size_t>> sharedPerm;
    std::optional<std::vector<std::size_t>> sharedBins;
    // As a set, one permutation and one bin order serve every category except text content, so
    // each layer takes all its properties from the same source layer and the same bin.
    if (distributeAsSet) {
        sharedPerm = derangement(ids.size(), rng);
        sharedBins = shuffledOrder(ids.size(), rng);
    }
    // Every category reads from the pre-edit copies in originals, so a value written by one
    // category never feeds the next.
    const Run run{ids, originals, bias, sharedBins, rng};
    ctx.mutateScene("Mix & Match", [&](TweenScene& scene) {
        // Categories run in the set's enum order, which fixes the order of the random draws.
        for (MixMatchCategory category : categories)
            applyCategory(scene.layers, category, run, textValues, sharedPerm);
    });
}

} // namespace knt
