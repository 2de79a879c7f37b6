/*
 * Maps a menu item id and a MenuState snapshot to the title, enabling and symbol name shown for
 * that entry. evaluate switches on the id, and most cases read one part of the state: the
 * context-action availability, the z-order availability, the group flags or one of the three
 * selection counts. When the part an entry reads is absent, that entry comes out disabled. The six
 * align entries share alignView, and the hide and lock toggles take both their title and their
 * symbol from the first selected layer.
 */
#include "window/menus/MenuItemRules.h"

namespace knt {

namespace {

// Always enabled; the title gains " to Canvas" only when the layer count is present and equals 1,
// so "Align Left" with one selected layer becomes "Align Left to Canvas" but stays "Align Left"
// with none or two.
MenuItemView alignView(const char* base, const char* symbol, const MenuState& s)
{
    std::string title = base;
    if (s.selectedLayerCount && *s.selectedLayerCount == 1)
        title += " to Canvas";
    return {title, true, symbol};
}

} // namespace

MenuItemView evaluate(MenuItemId item, const MenuState& s)
{
    // Every test through c or z checks that it is present first, so an unset availability disables
    // the entry instead of reading through an empty optional.
    const auto& c = s.contextActionAvailability;
    const auto& z = s.zOrderAvailability;
    // Absent counts read as zero, so the entries gated on them below are disabled when the state
    // carries no count.
    const int layers = s.selectedLayerCount.value_or(0);
    const int items = s.timelineSelectionCount.value_or(0);
    const int spans = s.selectedSpanCount.value_or(0);
    switch (item) {
    case MenuItemId::exportMP4:
        // Enabling follows only whether the state holds the action at all.
        return {"Export MP4...", bool(s.exportAction), "square.and.arrow.up"};
    case MenuItemId::quickRender:
        return {"Quick Render\u2026", bool(s.quickRenderAction), "play.rectangle"};
    case MenuItemId::quickRenderFromPlayhead:
        return {"Quick Render From Playhead\u2026", bool(s.quickRenderFromPlayheadAction), "play.rectangle.fill"};
    case MenuItemId::copyProperties:
        // Copy needs exactly one selected layer; both paste entries need a properties clipboard
        // and at least one selected layer.
        return {"Copy Properties", c && c->selectedCount == 1, "paintbrush"};
    case MenuItemId::pasteProperties:
        return {"Paste Properties", c && c->hasPropertiesClipboard && c->selectedCount >= 1, "paintbrush.fill"};
    case MenuItemId::pastePropertiesPositioned:
        return {"Paste Properties + Position & Size", c && c->hasPropertiesClipboard && c->selectedCount >= 1,
                "paintbrush.pointed.fill"};
    case MenuItemId::renameLayer:
        return {"Rename Layer", c && c->selectedCount == 1, "pencil"};
    case MenuItemId::resetLayerName:
        return {"Reset Layer Name", c && c->canResetName, "arrow.uturn.backward"};
    case MenuItemId::replaceImage:
        return {"Replace Image\u2026", c && c->primaryKind == LayerKind::image, "photo"};
    case MenuItemId::replaceVideo:
        return {"Replace Video\u2026", c && c->primaryKind == LayerKind::video, "film"};
    case MenuItemId::hideToggle: {
        // Only a first layer known to be hidden turns the entry into Show; in every other case it
        // offers Hide. It is enabled with one or more selected layers either way.
        const bool show = c && c->firstIsHidden == true;
        return {show ? "Show" : "Hide", c && c->selectedCount >= 1, show ? "eye" : "eye.slash"};
    }
    case MenuItemId::lockToggle: {
        const bool unlock = c && c->firstIsLocked == true;
        return {unlock ? "Unlock" : "Lock", c && c->selectedCount >= 1, unlock ? "lock.open" : "lock"};
    }
    case MenuItemId::resetTimeline:
        return {"Reset Timeline", c && c->selectedCount >= 1, "clock.arrow.circlepath"};
    case MenuItemId::group:
        return {"Group Selection", s.canGroupSelection.value_or(false), "rectangle.3.group"};
    case MenuItemId::ungroup:
        return {"Ungroup", s.canUngroupSelection.value_or(false), "rectangle.split.3x3"};
    case MenuItemId::bringToFront:
        return {"Bring to Front", z && z->bringToFront, "square.3.stack.3d.top.filled"};
    case MenuItemId::bringForward:
        return {"Bring Forward", z && z->bringForward, "square.2.stack.3d.top.filled"};
    case MenuItemId::sendBackward:
        return {"Send Backward", z && z->sendBackward, "square.2.stack.3d.bottom.filled"};
    case MenuItemId::sendToBack:
        return {"Send to Back", z && z->sendToBack, "square.3.stack.3d.bottom.filled"};
    case MenuItemId::alignLeft:
        return alignView("Align Left", "align.horizontal.left.fill", s);
    case MenuItemId::alignHCenter:
        return alignView("Align Horizontal Centers", "align.horizontal.center.fill", s);
    case MenuItemId::alignRight:
        return alignView("Align Right", "align.horizontal.right.fill", s);
    case MenuItemId::alignTop:
        return alignView("Align Top", "align.vertical.top.fill", s);
    case MenuItemId::alignVCenter:
        return alignView("Align Vertical Centers", "align.vertical.center.fill", s);
    case MenuItemId::alignBottom:
        return alignView("Align Bottom", "align.vertical.bottom.fill", s);
    case MenuItemId::mixMatch:
        // Mix & Match needs two or more selected layers, while Replace Font is always enabled.
        return {"Mix & Match\u2026", layers >= 2, "shuffle"};
    case MenuItemId::replaceFont:
        return {"Replace Font\u2026", true, "textformat"};
    case MenuItemId::moveToPlayhead:
        // Moving needs one timeline item, dilating needs two, and the span entries need two
        // selected spans.
        return {"Move to Playhead", items >= 1, "scope"};
    case MenuItemId::moveItems:
        return {"Move\u2026", items >= 1, "arrow.left.and.right"};
    case MenuItemId::dilateItems:
        return {"Dilate\u2026", items >= 2, "arrow.left.and.right.square"};
    case MenuItemId::distributeSpans:
        return {"Distribute Spans\u2026", spans >= 2, "distribute.horizontal.fill"};
    case MenuItemId::staggerSpans:
        return {"Stagger Spans\u2026", spans >= 2, "rectangle.stack.badge.plus"};
    }
    // Reached only for a value outside the listed ids: an empty title, disabled, with no symbol.
    return {};
}

} // namespace knt
