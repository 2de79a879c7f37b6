/*
 * Builds the canvas context menu in two steps. canvasMenuEntries turns the scene, selection and
 * hover point into a tree of plain entries, and buildMenu walks that tree with fill to make QMenu
 * items. The input refers to the scene and selection, so the entries must be built while those
 * live. The entries' actions capture only copied callbacks, command names, kinds and the insert
 * point, so they can run later.
 */
#include "canvas/CanvasContextMenu.h"

#include "commands/LayerTree.h"
#include "core/CommandNames.h"
#include "model/LayerLookup.h"
#include "widgets/SymbolIcons.h"

#include <QMenu>

namespace knt {

namespace {

CanvasMenuEntry separator()
{
    CanvasMenuEntry e;
    e.kind = CanvasMenuEntry::Kind::separator;
    return e;
}

} // namespace

std::vector<CanvasMenuEntry> canvasMenuEntries(const CanvasMenuInput& input)
{
    // Inserted layers go where the pointer last hovered, else at the scene centre: a 1920×1080
    // scene gives (960, 540).
    const Point p = input.lastHoverScene.value_or(Point{input.scene.width * 0.5, input.scene.height * 0.5});
    // Z-order availability and the Show/Hide and Lock/Unlock titles follow only the first selected
    // layer.
    const std::optional<Uuid> primary =
        input.selection.empty() ? std::nullopt : std::optional<Uuid>(input.selection.first());
    const ZOrderAvailability z = zOrderAvailability(primary, input.scene.layers);
    const Layer* primaryLayer = primary ? findLayerPtr(input.scene.layers, *primary) : nullptr;
    const std::size_t count = input.selection.size();
    // A copy, so command actions hold no reference into input.
    auto post = input.post;
    // Each command action posts its name; with an empty post it does nothing.
    auto command = [&](const char* title, const char* name, bool enabled = true) {
        CanvasMenuEntry e;
        e.title = QString::fromUtf8(title);
        e.enabled = enabled;
        const QString commandName = QString::fromLatin1(name);
        e.action = [post, commandName] {
            if (post)
                post(commandName);
        };
        return e;
    };
    auto symbolText = [](std::string_view symbol) {
        return QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    };
    auto insert = [&](const char* title, LayerKind kind) {
        CanvasMenuEntry e;
        e.title = QString::fromUtf8(title);
        e.symbol = symbolText(layerKindSymbol(kind));
        auto onInsert = input.onInsertLayer;
        e.action = [onInsert, kind, p] {
            if (onInsert)
                onInsert(kind, p);
        };
        return e;
    };

    CanvasMenuEntry cursors;
    cursors.kind = CanvasMenuEntry::Kind::submenu;
    cursors.title = QStringLiteral("Cursor");
    cursors.symbol = symbolText(layerKindSymbol(LayerKind::cursor));
    // One entry per CursorVariant, in EnumTraits order, each inserting that variant at p.
    for (const auto& entry : EnumTraits<CursorVariant>::entries) {
        CanvasMenuEntry e;
        e.title = QString::fromUtf8(entry.label.data(), static_cast<int>(entry.label.size()));
        e.symbol = symbolText(entry.icon);
        auto onCursor = input.onInsertCursor;
        const CursorVariant v = entry.value;
        e.action = [onCursor, v, p] {
            if (onCursor)
                onCursor(v, p);
        };
        cursors.children.push_back(std::move(e));
    }

    CanvasMenuEntry insertMenu;
    insertMenu.kind = CanvasMenuEntry::Kind::submenu;
    insertMenu.title = QStringLiteral("Insert");
    insertMenu.children = {
        insert("Rectangle", LayerKind::rectangle), insert("Ellipse", LayerKind::ellipse),
        insert("Line", LayerKind::line),           std::move(cursors),
        insert("Text", LayerKind::text),           insert("Image…", LayerKind::image),
        insert("Video…", LayerKind::video),        insert("Zoom", LayerKind::zoom),
        insert("Hot Spot", LayerKind::hotspot),    insert("Gradient Field", LayerKind::gradientField)};

    std::vector<CanvasMenuEntry> menu;
    menu.push_back(std::move(insertMenu));
    menu.push_back(separator());
    menu.push_back(command("Cut", cmd::cut));
    menu.push_back(command("Copy", cmd::copy));
    menu.push_back(command("Paste", cmd::paste));
    menu.push_back(separator());
    menu.push_back(command("Duplicate", cmd::duplicate));
    menu.push_back(command("Delete", cmd::deleteSelection));
    menu.push_back(separator());
    menu.push_back(command("Group", cmd::group));
    menu.push_back(command("Ungroup", cmd::ungroup));
    menu.push_back(separator());
    menu.push_back(command("Bring to Front", cmd::bringToFront, z.bringToFront));
    menu.push_back(command("Bring Forward", cmd::bringForward, z.bringForward));
    menu.push_back(command("Send Backward", cmd::sendBackward, z.sendBackward));
    menu.push_back(command("Send to Back", cmd::sendToBack, z.sendToBack));
    menu.push_back(separator());
    // A hidden primary layer shows "Show". With no selection the titles are "Hide" and "Lock".
    menu.push_back(command(primaryLayer && primaryLayer->isHidden ? "Show" : "Hide", cmd::hideToggle));
    menu.push_back(command(primaryLayer && primaryLayer->isLocked ? "Unlock" : "Lock", cmd::lockToggle));
    menu.push_back(separator());
    menu.push_back(command("Reset Timeline", cmd::resetTimeline));
    menu.push_back(separator());
    // Copying properties needs exactly one selected layer. Pasting needs a clipboard snapshot and
    // at least one selected layer.
    menu.push_back(command("Copy Properties", cmd::copyProperties, count == 1));
    const bool canPaste = input.clipboardHasSnapshot && count >= 1;
    menu.push_back(command("Paste Properties", cmd::pasteProperties, canPaste));
    menu.push_back(command("Paste Properties + Position & Size", cmd::pastePropertiesPositioned, canPaste));
    return menu;
}

namespace {

// Menu titles are shown as they stand: "&" is not a mnemonic marker here.
QString menuText(const QString& title)
{
    // "Fill & Stroke" becomes "Fill && Stroke", which QMenu shows with one ampersand.
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// icons is false only at the top level. Top-level entries, Insert included, show no icons, while
// every submenu's entries do, including the Cursor submenu's own icon.
void fill(QMenu* menu, const std::vector<CanvasMenuEntry>& entries, bool icons)
{
    for (const CanvasMenuEntry& e : entries) {
        switch (e.kind) {
        case CanvasMenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case CanvasMenuEntry::Kind::submenu: {
            QMenu* sub = menu->addMenu(menuText(e.title));
            if (icons && !e.symbol.isEmpty())
                sub->setIcon(symbolIcon(e.symbol.toStdString()));
            fill(sub, e.children, true);
            break;
        }
        case CanvasMenuEntry::Kind::action: {
            QAction* action = menu->addAction(menuText(e.title));
            if (icons && !e.symbol.isEmpty())
                action->setIcon(symbolIcon(e.symbol.toStdString()));
            action->setEnabled(e.enabled);
            auto run = e.action;
            // The action is the connection context, so the slot goes away with the action.
            QObject::connect(action, &QAction::triggered, action, [run] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

} // namespace

QMenu* buildMenu(const std::vector<CanvasMenuEntry>& entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The menu deletes itself once closed, so callers need not keep or free it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(menu, entries, false);
    return menu;
}

} // namespace knt
