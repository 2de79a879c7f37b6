/*
 * Maps symbol names to icons. Three names are painted in code in the palette's text colour; the
 * others go through a fixed table to icon-theme names loaded with QIcon::fromTheme.
 * layerKindSymbol gives each layer kind its symbol name. symbolPixmap recolours any of these icons
 * to one ink by keeping only the icon's alpha. A name found in neither place gives a null icon and
 * an empty pixmap.
 */
#include "widgets/SymbolIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <iterator>
#include <utility>

namespace knt {

namespace {

// An icon in the text colour at the sizes the views ask for, drawn by `draw` on a square of `size`.
template <typename Draw>
QIcon paintedIcon(Draw draw)
{
    QIcon icon;
    // The ink is read when the icon is built; a later palette change does not reach icons already
    // made.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    // One pixmap per size lets QIcon pick the nearest drawn size instead of scaling a single
    // image.
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, double(size), ink);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A circle with its left half filled, in the text colour: the theme has nothing that reads as a
// fade (its colour-management icon is a many-coloured wheel).
QIcon halfFilledCircle()
{
    return paintedIcon([](QPainter& p, double size, const QColor& ink) {
        // The pen is 1/12 of the side and the circle is inset by 12 %: at 48 the pen is 4 and the
        // circle spans 5.76 to 42.24.
        const double pen = size / 12.0;
        const QRectF circle = QRectF(0, 0, size, size).adjusted(size * 0.12, size * 0.12, -size * 0.12, -size * 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Angles are in 1/16 degree: start at 90° (top) and sweep 180° counter-clockwise to the
        // bottom, which fills the left half.
        p.drawPie(circle, 90 * 16, 180 * 16);
        // The ring is stroked after the fill, so the right half still shows as an outline.
        p.setPen(QPen(ink, pen));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    });
}

// symbolIcon checks these names before the theme table.
constexpr std::string_view kPaintedHalfCircle = "circle.lefthalf.filled";
constexpr std::string_view kPaintedArrowLeft = "arrowshape.left.fill";
constexpr std::string_view kPaintedArrowRight = "arrowshape.right.fill";

// A filled arrow (a head and a thick shaft) pointing left or right, in the text colour: the
// theme's arrows are open chevrons.
QIcon filledArrow(bool left)
{
    return paintedIcon([left](QPainter& p, double s, const QColor& ink) {
        // Pointing right, then mirrored for left.
        const QPointF points[] = {{s * 0.12, s * 0.36}, {s * 0.5, s * 0.36}, {s * 0.5, s * 0.16}, {s * 0.9, s * 0.5},
                                  {s * 0.5, s * 0.84},  {s * 0.5, s * 0.64}, {s * 0.12, s * 0.64}};
        if (left) {
            // Translating by s and then scaling x by -1 maps x to s − x, mirroring the arrow
            // inside the same square.
            p.translate(s, 0);
            p.scale(-1, 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(points, int(std::size(points)));
    });
}

// Chosen by meaning, one theme icon per symbol.
constexpr std::pair<std::string_view, const char*> kThemeIcons[] = {
    // Layer kinds and cursor variants.
    {"rectangle", "draw-rectangle"},
    {"circle", "draw-ellipse"},
    {"line.diagonal", "draw-line"},
    {"scribble", "draw-freehand"},
    {"textformat", "draw-text"},
    {"photo", "image-x-generic"},
    {"play.rectangle", "video-x-generic"},
    {"folder", "document-open"},
    {"viewfinder", "zoom-select"},
    {"dot.square", "crosshairs"},
    {"circle.hexagongrid.fill", "color-gradient"},
    {"cursorarrow", "cursor-arrow"},
    {"hand.point.up", "input-mouse-click-left"},
    {"hand.raised", "hand"},
    {"hand.raised.fill", "transform-move"},
    {"character.cursor.ibeam", "edit-select-text"},
    {"plus.square.on.square", "edit-duplicate"},
    {"circle.dotted", "view-refresh"},
    // File and Edit.
    {"doc.badge.plus", "document-new"},
    {"square.and.arrow.up", "document-export"},
    {"play.rectangle.fill", "media-playback-start"},
    {"scissors", "edit-cut"},
    {"doc.on.doc", "edit-copy"},
    {"doc.on.clipboard", "edit-paste"},
    {"checkmark.circle", "edit-select-all"},
    {"trash", "edit-delete"},
    {"paintbrush", "format-fill-color"},
    {"paintbrush.fill", "format-fill-color"},
    {"paintbrush.pointed.fill", "format-fill-color"},
    {"pencil", "edit-rename"},
    {"arrow.uturn.backward", "edit-undo"},
    {"film", "video-x-generic"},
    {"plus", "list-add"},
    {"minus", "list-remove"},
    {"gearshape", "preferences-system"},
    {"shuffle", "media-playlist-shuffle"},
    // View.
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"1.magnifyingglass", "zoom-original"},
    {"rectangle.dashed", "zoom-fit-best"},
    {"sidebar.left", "sidebar-expand-left"},
    {"sidebar.right", "sidebar-expand-right"},
    {"rectangle.bottomthird.inset.filled", "view-split-top-bottom"},
    {"rectangle.stack", "view-list-icons"},
    {"sparkles", "tools-wizard"},
    {"eye", "view-visible"},
    {"eye.slash", "view-hidden"},
    {"eye.slash.fill", "view-hidden"},
    {"lock", "object-locked"},
    {"lock.fill", "object-locked"},
    {"lock.open", "object-unlocked"},
    // Timeline.
    {"playpause", "media-playback-pause"},
    {"backward.end", "media-skip-backward"},
    {"arrowtriangle.backward", "media-seek-backward"},
    {"arrowtriangle.forward", "media-seek-forward"},
    {"diamond", "keyframe-add"},
    {"scope", "go-jump"},
    {"clock.arrow.circlepath", "chronometer-reset"},
    {"clock.arrow.2.circlepath", "chronometer"},
    {"arrow.right.to.line", "go-last"},
    {"arrow.left.to.line", "go-first"},
    {"arrow.left.and.right", "transform-move-horizontal"},
    {"arrow.left.and.right.square", "transform-scale"},
    {"rectangle.stack.badge.plus", "distribute-horizontal-gaps"},
    {"rectangle.expand.vertical", "zoom-fit-width"},
    // Arrange.
    {"rectangle.3.group", "object-group"},
    {"rectangle.split.3x3", "object-ungroup"},
    {"square.3.stack.3d.top.filled", "go-top"},
    {"square.2.stack.3d.top.filled", "go-up"},
    {"square.2.stack.3d.bottom.filled", "go-down"},
    {"square.3.stack.3d.bottom.filled", "go-bottom"},
    {"align.horizontal.left.fill", "align-horizontal-left"},
    {"align.horizontal.center.fill", "align-horizontal-center"},
    {"align.horizontal.right.fill", "align-horizontal-right"},
    {"align.vertical.top.fill", "align-vertical-top"},
    {"align.vertical.center.fill", "align-vertical-center"},
    {"align.vertical.bottom.fill", "align-vertical-bottom"},
    {"distribute.horizontal.fill", "distribute-horizontal-center"},
    {"distribute.vertical.fill", "distribute-vertical-center"},
    // Help.
    {"questionmark.circle", "help-contents"},
    {"arrow.down.circle", "system-software-update"},
    // Panels and the scene strip.
    {"chevron.up", "go-up"},
    {"chevron.down", "go-down"},
    {"music.note", "audio-x-generic"},
    {"rectangle.on.rectangle", "view-preview"},
    {"rectangle.split.3x1", "view-split-left-right"},
    {"rectangle.badge.plus", "document-new"},
    {"checkmark.circle.fill", "checkmark"},
    {"arrow.left", "go-previous"},
    {"arrow.right", "go-next"},
    {"rectangle.lefthalf.inset.filled.arrow.left", "go-first"},
    // The inspector: notes, text alignment.
    {"questionmark.square.dashed", "question"},
    {"square.on.square", "window-duplicate"},
    {"text.alignleft", "format-justify-left"},
    {"text.aligncenter", "format-justify-center"},
    {"text.alignright", "format-justify-right"},
    {"arrow.up.to.line.compact", "align-vertical-top"},
    {"arrow.up.and.down", "align-vertical-center"},
    {"arrow.down.to.line.compact", "align-vertical-bottom"},
};

} // namespace

std::string_view layerKindSymbol(LayerKind kind)
{
    // Each listed kind has its own symbol, and every one of them is in the theme table.
    switch (kind) {
    case LayerKind::rectangle:
        return "rectangle";
    case LayerKind::ellipse:
        return "circle";
    case LayerKind::path:
        return "scribble";
    case LayerKind::text:
        return "textformat";
    case LayerKind::image:
        return "photo";
    case LayerKind::group:
        return "folder";
    case LayerKind::cursor:
        return "cursorarrow";
    case LayerKind::line:
        return "line.diagonal";
    case LayerKind::gradientField:
        return "circle.hexagongrid.fill";
    case LayerKind::hotspot:
        return "dot.square";
    case LayerKind::video:
        return "play.rectangle";
    case LayerKind::zoom:
        return "viewfinder";
    }
    // Reached only for a value outside the listed kinds.
    return "rectangle";
}

QString themeIconName(std::string_view symbol)
{
    // A linear search in which the first matching entry wins. Several symbols share one theme
    // name, such as the three paintbrush symbols.
    for (const auto& [name, theme] : kThemeIcons) {
        if (name == symbol)
            return QString::fromLatin1(theme);
    }
    // An unknown symbol gives an empty name, which symbolIcon turns into a null icon.
    return {};
}

QIcon symbolIcon(std::string_view symbol)
{
    if (symbol == kPaintedHalfCircle)
        return halfFilledCircle();
    if (symbol == kPaintedArrowLeft || symbol == kPaintedArrowRight)
        return filledArrow(symbol == kPaintedArrowLeft);
    const QString theme = themeIconName(symbol);
    return theme.isEmpty() ? QIcon() : QIcon::fromTheme(theme);
}

QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& ink, qreal devicePixelRatio)
{
    const QIcon icon = symbolIcon(symbol);
    // A null icon gives a null pixmap, with nothing painted.
    if (icon.isNull())
        return {};
    // Rendered at size × devicePixelRatio device pixels.
    QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
    QPainter p(&pixmap);
    // SourceIn keeps each pixel's alpha and replaces its colour with the ink, so a many-coloured
    // theme icon becomes a one-colour silhouette. Any alpha in the ink multiplies the icon's own.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units on a high-density pixmap, so the logical size
    // is what covers every pixel.
    p.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), ink);
    p.end();
    return pixmap;
}

} // namespace knt
