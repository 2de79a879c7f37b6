#include "window/FloatingPanel.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace knt {

namespace {

constexpr double kRadius = 12;
constexpr int kShadowOffset = 6;
constexpr double kShadowBlur = 14;

// The smallest card whose shadow has a stretch of constant shade along each edge: the corner
// radius and the blur's reach (three box passes) on either side of a stretch of a few pixels.
constexpr int kTileBody = 60;

} // namespace

namespace floatingpanel {

// A box blur run three times approximates a Gaussian.
QImage blurredShadow(QSize size, QRect body, double radius)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.32)));
        p.drawRoundedRect(QRectF(body), kRadius, kRadius);
    }
    const int r = std::max(1, int(std::lround(radius / 3)));
    const int w = img.width(), h = img.height();
    std::vector<int> line(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) { // horizontal, alpha only (colour is black)
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[std::size_t(x)] = qAlpha(row[x]);
            int sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += line[std::size_t(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[std::size_t(std::min(x + r + 1, w - 1))] - line[std::size_t(std::max(x - r, 0))];
            }
        }
        for (int x = 0; x < w; ++x) { // vertical
            for (int y = 0; y < h; ++y)
                line[std::size_t(y)] = qAlpha(reinterpret_cast<QRgb*>(img.scanLine(y))[x]);
            int sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += line[std::size_t(std::clamp(y, 0, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[std::size_t(std::min(y + r + 1, h - 1))] - line[std::size_t(std::max(y - r, 0))];
            }
        }
    }
    return img;
}

void paintShadow(QPainter& painter, QSize size)
{
    const QMargins m = FloatingPanel::shadowMargins();
    const QSize tileSize(m.left() + m.right() + kTileBody, m.top() + m.bottom() + kTileBody);
    // Each slice reaches the middle of the tile but for two pixels, which lie where the shade is
    // constant along the edge (or over the middle): stretched, they give the larger card's shadow.
    const QMargins slices((tileSize.width() - 2) / 2, (tileSize.height() - 2) / 2,
                          tileSize.width() - 2 - (tileSize.width() - 2) / 2,
                          tileSize.height() - 2 - (tileSize.height() - 2) / 2);
    if (size.width() < tileSize.width() || size.height() < tileSize.height()) {
        // A card smaller than the tile is blurred for its own size (the last such size kept).
        static QImage small;
        if (small.size() != size)
            small = blurredShadow(size, (QRect(QPoint(0, 0), size) - m).translated(0, kShadowOffset), kShadowBlur);
        painter.drawImage(0, 0, small);
        return;
    }
    static const QImage tile =
        blurredShadow(tileSize, (QRect(QPoint(0, 0), tileSize) - m).translated(0, kShadowOffset), kShadowBlur);
    // Nine pieces: corners as they are, edges and middle stretched.
    const int xs[4] = {0, slices.left(), tileSize.width() - slices.right(), tileSize.width()};
    const int ys[4] = {0, slices.top(), tileSize.height() - slices.bottom(), tileSize.height()};
    const int xt[4] = {0, slices.left(), size.width() - slices.right(), size.width()};
    const int yt[4] = {0, slices.top(), size.height() - slices.bottom(), size.height()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            painter.drawImage(QRect(QPoint(xt[col], yt[row]), QPoint(xt[col + 1] - 1, yt[row + 1] - 1)), tile,
                              QRect(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1)));
}

} // namespace floatingpanel

FloatingPanel::FloatingPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    const QMargins m = shadowMargins();
    layout->setContentsMargins(m.left() + 1, m.top() + 1, m.right() + 1, m.bottom() + 1);
    layout->setSpacing(0);
}

void FloatingPanel::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void FloatingPanel::setBodyGeometry(const QRect& body)
{
    setGeometry(body + shadowMargins());
}

void FloatingPanel::paintEvent(QPaintEvent* event)
{
    const QMargins m = shadowMargins();
    const QRect body = rect() - m;
    QPainter p(this);
    floatingpanel::paintShadow(p, size());
    // What lies under the shadow alone repainted (the canvas beside the card): the card stays.
    if (!event->rect().intersects(body.adjusted(-1, -1, 1, 1)))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(body), kRadius, kRadius);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.85);
    p.fillPath(shape, material);
    p.fillPath(shape, QColor(255, 255, 255, int(255 * 0.55)));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.12);
    p.setPen(QPen(outline, 0.5));
    p.drawPath(shape);
}

} // namespace knt
