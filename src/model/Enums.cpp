#include "model/Enums.h"

namespace knt {

namespace {

static_assert(entriesInDeclarationOrder<GroupLayout>());
static_assert(entriesInDeclarationOrder<GroupSizeMode>());
static_assert(entriesInDeclarationOrder<GroupAlignment>());
static_assert(entriesInDeclarationOrder<LineShape>());
static_assert(entriesInDeclarationOrder<ZoomType>());
static_assert(entriesInDeclarationOrder<CropMode>());
static_assert(entriesInDeclarationOrder<TextAlignment>());
static_assert(entriesInDeclarationOrder<TextVerticalAlignment>());
static_assert(entriesInDeclarationOrder<ZoomTransition>());
static_assert(entriesInDeclarationOrder<CursorVariant>());
static_assert(entriesInDeclarationOrder<ShadowPreset>());
static_assert(entriesInDeclarationOrder<LayerKind>());

} // namespace

std::string_view label(GroupAlignment alignment, GroupLayout layout)
{
    switch (layout) {
    case GroupLayout::horizontal:
        switch (alignment) {
        case GroupAlignment::start:
            return "Top";
        case GroupAlignment::center:
            return "Middle";
        case GroupAlignment::end:
            return "Bottom";
        }
        break;
    case GroupLayout::vertical:
        switch (alignment) {
        case GroupAlignment::start:
            return "Leading";
        case GroupAlignment::center:
            return "Center";
        case GroupAlignment::end:
            return "Trailing";
        }
        break;
    case GroupLayout::freeform:
        break;
    }
    return label(alignment);
}

std::string cursorImageFileName(CursorVariant variant)
{
    return std::string(toRaw(variant)) + ".svg";
}

std::optional<ShadowParams> shadowParams(ShadowPreset preset, double scale)
{
    switch (preset) {
    case ShadowPreset::none:
        return std::nullopt;
    case ShadowPreset::low:
        return ShadowParams{0.3, 8 * scale, 4 * scale};
    case ShadowPreset::medium:
        return ShadowParams{0.4, 18 * scale, 12 * scale};
    case ShadowPreset::high:
        return ShadowParams{0.55, 40 * scale, 30 * scale};
    }
    return std::nullopt;
}

} // namespace knt
