/*
 * Maps the symbol names used by the panels to freedesktop theme icon names through a fixed table,
 * and paints one icon itself. The half-filled circle is drawn at five pixel sizes in the palette's
 * window-text colour as it stands at call time. Lookup is a linear scan of the table, and the
 * first matching name wins. A name not in the table gives an empty icon.
 */
#include "panels/PanelIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <utility>

namespace knt::panels {

namespace {

// A circle with its left half filled, in the text colour: the theme has nothing that reads as a
// fade (its colour-management icon is a many-coloured wheel).
QIcon halfFilledCircle()
{
    // Several pixmap sizes let QIcon pick the closest one for each place the icon is shown.
    QIcon icon;
    // The colour is read on every call, so an icon built before a palette change keeps the old
    // ink.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke scales with the icon: 16 px gives a 1.33 px pen, 48 px gives a 4 px pen.
        const double pen = size / 12.0;
        // A 12 % inset on each side leaves room for half the stroke outside the circle. For 32 px
        // the circle spans 3.84 to 28.16.
        const QRectF circle = QRectF(0, 0, size, size).adjusted(size * 0.12, size * 0.12, -size * 0.12, -size * 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Qt angles are in sixteenths of a degree. Starting at 90° (the top) and sweeping 180°
        // counter-clockwise fills the left half.
        p.drawPie(circle, 90 * 16, 180 * 16);
        p.setPen(QPen(ink, pen));
        p.setBrush(Qt::NoBrush);
        // The outline is drawn after the fill so the stroke covers the fill's edge.
        p.drawEllipse(circle);
        // The painter is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon symbolIcon(std::string_view symbol)
{
    if (symbol == "circle.lefthalf.filled")
        return halfFilledCircle();
    // Chosen by meaning; Breeze is the fallback theme.
    static const std::pair<std::string_view, const char*> table[] = {
        {"rectangle", "draw-rectangle"},
        {"circle", "draw-ellipse"},
        {"scribble", "draw-freehand"},
        {"textformat", "draw-text"},
        {"photo", "image-x-generic"},
        {"folder", "folder"},
        {"line.diagonal", "draw-line"},
        {"circle.hexagongrid.fill", "color-gradient"},
        {"dot.square", "crosshairs"},
        {"play.rectangle", "video-x-generic"},
        {"viewfinder", "zoom-select"},
        {"cursorarrow", "edit-select"},
        {"hand.point.up", "edit-select"},
        {"hand.raised", "transform-move"},
        {"hand.raised.fill", "transform-move"},
        {"character.cursor.ibeam", "draw-text"},
        {"plus.square.on.square", "edit-copy"},
        {"circle.dotted", "view-refresh"},
        {"eye.slash.fill", "view-hidden"},
        {"lock.fill", "object-locked"},
        {"chevron.up", "go-up"},
        {"chevron.down", "go-down"},
        {"plus", "list-add"},
        {"minus", "list-remove"},
        {"trash", "edit-delete"},
        {"music.note", "audio-x-generic"},
        {"rectangle.on.rectangle", "view-preview"},
        {"rectangle.split.3x1", "view-split-left-right"},
        {"rectangle.badge.plus", "document-new"},
        {"checkmark.circle.fill", "checkmark"},
        {"arrow.left", "go-previous"},
        {"arrow.right", "go-next"},
        {"rectangle.lefthalf.inset.filled.arrow.left", "go-first"},
        {"plus.magnifyingglass", "zoom-in"},
    };
    // Several symbols share one theme name, for example both pointers map to edit-select.
    // fromTheme gives a null icon when the theme lacks the name.
    for (const auto& [name, theme] : table)
        if (name == symbol)
            return QIcon::fromTheme(QString::fromLatin1(theme));
    return {};
}

} // namespace knt::panels
