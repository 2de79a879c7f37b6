#include "window/FloatingPanel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace knt {

namespace {

constexpr double kRadius = 12;

// A box blur run three times approximates a Gaussian; done once per panel size.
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

} // namespace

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

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shadow = QImage();
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    const QMargins m = shadowMargins();
    const QRect body = rect() - m;
    if (m_shadow.size() != size())
        m_shadow = blurredShadow(size(), body.translated(0, 6), 14);
    QPainter p(this);
    p.drawImage(0, 0, m_shadow);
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
