/*
 * Defines each command once as a CommandRow: its place in the menus, title, symbol, shortcuts and
 * routing. A row can also carry an enable rule and a look rule read from the MenuState, and an
 * action: an edit on the editor state, a call on the whole EditorWindow, or a shell special. The
 * table is built once, on first use, and kept for the process. Menus, key handling and dispatch
 * read it through commandTable, findCommand, viewOf and runCommand. The rules and handlers are
 * plain functions or templates, so several rows can point at one body specialised by layer kind,
 * z-order step, align edge or preference key.
 */
#include "window/CommandTable.h"

#include "canvas/SceneCanvas.h"
#include "commands/Align.h"
#include "commands/LayerClipboard.h"
#include "commands/LayerCommands.h"
#include "commands/timeline/SelectionMove.h"
#include "commands/timeline/SpanArrangement.h"
#include "commands/timeline/TimelineEdits.h"
#include "core/AppActions.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "sheets/SpanSheets.h"
#include "sheets/TimelineSheets.h"
#include "sheets/layer/CropEditorDialog.h"
#include "sheets/layer/MixMatchSheet.h"
#include "sheets/layer/ReplaceFontSheet.h"
#include "timeline/TimelinePanel.h"
#include "widgets/SymbolIcons.h"
#include "window/AppMenus.h"
#include "window/EditorWindow.h"
#include "window/FloatingPanel.h"
#include "window/MenuBarTable.h"
#include "window/MenuStateHub.h"

#include <QAction>

