/*
 * Lists the fonts that text layers use across every scene, with counts, and replaces one font name
 * with another throughout the document as a single undo step. Font names are compared as exact
 * strings.
 */
#include "commands/ReplaceFont.h"

#include <algorithm>
#include <unordered_map>

namespace knt {

namespace {

void gatherFonts(const std::vector<Layer>& layers, std::vector<FontInUse>& list,
                 std::unordered_map<std::string, std::size_t>& index)
{
    // Pre-order over the children of every layer. The first text layer met for a font gives that
    // font's sample layer name and size; later layers only raise the count.
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::text) {
            auto it = index.find(layer.fontName);
            if (it != index.end()) {
                ++list[it->second].count;
            } else {
                index.emplace(layer.fontName, list.size());
                list.push_back({layer.fontName, 1, layer.name, layer.fontSize});
            }
        }
        if (!layer.children.empty())
            gatherFonts(layer.children, list, index);
    }
}

void replaceIn(std::vector<Layer>& layers, const std::string& from, const std::string& to)
{
    for (Layer& layer : layers) {
        if (layer.kind == LayerKind::text && layer.fontName == from)
            layer.fontName = to;
        if (!layer.children.empty())
            replaceIn(layer.children, from, to);
    }
}

} // namespace

std::vector<FontInUse> collectFontsInUse(const TweenDocument& document)
{
    std::vector<FontInUse> list;
    std::unordered_map<std::string, std::size_t> index;
    for (const TweenScene& scene : document.scenes)
        gatherFonts(scene.layers, list, index);
    // Stable, so fonts with equal counts keep the order in which they were first met.
    std::stable_sort(list.begin(), list.end(),
                     [](const FontInUse& a, const FontInUse& b) { return a.count > b.count; });
    return list;
}

void replaceFontInDocument(EditContext& ctx, const std::string& from, const std::string& to)
{
    // Replacing a font with itself records no step.
    if (from == to)
        return;
    ctx.mutateEveryScene("Replace Font", [&](TweenDocument& doc) {
        for (TweenScene& scene : doc.scenes)
            replaceIn(scene.layers, from, to);
    });
}

std::string fontInUseItemText(const FontInUse& font, const std::string& displayName)
{
    // An empty font name is shown as "System Default", and displayName is then ignored. A font
    // with count 3 gives "Name  —  3 layers", and a count of 1 gives "layer".
    const std::string name = font.fontName.empty() ? std::string("System Default") : displayName;
    return name + "  \u2014  " + std::to_string(font.count) + (font.count == 1 ? " layer" : " layers");
}

} // namespace knt
