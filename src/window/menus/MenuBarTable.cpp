/*
 * Lays out the whole menu bar by hand as one flat list of entries, built once and cached. A
 * Builder appends entries under whichever menu name it currently holds, so each menu's entries
 * must be added while b.menu names it, and menus appear in the order they are started. Submenus
 * are bracketed by a submenu entry and an endSubmenu entry, which a reader of the list pairs up.
 * Entries given a MenuItemId take their first title and symbol from that item's view in an empty
 * MenuState, while special entries carry no post name.
 */
#include "window/menus/MenuBarTable.h"

#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "widgets/SymbolIcons.h"

namespace knt {

namespace {

using T = MenuEntry::Type;

// Copies `menu` into each new entry, so assigning it switches which menu the following entries
// belong to.
struct Builder {
    std::vector<MenuEntry> entries;
    QString menu;

    // Returns a reference into the vector so the caller can set special, toolTip or userInfo on
    // the entry just added. The reference holds only until the next push_back may reallocate.
    MenuEntry& add(const QString& title, const QString& symbol, QList<QKeySequence> keys, const char* post)
    {
        MenuEntry e;
        e.menu = menu;
        e.title = title;
        e.symbol = symbol;
        e.shortcuts = std::move(keys);
        // A null post leaves postName empty, the form used for entries handled through their
        // special kind.
        if (post)
            e.postName = QString::fromLatin1(post);
        entries.push_back(e);
        return entries.back();
    }
    MenuEntry& item(MenuItemId id, QList<QKeySequence> keys, const char* post)
    {
        // The title and symbol are those evaluate gives for an empty MenuState, the absent-state
        // look. The id is stored on the entry.
        const MenuItemView v = evaluate(id, MenuState{});
        MenuEntry& e = add(QString::fromStdString(v.title), QString::fromStdString(v.symbol), std::move(keys), post);
        e.item = id;
        return e;
    }
    MenuEntry& special(const QString& title, const QString& symbol, QList<QKeySequence> keys, MenuSpecial s)
    {
        // A special entry posts nothing; only its MenuSpecial kind marks it.
        MenuEntry& e = add(title, symbol, std::move(keys), nullptr);
        e.special = s;
        return e;
    }
    void separator()
    {
        MenuEntry e;
        e.menu = menu;
        e.type = T::separator;
        entries.push_back(e);
    }
    void submenu(const QString& title, const QString& symbol)
    {
        MenuEntry e;
        e.menu = menu;
        e.type = T::submenu;
        e.title = title;
        e.symbol = symbol;
        entries.push_back(e);
    }
    void endSubmenu()
    {
        MenuEntry e;
        e.menu = menu;
        e.type = T::endSubmenu;
        entries.push_back(e);
    }
};

// Builds a shortcut from its text form, for example "Ctrl+Shift+S".
QKeySequence k(const char* s)
{
    return QKeySequence(QString::fromLatin1(s));
}

std::vector<MenuEntry> makeTable()
{
    // The single ellipsis character, appended to titles such as Open, Save As and Preferences.
    const QString ellipsis = QStringLiteral("\u2026");
    Builder b;

    b.menu = QStringLiteral("File");
    // New Document goes through add so it gets a symbol, then is marked special, with a null post
    // like the other special entries.
    b.add(QStringLiteral("New Document"), QStringLiteral("doc.badge.plus"), {k("Ctrl+N")}, nullptr).special =
        MenuSpecial::newDocument;
    b.special(QStringLiteral("Open") + ellipsis, QStringLiteral("folder"), {k("Ctrl+O")}, MenuSpecial::open);
    b.special(QStringLiteral("Open Recent"), QString(), {}, MenuSpecial::openRecent);
    b.separator();
    b.special(QStringLiteral("Close"), QString(), {k("Ctrl+W")}, MenuSpecial::close);
    b.special(QStringLiteral("Save"), QString(), {k("Ctrl+S")}, MenuSpecial::save);
    b.special(QStringLiteral("Save As") + ellipsis, QString(), {k("Ctrl+Shift+S")}, MenuSpecial::saveAs);
    b.special(QStringLiteral("Revert"), QString(), {}, MenuSpecial::revert);
    b.separator();
    // Export's title and symbol come from its item view. Its post is null, and its special kind
    // marks it.
    b.item(MenuItemId::exportMP4, {k("Ctrl+E")}, nullptr).special = MenuSpecial::exportMP4;
    b.separator();
    b.special(QStringLiteral("Quit"), QString(), {k("Ctrl+Q")}, MenuSpecial::quit);

    b.menu = QStringLiteral("Edit");
    // Ctrl+Z here is the key decideKey swallows while a numeric field's gate is open.
    b.special(QStringLiteral("Undo"), QString(), {k("Ctrl+Z")}, MenuSpecial::undo);
    b.special(QStringLiteral("Redo"), QString(), {k("Ctrl+Shift+Z")}, MenuSpecial::redo);
    b.separator();
    // Cut, Copy, Paste and Select All both post a command and carry a special kind.
    b.add(QStringLiteral("Cut"), QStringLiteral("scissors"), {k("Ctrl+X")}, cmd::cut).special = MenuSpecial::cut;
    b.add(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), {k("Ctrl+C")}, cmd::copy).special = MenuSpecial::copy;
    b.add(QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), {k("Ctrl+V")}, cmd::paste).special =
        MenuSpecial::paste;
    b.add(QStringLiteral("Select All"), QStringLiteral("checkmark.circle"), {k("Ctrl+A")}, cmd::selectAll).special =
        MenuSpecial::selectAll;
    b.separator();
    b.add(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"), {k("Ctrl+D")}, cmd::duplicate);
    // Delete Selection answers to two bare keys, Backspace and Delete.
    b.add(QStringLiteral("Delete Selection"), QStringLiteral("trash"),
          {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}, cmd::deleteSelection);
    b.separator();
    b.item(MenuItemId::copyProperties, {}, cmd::copyProperties);
    b.item(MenuItemId::pasteProperties, {}, cmd::pasteProperties);
    b.item(MenuItemId::pastePropertiesPositioned, {}, cmd::pastePropertiesPositioned);
    b.separator();
    b.item(MenuItemId::renameLayer, {}, cmd::renameLayer);
    b.item(MenuItemId::resetLayerName, {}, cmd::resetLayerName);
    b.separator();
    b.item(MenuItemId::replaceImage, {}, cmd::replaceImage);
    b.item(MenuItemId::replaceVideo, {}, cmd::replaceVideo);
    b.separator();
    // Every kind in this submenu posts the same insertLayerOfKind command; the kind travels in
    // userInfo.
    b.submenu(QStringLiteral("Insert Layer"), QStringLiteral("plus"));
    // A null label marks where the Cursor submenu sits among the kinds, so this array's order is
    // the menu's order.
    const std::pair<const char*, LayerKind> kinds[] = {
        {"Rectangle", LayerKind::rectangle}, {"Ellipse", LayerKind::ellipse},
        {"Line", LayerKind::line},           {nullptr, LayerKind::cursor},
        {"Text", LayerKind::text},           {"Image\u2026", LayerKind::image},
        {"Video\u2026", LayerKind::video},   {"Zoom", LayerKind::zoom},
        {"Hot Spot", LayerKind::hotspot},    {"Gradient Field", LayerKind::gradientField},
    };
    for (const auto& [label, kind] : kinds) {
        if (!label) {
            const std::string_view cursor = layerKindSymbol(LayerKind::cursor);
            b.submenu(QStringLiteral("Cursor"), QString::fromUtf8(cursor.data(), qsizetype(cursor.size())));
            // Adds one entry per cursor variant in EnumTraits order, each carrying both the cursor
            // kind and the variant in userInfo.
            for (const auto& entry : EnumTraits<CursorVariant>::entries) {
                MenuEntry& e = b.add(QString::fromUtf8(entry.label.data(), qsizetype(entry.label.size())),
                                     QString::fromUtf8(entry.icon.data(), qsizetype(entry.icon.size())), {},
                                     cmd::insertLayerOfKind);
                e.userInfo = cmd::insertLayerInfo(LayerKind::cursor, entry.value);
            }
            // Closes the nested Cursor submenu; the outer Insert Layer submenu is closed after the
            // loop.
            b.endSubmenu();
            continue;
        }
        const std::string_view symbol = layerKindSymbol(kind);
        MenuEntry& e = b.add(QString::fromUtf8(label), QString::fromUtf8(symbol.data(), qsizetype(symbol.size())), {},
                             cmd::insertLayerOfKind);
        e.userInfo = cmd::insertLayerInfo(kind);
    }
    b.endSubmenu();
    b.separator();
    b.item(MenuItemId::mixMatch, {k("Ctrl+Alt+M")}, cmd::mixAndMatch);
    b.item(MenuItemId::replaceFont, {}, cmd::replaceFont);
    b.separator();
    b.special(QStringLiteral("Preferences") + ellipsis, QStringLiteral("gearshape"), {k("Ctrl+,")},
              MenuSpecial::preferences);

    b.menu = QStringLiteral("View");
    b.add(QStringLiteral("Zoom In"), QStringLiteral("plus.magnifyingglass"), {k("Ctrl+="), k("Ctrl++")}, cmd::zoomIn);
    b.add(QStringLiteral("Zoom Out"), QStringLiteral("minus.magnifyingglass"), {k("Ctrl+-")}, cmd::zoomOut);
    b.add(QStringLiteral("Reset Zoom"), QStringLiteral("1.magnifyingglass"), {k("Ctrl+0")}, cmd::zoomReset);
    b.add(QStringLiteral("Fit Selection"), QStringLiteral("rectangle.dashed"), {k("Ctrl+2")}, cmd::fitSelection);
    b.separator();
    // The returned reference lets the tool tip be set on the new entry in the same statement.
    b.add(QStringLiteral("Toggle Layer Panel"), QStringLiteral("sidebar.left"), {k("Ctrl+Alt+L"), k("Ctrl+Shift+L")},
          cmd::toggleLayers)
        .toolTip = QStringLiteral("Ctrl+Alt+L locks the screen on several desktops; Ctrl+Shift+L also works.");
    b.add(QStringLiteral("Toggle Inspector"), QStringLiteral("sidebar.right"), {k("Ctrl+Alt+I")}, cmd::toggleInspector);
    b.add(QStringLiteral("Toggle Timeline"), QStringLiteral("rectangle.bottomthird.inset.filled"),
          {k("Ctrl+Alt+T"), k("Ctrl+Shift+T")}, cmd::toggleTimeline)
        .toolTip = QStringLiteral("Ctrl+Alt+T opens a terminal on some desktops; Ctrl+Shift+T also works.");
    b.add(QStringLiteral("Toggle Scene Strip"), QStringLiteral("rectangle.stack"), {k("Ctrl+Alt+S")},
          cmd::toggleSceneStrip);
    b.add(QStringLiteral("Toggle Assistant"), QStringLiteral("sparkles"), {k("Ctrl+Alt+A")}, cmd::toggleAssistant);
    b.add(QStringLiteral("Toggle UI"), QStringLiteral("rectangle.dashed"), {k("Ctrl+.")}, cmd::toggleAllChrome);
    b.separator();
    b.special(QStringLiteral("Hide Off-Canvas Content"), QString(), {k("Ctrl+Shift+H")}, MenuSpecial::hideOffCanvas);
    b.separator();
    b.item(MenuItemId::hideToggle, {}, cmd::hideToggle);
    b.item(MenuItemId::lockToggle, {}, cmd::lockToggle);

    b.menu = QStringLiteral("Timeline");
    // Both Quick Render entries post nothing and are marked only by their special kind.
    b.item(MenuItemId::quickRender, {k("Ctrl+Alt+R")}, nullptr).special = MenuSpecial::quickRender;
    b.item(MenuItemId::quickRenderFromPlayhead, {k("Ctrl+Alt+Shift+R")}, nullptr).special =
        MenuSpecial::quickRenderFromPlayhead;
    // entries.back() is the entry item just added, Quick Render from Playhead.
    b.entries.back().toolTip =
        QStringLiteral("GNOME may take Ctrl+Alt+Shift+R for screen recording; choose the entry from the menu then.");
    b.separator();
    // Space and Escape are bare keys. focusKeepsKey leaves Escape with a focused text widget, so
    // there it cancels an edit instead of rewinding.
    b.add(QStringLiteral("Play / Pause"), QStringLiteral("playpause"), {QKeySequence(Qt::Key_Space)}, cmd::togglePlay);
    b.add(QStringLiteral("Rewind"), QStringLiteral("backward.end"), {QKeySequence(Qt::Key_Escape)}, cmd::rewind);
    b.separator();
    // These match the Ctrl+Left/Right frame steps that decideKey posts itself when a layer is
    // selected.
    b.add(QStringLiteral("Step Back One Frame"), QStringLiteral("arrowtriangle.backward"), {k("Ctrl+Left")},
          cmd::stepBack);
    b.add(QStringLiteral("Step Forward One Frame"), QStringLiteral("arrowtriangle.forward"), {k("Ctrl+Right")},
          cmd::stepForward);
    b.separator();
    b.add(QStringLiteral("Add Keyframe at Playhead"), QStringLiteral("diamond"), {k("Ctrl+K")}, cmd::addKeyframe);
    b.separator();
    b.item(MenuItemId::resetTimeline, {}, cmd::resetTimeline);
    b.separator();
    // I, O, M and Z are bare-letter shortcuts. R and L are not in this table; decideKey handles
    // them.
    b.add(QStringLiteral("Set Span In to Playhead"), QStringLiteral("arrow.right.to.line"), {k("I")}, cmd::spanIn);
    b.add(QStringLiteral("Set Span Out to Playhead"), QStringLiteral("arrow.left.to.line"), {k("O")}, cmd::spanOut);
    b.item(MenuItemId::moveToPlayhead, {k("M")}, cmd::moveToPlayhead);
    b.item(MenuItemId::moveItems, {k("Ctrl+Shift+M")}, cmd::showMoveModal);
    b.item(MenuItemId::dilateItems, {k("Ctrl+Shift+D")}, cmd::showDilateModal);
    b.add(QStringLiteral("Retime") + ellipsis, QStringLiteral("clock.arrow.2.circlepath"), {k("Ctrl+Shift+R")},
          cmd::showRetime);
    b.separator();
    b.item(MenuItemId::distributeSpans, {}, cmd::distributeSpans);
    b.item(MenuItemId::staggerSpans, {}, cmd::staggerSpans);
    b.separator();
    b.add(QStringLiteral("Toggle Timeline Zoom"), QStringLiteral("rectangle.expand.vertical"), {k("Z")},
          cmd::toggleTimelineZoom);

    b.menu = QStringLiteral("Arrange");
    b.item(MenuItemId::group, {k("Ctrl+G")}, cmd::group);
    b.item(MenuItemId::ungroup, {k("Ctrl+Shift+G")}, cmd::ungroup);
    b.separator();
    // One spelling each: the desktop's key map offers Ctrl+Shift+] both as itself and as Ctrl+}, so
    // a second spelling on the same entry would make the key ambiguous and do nothing.
    b.item(MenuItemId::bringToFront, {k("Ctrl+Shift+]")}, cmd::bringToFront);
    b.item(MenuItemId::bringForward, {k("Ctrl+]")}, cmd::bringForward);
    b.item(MenuItemId::sendBackward, {k("Ctrl+[")}, cmd::sendBackward);
    b.item(MenuItemId::sendToBack, {k("Ctrl+Shift+[")}, cmd::sendToBack);
    b.separator();
    // The align entries have no shortcuts; each is an item whose look comes from its view.
    b.item(MenuItemId::alignLeft, {}, cmd::alignLeft);
    b.item(MenuItemId::alignHCenter, {}, cmd::alignHCenter);
    b.item(MenuItemId::alignRight, {}, cmd::alignRight);
    b.separator();
    b.item(MenuItemId::alignTop, {}, cmd::alignTop);
    b.item(MenuItemId::alignVCenter, {}, cmd::alignVCenter);
    b.item(MenuItemId::alignBottom, {}, cmd::alignBottom);
    b.separator();
    b.add(QStringLiteral("Distribute Horizontally"), QStringLiteral("distribute.horizontal.fill"), {},
          cmd::distributeH);
    b.add(QStringLiteral("Distribute Vertically"), QStringLiteral("distribute.vertical.fill"), {}, cmd::distributeV);

    b.menu = QStringLiteral("Help");
    // Every Help entry is special and posts nothing.
    b.special(QStringLiteral("Welcome to Kinetrope"), QStringLiteral("sparkles"), {}, MenuSpecial::showWelcome);
    b.separator();
    b.special(QStringLiteral("Kinetrope Help"), QStringLiteral("questionmark.circle"), {}, MenuSpecial::help);
    b.separator();
    b.special(QStringLiteral("Check for Updates") + ellipsis, QStringLiteral("arrow.down.circle"), {},
              MenuSpecial::checkForUpdates);
    b.special(QStringLiteral("About Kinetrope"), QString(), {}, MenuSpecial::about);
    // Returned by value; menuBarTable keeps the one copy in use.
    return b.entries;
}

} // namespace

const std::vector<MenuEntry>& menuBarTable()
{
    // Built on the first call and shared from then on.
    static const std::vector<MenuEntry> table = makeTable();
    return table;
}

const QStringList& menuTitles()
{
    // These titles are written out apart from makeTable's b.menu values and must match them in
    // name and order.
    static const QStringList titles{QStringLiteral("File"),     QStringLiteral("Edit"),    QStringLiteral("View"),
                                    QStringLiteral("Timeline"), QStringLiteral("Arrange"), QStringLiteral("Help")};
    return titles;
}

} // namespace knt