namespace knt {

namespace {

using R = CommandRouting;
using S = MenuSpecial;
using Info = QVariantMap;

// Given as the second field of place, as in {"File", sep}, to put a separator above that row.
constexpr bool sep = true; // a separator before the entry

// ---- enable rules ----------------------------------------------------------------------------

const ContextActionAvailability* context(const MenuState& s)
{
    // The layer context is optional in the state. Each rule that reads it treats its absence as
    // nothing selected, so those entries disable.
    return s.contextActionAvailability ? &*s.contextActionAvailability : nullptr;
}
// Exactly one selected layer; Copy Properties and Rename Layer need a single source.
bool oneLayer(const MenuState& s)
{
    const auto* c = context(s);
    return c && c->selectedCount == 1;
}
// At least one selected layer; Hide, Lock and Reset Timeline act on the whole selection.
bool someLayer(const MenuState& s)
{
    const auto* c = context(s);
    return c && c->selectedCount >= 1;
}
// Paste Properties needs both a properties clipboard and at least one target layer.
bool canPasteProperties(const MenuState& s)
{
    const auto* c = context(s);
    return c && c->hasPropertiesClipboard && c->selectedCount >= 1;
}
// Enabled when the context's primary layer is of kind K. It is instantiated for image and for
// video, so each Replace entry enables only for its own kind.
template <LayerKind K>
bool primaryIs(const MenuState& s)
{
    const auto* c = context(s);
    return c && c->primaryKind == K;
}
bool canResetName(const MenuState& s)
{
    const auto* c = context(s);
    return c && c->canResetName;
}
// A grouping ability the state does not report counts as not possible, and the same holds for
// ungrouping below.
bool canGroup(const MenuState& s)
{
    return s.canGroupSelection.value_or(false);
}
bool canUngroup(const MenuState& s)
{
    return s.canUngroupSelection.value_or(false);
}
// Step names one bool member of ZOrderAvailability, so one function serves all four stacking rows.
// With no z-order availability in the state, all four disable.
template <bool ZOrderAvailability::*Step>
bool canStack(const MenuState& s)
{
    return s.zOrderAvailability && (*s.zOrderAvailability).*Step;
}
// Reads the state's layer count, not the context. Mix & Match needs two or more, so a count of 1
// or an unknown count disables it.
bool twoLayers(const MenuState& s)
{
    return s.selectedLayerCount.value_or(0) >= 2;
}
// Timeline selection counts gate Move to Playhead and Move… (one or more items) and Dilate… (two
// or more, below).
bool oneItem(const MenuState& s)
{
    return s.timelineSelectionCount.value_or(0) >= 1;
}
bool twoItems(const MenuState& s)
{
    return s.timelineSelectionCount.value_or(0) >= 2;
}
// Distribute and Stagger Spans need two spans. Their handlers also return early below two resolved
// spans.
bool twoSpans(const MenuState& s)
{
    return s.selectedSpanCount.value_or(0) >= 2;
}
// The render entries enable exactly when the state carries the matching closure, the one
// AppMenus::trigger calls.
bool canExport(const MenuState& s)
{
    return bool(s.exportAction);
}
bool canQuickRender(const MenuState& s)
{
    return bool(s.quickRenderAction);
}
bool canQuickRenderFromPlayhead(const MenuState& s)
{
    return bool(s.quickRenderFromPlayheadAction);
}
// Revert reads the key document's file again: only a document with a file and changes since it was
// saved has anything to go back to.
bool canRevert(const MenuState&)
{
    // The state argument is unused. AppActions is asked about the hub's current window instead,
    // and without AppActions the entry stays disabled.
    const AppActions* app = AppActions::shared();
    return app && app->canRevertDocument(MenuStateHub::shared().currentWindow());
}

// ---- look rules -------------------------------------------------------------------------------

MenuItemView hideLook(const CommandRow&, const MenuState& s)
{
    // Only a first layer known to be hidden turns the entry into Show with the eye symbol; no
    // context, or a visible first layer, keeps Hide. The true here is replaced by the row's enable
    // rule in viewOf.
    const auto* c = context(s);
    const bool show = c && c->firstIsHidden == true;
    return {show ? "Show" : "Hide", true, show ? "eye" : "eye.slash"};
}
MenuItemView lockLook(const CommandRow&, const MenuState& s)
{
    const auto* c = context(s);
    // Mirrors hideLook: Unlock with the open lock only when the first selected layer is known to
    // be locked.
    const bool unlock = c && c->firstIsLocked == true;
    return {unlock ? "Unlock" : "Lock", true, unlock ? "lock.open" : "lock"};
}
// One selected layer aligns to the canvas.
MenuItemView alignLook(const CommandRow& row, const MenuState& s)
{
    std::string title = row.title;
    // Worked: one selected layer turns "Align Left" into "Align Left to Canvas"; two or more, or
    // an unknown count, keep the row's title.
    if (s.selectedLayerCount && *s.selectedLayerCount == 1)
        title += " to Canvas";
    return {title, true, row.symbol};
}

// ---- handlers ---------------------------------------------------------------------------------

// Delete acts on one kind of target: the timeline's items, else the single keyframe or span the
// inspector shows, else the selected layers.
void deleteCommand(EditContext& c, const Info&)
{
    // When several targets exist, the order decides. A timeline selection beats a keyframe, which
    // beats a span, and layers are deleted only when there is none of these.
    if (!c.timelineSelection().empty())
        deleteTimelineSelection(c);
    else if (c.selectedKeyframeID())
        deleteSelectedKeyframe(c);
    else if (c.selectedSpanID())
        deleteSelectedSpan(c);
    else
        deleteSelected(c);
}

template <AlignEdge E>
void alignCommand(EditContext& c, const Info&)
{
    // E is fixed per row at compile time, so the six align rows share this one body.
    alignSelected(c, E);
}

// Play from the start when the playhead stands at the end.
void togglePlay(EditorWindow& w, const Info&)
{
    EditorState& s = w.state();
    if (s.isPlaying()) {
        s.setPlaying(false);
        return;
    }
    // Worked: with duration 5 and the playhead at 4.9996, 4.9996 ≥ 4.9995, so playback restarts
    // from 0; with the playhead anywhere earlier, it plays on from there.
    if (s.playhead() >= s.activeScene().duration - 0.0005)
        s.setPlayhead(0);
    s.setPlaying(true);
}

// Booleans in the shared Preferences, keyed by the Latin-1 names from prefkeys.
bool preference(const char* key)
{
    return Preferences::shared().boolValue(QString::fromLatin1(key));
}
void setPreference(const char* key, bool value)
{
    Preferences::shared().setValue(QString::fromLatin1(key), value);
}

// The panels are preferences shared by every window.
template <const char* const* Key>
void togglePanel(EditorWindow&, const Info&)
{
    // Key points at a prefkeys constant, so each panel row instantiates its own handler. The flip
    // only writes the shared preference and leaves the window passed in untouched.
    setPreference(*Key, !preference(*Key));
}

// All four panels hide, or all four show when all are hidden.
void toggleAllChrome(EditorWindow&, const Info&)
{
    // Worked: layers shown and the other three hidden gives allHidden false, so all four are set
    // false (hidden). Only when all four are already hidden does every one become true.
    const char* keys[] = {prefkeys::showLayers, prefkeys::showInspector, prefkeys::showTimeline,
                          prefkeys::showSceneStrip};
    bool allHidden = true;
    for (const char* k : keys)
        allHidden = allHidden && !preference(k);
    for (const char* k : keys)
        setPreference(k, allHidden);
}

// The assistant off: its settings open. On: the inspector flips to its tab (shown if hidden), or back.
void toggleAssistant(EditorWindow& w, const Info&)
{
    // With the assistant disabled, the Preferences… menu action is triggered to open its settings.
    // If that action is not found, nothing happens.
    if (!preference(prefkeys::assistantEnabled)) {
        if (QAction* prefs = AppMenus::shared().specialAction(MenuSpecial::preferences))
            prefs->trigger();
        return;
    }
    EditorState& s = w.state();
    const bool inspectorShown = preference(prefkeys::showInspector);
    // Pressed again while the assistant tab shows in a visible inspector, the inspector goes back
    // to properties. Otherwise the assistant tab is chosen, and a hidden inspector is shown
    // through its preference.
    if (s.inspectorTab() == InspectorTab::assistant && inspectorShown) {
        s.setInspectorTab(InspectorTab::properties);
        return;
    }
    s.setInspectorTab(InspectorTab::assistant);
    if (!inspectorShown)
        setPreference(prefkeys::showInspector, true);
}

void distributeSpansSheet(EditorWindow& w, const Info&)
{
    EditorState& s = w.state();
    // Fewer than two resolved spans leaves nothing to distribute, so no sheet opens.
    auto resolved = resolveSelectedSpans(s);
    if (resolved.size() < 2)
        return;
    // The typed gap stays in the editor for the next time, also when cancelled.
    auto& inputs = s.sheetInputs().spanSheets;
    // The sheet gets the saved inputs, the resolved spans, the scene duration and a preview
    // callback over those spans. Only an accepted sheet applies the parsed gap.
    DistributeSpansSheet sheet(
        inputs, resolved, s.activeScene().duration,
        [](double gap, const std::vector<ResolvedSpanRef>& r) { return previewDistributeSpans(gap, r); }, &w);
    // Window-modal, so while exec runs the sheet blocks only this editor window.
    sheet.setWindowModality(Qt::WindowModal);
    if (sheet.exec() == QDialog::Accepted)
        distributeSelectedSpans(s, sheet.parsedGap());
}

void staggerSpansSheet(EditorWindow& w, const Info&)
{
    EditorState& s = w.state();
    auto resolved = resolveSelectedSpans(s);
    if (resolved.size() < 2)
        return;
    auto& inputs = s.sheetInputs().spanSheets;
    StaggerSpansSheet sheet(
        inputs, resolved, s.activeScene().duration,
        [&s](double a, double c, StaggerOrder o, const std::vector<ResolvedSpanRef>& r) {
            return previewStaggerSpans(s, a, c, o, r);
        },
        &w);
    sheet.setWindowModality(Qt::WindowModal);
    if (sheet.exec() == QDialog::Accepted)
        staggerSelectedSpans(s, sheet.parsedAmount(), sheet.parsedCurve(), sheet.order());
}

void toggleTimelineZoom(EditorWindow& w, const Info&)
{
    // The floating panel's content is cast; content of another type makes this do nothing.
    if (auto* panel = qobject_cast<TimelinePanel*>(w.timelinePanel()->content()))
        panel->toggleZoom();
}

void rippleToast(EditorWindow& w, const Info& info)
{
    // Only a count of at least one shows a toast; a missing, zero or negative count shows nothing.
    if (auto count = cmd::readInteger(info); count && *count >= 1)
        w.showRippleToast(int(*count));
}

// ---- entries of a row -------------------------------------------------------------------------

QString fromView(std::string_view text)
{
    // Built from pointer and size, because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Makes rows that only shape the menu: separators, submenu starts with a title and symbol, and
// submenu ends.
MenuEntry structure(MenuEntry::Type type, const QString& title = {}, const QString& symbol = {})
{
    MenuEntry e;
    e.type = type;
    e.title = title;
    e.symbol = symbol;
    return e;
}

// "Insert Layer ▸": one entry per kind but paths and groups, the cursor as a submenu of its variants.
std::vector<MenuEntry> insertLayerEntries(const CommandRow& row)
{
    // Each kind entry posts the Insert Layer row's own name, carries its kind in userInfo and
    // points back at the same row; actionPosting tells them apart by that userInfo.
    std::vector<MenuEntry> out;
    auto add = [&](const QString& title, std::string_view symbol, QVariantMap info) {
        MenuEntry e;
        e.title = title;
        e.symbol = fromView(symbol);
        e.postName = row.qName();
        e.userInfo = std::move(info);
        e.row = &row;
        out.push_back(std::move(e));
    };
    out.push_back(structure(MenuEntry::Type::submenu, row.qTitle(), QString::fromLatin1(row.symbol)));
    // A null label marks where the Cursor submenu goes. Worked output: submenu Insert Layer,
    // Rectangle, Ellipse, Line, submenu Cursor with one entry per variant, its end, Text, Image…,
    // Video… and the rest, then the final end.
    const std::pair<const char*, LayerKind> kinds[] = {
        {"Rectangle", LayerKind::rectangle}, {"Ellipse", LayerKind::ellipse},
        {"Line", LayerKind::line},           {nullptr, LayerKind::cursor},
        {"Text", LayerKind::text},           {"Image\u2026", LayerKind::image},
        {"Video\u2026", LayerKind::video},   {"Zoom", LayerKind::zoom},
        {"Hot Spot", LayerKind::hotspot},    {"Gradient Field", LayerKind::gradientField},
    };
    for (const auto& [label, kind] : kinds) {
        if (label) {
            add(QString::fromUtf8(label), layerKindSymbol(kind), cmd::insertLayerInfo(kind));
            continue;
        }
        out.push_back(structure(MenuEntry::Type::submenu, QStringLiteral("Cursor"),
                                fromView(layerKindSymbol(LayerKind::cursor))));
        // Cursor variants come from the enum's traits table, each with its own label and icon and
        // the variant in its userInfo.
        for (const auto& entry : EnumTraits<CursorVariant>::entries)
            add(fromView(entry.label), entry.icon, cmd::insertLayerInfo(LayerKind::cursor, entry.value));
        out.push_back(structure(MenuEntry::Type::endSubmenu));
    }
    out.push_back(structure(MenuEntry::Type::endSubmenu));
    return out;
}

// ---- the table ------------------------------------------------------------------------------------

// One row per command, in menu order (File, Edit, View, Timeline, Arrange, Help), then the commands
// no menu shows. Routing is the key editor's unless a row says otherwise; a row without an enable
// rule is always enabled.
std::vector<CommandRow> makeTable()
{
    // clang-format off
    return {
        // ---- File ----
        {.place = {"File"}, .title = "New Document", .symbol = "doc.badge.plus", .shortcuts = {"Ctrl+N"},
         .special = S::newDocument},
        {.place = {"File"}, .title = "Open\u2026", .symbol = "folder", .shortcuts = {"Ctrl+O"}, .special = S::open},
        {.place = {"File"}, .title = "Open Recent", .special = S::openRecent},
        {.place = {"File", sep}, .title = "Close", .shortcuts = {"Ctrl+W"}, .special = S::close},
        {.place = {"File"}, .title = "Save", .shortcuts = {"Ctrl+S"}, .special = S::save},
        {.place = {"File"}, .title = "Save As\u2026", .shortcuts = {"Ctrl+Shift+S"}, .special = S::saveAs},
        {.place = {"File"}, .title = "Revert", .enabled = canRevert, .special = S::revert},
        {.place = {"File", sep}, .title = "Export MP4...", .symbol = "square.and.arrow.up", .shortcuts = {"Ctrl+E"},
         .enabled = canExport, .special = S::exportMP4},
        {.place = {"File", sep}, .title = "Quit", .shortcuts = {"Ctrl+Q"}, .special = S::quit},

        // ---- Edit ----
        {.place = {"Edit"}, .title = "Undo", .shortcuts = {"Ctrl+Z"}, .special = S::undo},
        {.place = {"Edit"}, .title = "Redo", .shortcuts = {"Ctrl+Shift+Z"}, .special = S::redo},
        // Cut, Copy, Paste and Select All go to a focused text field first.
        {.name = cmd::cut, .place = {"Edit", sep}, .title = "Cut", .symbol = "scissors", .shortcuts = {"Ctrl+X"},
         .special = S::cut, .onEdit = [](EditContext& c, const Info&) { cutSelection(c); }},
        {.name = cmd::copy, .place = {"Edit"}, .title = "Copy", .symbol = "doc.on.doc", .shortcuts = {"Ctrl+C"},
         .special = S::copy, .onEdit = [](EditContext& c, const Info&) { copySelection(c); }},
        {.name = cmd::paste, .place = {"Edit"}, .title = "Paste", .symbol = "doc.on.clipboard", .shortcuts = {"Ctrl+V"},
         .special = S::paste, .onEdit = [](EditContext& c, const Info&) { pasteSelection(c); }},
        {.name = cmd::selectAll, .place = {"Edit"}, .title = "Select All", .symbol = "checkmark.circle",
         .shortcuts = {"Ctrl+A"}, .special = S::selectAll,
         .onEdit = [](EditContext& c, const Info&) { selectAllLayers(c); }},
        {.name = cmd::duplicate, .place = {"Edit", sep}, .title = "Duplicate", .symbol = "plus.square.on.square",
         .shortcuts = {"Ctrl+D"}, .onEdit = [](EditContext& c, const Info&) { duplicateSelected(c, true); }},
        {.name = cmd::deleteSelection, .place = {"Edit"}, .title = "Delete Selection", .symbol = "trash",
         .shortcuts = {"Backspace", "Del"}, .onEdit = deleteCommand},
        {.name = cmd::copyProperties, .place = {"Edit", sep}, .title = "Copy Properties", .symbol = "paintbrush",
         .enabled = oneLayer, .onEdit = [](EditContext& c, const Info&) { copyProperties(c); }},
        {.name = cmd::pasteProperties, .place = {"Edit"}, .title = "Paste Properties", .symbol = "paintbrush.fill",
         .enabled = canPasteProperties, .onEdit = [](EditContext& c, const Info&) { pasteProperties(c, false); }},
        {.name = cmd::pastePropertiesPositioned, .place = {"Edit"}, .title = "Paste Properties + Position & Size",
         .symbol = "paintbrush.pointed.fill", .enabled = canPasteProperties,
         .onEdit = [](EditContext& c, const Info&) { pasteProperties(c, true); }},
        // The layer panel renames and replaces media (it owns the name field and the file chooser).
        {.name = cmd::renameLayer, .place = {"Edit", sep}, .title = "Rename Layer", .symbol = "pencil",
         .enabled = oneLayer},
        {.name = cmd::resetLayerName, .place = {"Edit"}, .title = "Reset Layer Name", .symbol = "arrow.uturn.backward",
         .enabled = canResetName},
        {.name = cmd::replaceImage, .place = {"Edit", sep}, .title = "Replace Image\u2026", .symbol = "photo",
         .enabled = primaryIs<LayerKind::image>},
        {.name = cmd::replaceVideo, .place = {"Edit"}, .title = "Replace Video\u2026", .symbol = "film",
         .enabled = primaryIs<LayerKind::video>},
        {.name = cmd::insertLayerOfKind, .place = {"Edit", sep}, .title = "Insert Layer", .symbol = "plus",
         .onEdit = [](EditContext& c, const Info& info) { handleInsertLayerOfKind(c, info); },
         .entries = insertLayerEntries},
        {.name = cmd::mixAndMatch, .place = {"Edit", sep}, .title = "Mix & Match\u2026", .symbol = "shuffle",
         .shortcuts = {"Ctrl+Alt+M"}, .enabled = twoLayers,
         .onWindow = [](EditorWindow& w, const Info&) { presentMixMatchSheet(w.state(), &w); }},
        {.name = cmd::replaceFont, .place = {"Edit"}, .title = "Replace Font\u2026", .symbol = "textformat",
         .onWindow = [](EditorWindow& w, const Info&) { presentReplaceFontSheet(w.state(), &w); }},
        {.place = {"Edit", sep}, .title = "Preferences\u2026", .symbol = "gearshape", .shortcuts = {"Ctrl+,"},
         .special = S::preferences},

        // ---- View ----
        // Canvas zoom follows the key editor, else the primary one.
        {.name = cmd::zoomIn, .routing = R::keyOrPrimary, .place = {"View"}, .title = "Zoom In",
         .symbol = "plus.magnifyingglass", .shortcuts = {"Ctrl+=", "Ctrl++"},
         .onWindow = [](EditorWindow& w, const Info&) { w.sceneCanvas()->zoomIn(); }},
        {.name = cmd::zoomOut, .routing = R::keyOrPrimary, .place = {"View"}, .title = "Zoom Out",
         .symbol = "minus.magnifyingglass", .shortcuts = {"Ctrl+-"},
         .onWindow = [](EditorWindow& w, const Info&) { w.sceneCanvas()->zoomOut(); }},
        {.name = cmd::zoomReset, .routing = R::keyOrPrimary, .place = {"View"}, .title = "Reset Zoom",
         .symbol = "1.magnifyingglass", .shortcuts = {"Ctrl+0"},
         .onWindow = [](EditorWindow& w, const Info&) { w.sceneCanvas()->fitSelection(true); }},
        {.name = cmd::fitSelection, .routing = R::keyOrPrimary, .place = {"View"}, .title = "Fit Selection",
         .symbol = "rectangle.dashed", .shortcuts = {"Ctrl+2"},
         .onWindow = [](EditorWindow& w, const Info&) { w.sceneCanvas()->fitSelection(false); }},
        {.name = cmd::toggleLayers, .place = {"View", sep}, .title = "Toggle Layer Panel", .symbol = "sidebar.left",
         .shortcuts = {"Ctrl+Alt+L", "Ctrl+Shift+L"},
         .toolTip = "Ctrl+Alt+L locks the screen on several desktops; Ctrl+Shift+L also works.",
         .onWindow = togglePanel<&prefkeys::showLayers>},
        {.name = cmd::toggleInspector, .place = {"View"}, .title = "Toggle Inspector", .symbol = "sidebar.right",
         .shortcuts = {"Ctrl+Alt+I"}, .onWindow = togglePanel<&prefkeys::showInspector>},
        {.name = cmd::toggleTimeline, .place = {"View"}, .title = "Toggle Timeline",
         .symbol = "rectangle.bottomthird.inset.filled", .shortcuts = {"Ctrl+Alt+T", "Ctrl+Shift+T"},
         .toolTip = "Ctrl+Alt+T opens a terminal on some desktops; Ctrl+Shift+T also works.",
         .onWindow = togglePanel<&prefkeys::showTimeline>},
        {.name = cmd::toggleSceneStrip, .place = {"View"}, .title = "Toggle Scene Strip", .symbol = "rectangle.stack",
         .shortcuts = {"Ctrl+Alt+S"}, .onWindow = togglePanel<&prefkeys::showSceneStrip>},
        // Every open editor follows it.
        {.name = cmd::toggleAssistant, .routing = R::plain, .place = {"View"}, .title = "Toggle Assistant",
         .symbol = "sparkles", .shortcuts = {"Ctrl+Alt+A"}, .onWindow = toggleAssistant},
        {.name = cmd::toggleAllChrome, .place = {"View"}, .title = "Toggle UI", .symbol = "rectangle.dashed",
         .shortcuts = {"Ctrl+."}, .onWindow = toggleAllChrome},
        {.place = {"View", sep}, .title = "Hide Off-Canvas Content", .shortcuts = {"Ctrl+Shift+H"},
         .checkedPreference = prefkeys::hideOffCanvas},
        {.name = cmd::hideToggle, .place = {"View", sep}, .title = "Hide", .symbol = "eye.slash", .enabled = someLayer,
         .look = hideLook, .onEdit = [](EditContext& c, const Info&) { toggleHideForSelection(c); }},
        {.name = cmd::lockToggle, .place = {"View"}, .title = "Lock", .symbol = "lock", .enabled = someLayer,
         .look = lockLook, .onEdit = [](EditContext& c, const Info&) { toggleLockForSelection(c); }},

        // ---- Timeline ----
        {.place = {"Timeline"}, .title = "Quick Render\u2026", .symbol = "play.rectangle", .shortcuts = {"Ctrl+Alt+R"},
         .enabled = canQuickRender, .special = S::quickRender},
        {.place = {"Timeline"}, .title = "Quick Render From Playhead\u2026", .symbol = "play.rectangle.fill",
         .shortcuts = {"Ctrl+Alt+Shift+R"},
         .toolTip = "GNOME may take Ctrl+Alt+Shift+R for screen recording; choose the entry from the menu then.",
         .enabled = canQuickRenderFromPlayhead, .special = S::quickRenderFromPlayhead},
        {.name = cmd::togglePlay, .place = {"Timeline", sep}, .title = "Play / Pause", .symbol = "playpause",
         .shortcuts = {"Space"}, .onWindow = togglePlay},
        {.name = cmd::rewind, .place = {"Timeline"}, .title = "Rewind", .symbol = "backward.end", .shortcuts = {"Esc"},
         .onWindow = [](EditorWindow& w, const Info&) { w.state().setPlayhead(0); w.state().setPlaying(false); }},
        {.name = cmd::stepBack, .place = {"Timeline", sep}, .title = "Step Back One Frame",
         .symbol = "arrowtriangle.backward", .shortcuts = {"Ctrl+Left"},
         .onWindow = [](EditorWindow& w, const Info&) { w.state().stepFrame(-1); }},
        {.name = cmd::stepForward, .place = {"Timeline"}, .title = "Step Forward One Frame",
         .symbol = "arrowtriangle.forward", .shortcuts = {"Ctrl+Right"},
         .onWindow = [](EditorWindow& w, const Info&) { w.state().stepFrame(1); }},
        {.name = cmd::addKeyframe, .place = {"Timeline", sep}, .title = "Add Keyframe at Playhead", .symbol = "diamond",
         .shortcuts = {"Ctrl+K"}, .onEdit = [](EditContext& c, const Info&) { addKeyframesAtPlayhead(c); }},
        {.name = cmd::resetTimeline, .place = {"Timeline", sep}, .title = "Reset Timeline",
         .symbol = "clock.arrow.circlepath", .enabled = someLayer,
         .onEdit = [](EditContext& c, const Info&) { resetTimelineForSelection(c); }},
        {.name = cmd::spanIn, .place = {"Timeline", sep}, .title = "Set Span In to Playhead",
         .symbol = "arrow.right.to.line", .shortcuts = {"I"},
         .onEdit = [](EditContext& c, const Info&) { applySpanInOut(c, true); }},
        {.name = cmd::spanOut, .place = {"Timeline"}, .title = "Set Span Out to Playhead",
         .symbol = "arrow.left.to.line", .shortcuts = {"O"},
         .onEdit = [](EditContext& c, const Info&) { applySpanInOut(c, false); }},
        {.name = cmd::moveToPlayhead, .place = {"Timeline"}, .title = "Move to Playhead", .symbol = "scope",
         .shortcuts = {"M"}, .enabled = oneItem,
         .onEdit = [](EditContext& c, const Info&) { moveSelectionToPlayhead(c); }},
        {.name = cmd::showMoveModal, .place = {"Timeline"}, .title = "Move\u2026", .symbol = "arrow.left.and.right",
         .shortcuts = {"Ctrl+Shift+M"}, .enabled = oneItem,
         .onWindow = [](EditorWindow& w, const Info&) { presentMoveSheet(w.state(), &w); }},
        {.name = cmd::showDilateModal, .place = {"Timeline"}, .title = "Dilate\u2026",
         .symbol = "arrow.left.and.right.square", .shortcuts = {"Ctrl+Shift+D"}, .enabled = twoItems,
         .onWindow = [](EditorWindow& w, const Info&) { presentDilateSheet(w.state(), &w); }},
        {.name = cmd::showRetime, .place = {"Timeline"}, .title = "Retime\u2026", .symbol = "clock.arrow.2.circlepath",
         .shortcuts = {"Ctrl+Shift+R"},
         .onWindow = [](EditorWindow& w, const Info&) { presentRetimeSheet(w.state(), &w); }},
        {.name = cmd::distributeSpans, .place = {"Timeline", sep}, .title = "Distribute Spans\u2026",
         .symbol = "distribute.horizontal.fill", .enabled = twoSpans, .onWindow = distributeSpansSheet},
        {.name = cmd::staggerSpans, .place = {"Timeline"}, .title = "Stagger Spans\u2026",
         .symbol = "rectangle.stack.badge.plus", .enabled = twoSpans, .onWindow = staggerSpansSheet},
        {.name = cmd::toggleTimelineZoom, .routing = R::keyOrPrimary, .place = {"Timeline", sep},
         .title = "Toggle Timeline Zoom", .symbol = "rectangle.expand.vertical", .shortcuts = {"Z"},
         .onWindow = toggleTimelineZoom},

        // ---- Arrange ----
        {.name = cmd::group, .place = {"Arrange"}, .title = "Group Selection", .symbol = "rectangle.3.group",
         .shortcuts = {"Ctrl+G"}, .enabled = canGroup,
         .onEdit = [](EditContext& c, const Info&) { groupSelection(c); }},
        {.name = cmd::ungroup, .place = {"Arrange"}, .title = "Ungroup", .symbol = "rectangle.split.3x3",
         .shortcuts = {"Ctrl+Shift+G"}, .enabled = canUngroup,
         .onEdit = [](EditContext& c, const Info&) { ungroupSelection(c); }},
        // One spelling each: the desktop's key map offers Ctrl+Shift+] both as itself and as Ctrl+}, so
        // a second spelling on the same entry would make the key ambiguous and do nothing.
        {.name = cmd::bringToFront, .place = {"Arrange", sep}, .title = "Bring to Front",
         .symbol = "square.3.stack.3d.top.filled", .shortcuts = {"Ctrl+Shift+]"},
         .enabled = canStack<&ZOrderAvailability::bringToFront>,
         .onEdit = [](EditContext& c, const Info&) { bringToFront(c); }},
        {.name = cmd::bringForward, .place = {"Arrange"}, .title = "Bring Forward",
         .symbol = "square.2.stack.3d.top.filled", .shortcuts = {"Ctrl+]"},
         .enabled = canStack<&ZOrderAvailability::bringForward>,
         .onEdit = [](EditContext& c, const Info&) { bringForward(c); }},
        {.name = cmd::sendBackward, .place = {"Arrange"}, .title = "Send Backward",
         .symbol = "square.2.stack.3d.bottom.filled", .shortcuts = {"Ctrl+["},
         .enabled = canStack<&ZOrderAvailability::sendBackward>,
         .onEdit = [](EditContext& c, const Info&) { sendBackward(c); }},
        {.name = cmd::sendToBack, .place = {"Arrange"}, .title = "Send to Back",
         .symbol = "square.3.stack.3d.bottom.filled", .shortcuts = {"Ctrl+Shift+["},
         .enabled = canStack<&ZOrderAvailability::sendToBack>,
         .onEdit = [](EditContext& c, const Info&) { sendToBack(c); }},
        {.name = cmd::alignLeft, .place = {"Arrange", sep}, .title = "Align Left",
         .symbol = "align.horizontal.left.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::left>},
        {.name = cmd::alignHCenter, .place = {"Arrange"}, .title = "Align Horizontal Centers",
         .symbol = "align.horizontal.center.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::hCenter>},
        {.name = cmd::alignRight, .place = {"Arrange"}, .title = "Align Right",
         .symbol = "align.horizontal.right.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::right>},
        {.name = cmd::alignTop, .place = {"Arrange", sep}, .title = "Align Top",
         .symbol = "align.vertical.top.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::top>},
        {.name = cmd::alignVCenter, .place = {"Arrange"}, .title = "Align Vertical Centers",
         .symbol = "align.vertical.center.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::vCenter>},
        {.name = cmd::alignBottom, .place = {"Arrange"}, .title = "Align Bottom",
         .symbol = "align.vertical.bottom.fill", .look = alignLook, .onEdit = alignCommand<AlignEdge::bottom>},
        {.name = cmd::distributeH, .place = {"Arrange", sep}, .title = "Distribute Horizontally",
         .symbol = "distribute.horizontal.fill",
         .onEdit = [](EditContext& c, const Info&) { distributeSelected(c, true); }},
        {.name = cmd::distributeV, .place = {"Arrange"}, .title = "Distribute Vertically",
         .symbol = "distribute.vertical.fill",
         .onEdit = [](EditContext& c, const Info&) { distributeSelected(c, false); }},

        // ---- Help ----
        {.place = {"Help"}, .title = "Welcome to Kinetrope", .symbol = "sparkles", .special = S::showWelcome},
        {.place = {"Help", sep}, .title = "Kinetrope Help", .symbol = "questionmark.circle", .special = S::help},
        {.place = {"Help", sep}, .title = "Check for Updates\u2026", .symbol = "arrow.down.circle",
         .special = S::checkForUpdates},
        {.place = {"Help"}, .title = "About Kinetrope", .special = S::about},

        // ---- no menu ----
        // Only the key editor cycles the ripple mode: with two windows open each one stepped it once.
        {.name = cmd::cycleRipple, .title = "Cycle Ripple Mode",
         .onEdit = [](EditContext& c, const Info&) { cycleRippleSettings(c); }},
        {.name = cmd::rippleApplied, .routing = R::keyOrPrimary, .title = "Ripple Applied", .onWindow = rippleToast},
        {.name = cmd::showCropEditor, .title = "Crop",
         .onWindow = [](EditorWindow& w, const Info& info) { presentCropEditor(w.state(), info, &w); }},
        // Carried out where they are posted from, or by the views that follow them.
        {.name = cmd::drillIntoGroup, .title = "Drill Into Group"},
        {.name = cmd::arrowStepUp, .title = "Step Up"},
        {.name = cmd::arrowStepDown, .title = "Step Down"},
        {.name = cmd::sceneCreated, .routing = R::plain, .title = "Scene Created"},
        {.name = cmd::editorWindowClosing, .routing = R::plain, .title = "Editor Window Closing"},
    };
    // clang-format on
}

} // namespace

// Turns the row's Latin-1 shortcut strings into key sequences in table order, so "Backspace" and
// "Del" both bind Delete Selection.
QList<QKeySequence> CommandRow::keySequences() const
{
    QList<QKeySequence> keys;
    for (const char* k : shortcuts)
        keys.append(QKeySequence(QString::fromLatin1(k)));
    return keys;
}

const std::vector<CommandRow>& commandTable()
{
    // Built on the first call and kept for the process, so pointers to rows stay valid.
    // AppMenus::action(row) and the entries' row pointers depend on those addresses.
    static const std::vector<CommandRow> table = makeTable();
    return table;
}

const CommandRow* findCommand(const QString& name)
{
    // Linear search in which the first row with that name wins. Nameless rows, such as the shell
    // specials, never match.
    for (const CommandRow& row : commandTable())
        if (row.name && name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

const CommandRow* findCommand(const char* name)
{
    return findCommand(QString::fromLatin1(name));
}

const CommandRow* findCommand(MenuSpecial special)
{
    // Only nameless rows match. Worked: S::save finds the Save row, but S::cut returns nullptr
    // because the Cut row also has a name.
    for (const CommandRow& row : commandTable())
        if (row.special == special && !row.name)
            return &row;
    return nullptr;
}

MenuItemView viewOf(const CommandRow& row, const MenuState& state)
{
    // Without a look rule, the row's own title and symbol are shown.
    MenuItemView v = row.look ? row.look(row, state) : MenuItemView{row.title, true, row.symbol};
    // The enable rule overrides any enabled value a look rule returned; a row without one is
    // enabled.
    v.enabled = row.enabled ? row.enabled(state) : true;
    return v;
}

void runCommand(const CommandRow& row, EditorWindow& window, const QVariantMap& userInfo)
{
    // onEdit goes before onWindow. A row with neither, such as Drill Into Group, does nothing
    // here.
    if (row.onEdit)
        row.onEdit(window.state(), userInfo);
    else if (row.onWindow)
        row.onWindow(window, userInfo);
}

QString rippleToastMessage(const QVariantMap& userInfo)
{
    // Same rule as rippleToast: a missing count or one below 1 gives an empty message. Worked: 1
    // gives "Ripple moved 1 other item", 3 gives "Ripple moved 3 other items".
    const auto count = cmd::readInteger(userInfo);
    if (!count || *count < 1)
        return {};
    return QStringLiteral("Ripple moved %1 other %2").arg(*count).arg(*count == 1 ? "item" : "items");
}

} // namespace knt
