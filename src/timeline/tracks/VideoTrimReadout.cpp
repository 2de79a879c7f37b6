/*
 * Builds the trim readout's time and text, and the bubble widget that shows them. showReadout
 * clamps the source time, asks the frame view for a thumbnail at that time and refits the widget
 * around the given centre; when the bubble was hidden it shows it and fades to 1 over 120 ms.
 * dismiss fades to 0, and the animation's finished handler hides the widget only if no showReadout
 * came meanwhile. paintEvent draws a cached blurred shadow, the rounded bubble in the window
 * colour, the thumbnail and the fixed-pitch label, all scaled by the current fade.
 */
#include "timeline/tracks/VideoTrimReadout.h"

#include "render/media/VideoFrameView.h"
#include "render/paint/Blur.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

constexpr int kInset = 6;   // inner margin of the bubble
constexpr int kSpacing = 4; // between thumbnail and label
constexpr double kCorner = 6;
constexpr double kThumbCorner = 4;
// Room for the shadow (radius 8, 3 down) around the bubble.
const QMargins kShadowMargins(12, 10, 12, 16);

QFont labelFont(const QFont& base)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The label is 0.85 of the widget font's size and never under 6 points: a 12-point base gives
    // 10.2. A font sized in pixels reports -1 here and so gets 6.
    f.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
    return f;
}

QString twoDecimals(double v)
{
    return QString::number(v, 'f', 2); // QString::number is not localised
}

} // namespace

double trimReadoutTime(double srcSeconds, double totalSrc)
{
    // A length that is zero, negative, infinite or not a number gives 0.
    if (!std::isfinite(totalSrc) || !(totalSrc > 0))
        return 0.0;
    // A NaN time gives 0, while infinities fall to the clamp below: +∞ becomes totalSrc and −∞
    // becomes 0.
    if (std::isnan(srcSeconds))
        return 0.0;
    return std::max(0.0, std::min(srcSeconds, totalSrc));
}

QString trimReadoutText(double srcSeconds, double totalSrc)
{
    const double t = trimReadoutTime(srcSeconds, totalSrc);
    // Example: 3.254 over 12 gives "3.25s / 12.00s"; the shown time is the clamped one, so 14 over
    // 12 reads "12.00s / 12.00s".
    if (std::isfinite(totalSrc) && totalSrc > 0)
        return twoDecimals(t) + QStringLiteral("s / ") + twoDecimals(totalSrc) + QStringLiteral("s");
    return twoDecimals(t) + QStringLiteral("s");
}

VideoTrimReadoutBubble::VideoTrimReadoutBubble(QWidget* parent)
    : QWidget(parent), m_frames(std::make_unique<media::VideoFrameView>())
{
    // The bubble lets mouse events through, so a bubble over the timeline never takes the drag's
    // own events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Each change reported by the frame view, such as a finished decode, repaints the bubble.
    m_frames->setOnChange([this] { update(); });
    m_fader.setDuration(120);
    // Each animation step stores the value that paintEvent uses as the painter's opacity.
    connect(&m_fader, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    // The check means a fade-out does not hide the bubble if showReadout has set m_showing again
    // since.
    connect(&m_fader, &QVariantAnimation::finished, this, [this] {
        if (!m_showing)
            hide();
    });
    // The bubble starts hidden with m_fade at 0, so the first showReadout fades it in from
    // nothing.
    hide();
}

VideoTrimReadoutBubble::~VideoTrimReadoutBubble() = default;

QImage VideoTrimReadoutBubble::thumbnail() const
{
    return m_frames->image();
}

void VideoTrimReadoutBubble::showReadout(double srcSeconds, double totalSrc, const std::string& videoPath,
                                         QPointF centre)
{
    m_text = trimReadoutText(srcSeconds, totalSrc);
    m_thumbTime = trimReadoutTime(srcSeconds, totalSrc);
    m_path = videoPath;
    m_frames->request(videoPath, m_thumbTime, false, 0, 0, 0, std::nullopt);
    // Geometry is set before raise and show, so the widget first appears at its right place and
    // size.
    relayout(centre);
    raise();
    // Calls made while the bubble is already shown only refresh the text, the thumbnail and the
    // place; the fade is not restarted.
    if (!m_showing) {
        m_showing = true;
        show();
        fadeTo(1.0);
    }
    update();
}

void VideoTrimReadoutBubble::dismiss()
{
    // A second dismiss does nothing, so the fade-out is not restarted from its current value.
    if (!m_showing)
        return;
    m_showing = false;
    fadeTo(0.0);
}

void VideoTrimReadoutBubble::fadeTo(double target)
{
    m_fader.stop();
    // The fade starts from the current m_fade, so reversing midway continues from the present
    // opacity without a jump. The 120 ms are the same however far it goes.
    m_fader.setStartValue(m_fade);
    m_fader.setEndValue(target);
    m_fader.start();
}

QRect VideoTrimReadoutBubble::bubbleRect() const
{
    // The bubble is the widget's rectangle minus the shadow margins; relayout adds the same
    // margins, so the two stay paired.
    return rect() - kShadowMargins;
}

void VideoTrimReadoutBubble::relayout(QPointF centre)
{
    const QFontMetrics fm(labelFont(font()));
    // The width is the wider of the 160-point thumbnail and the label, plus 6 on each side. The
    // height stacks 6, 90, 4, the text height and 6.
    const int w = std::max(kThumbWidth, fm.horizontalAdvance(m_text)) + 2 * kInset;
    const int h = kInset + kThumbHeight + kSpacing + fm.height() + kInset;
    // The bubble is centred on the point and rounded to whole pixels. Example: centre (400, 300)
    // with w 172 and h 130 puts its top left at (314, 235).
    const QRect bubble(int(std::lround(centre.x() - w / 2.0)), int(std::lround(centre.y() - h / 2.0)), w, h);
    const QRect outer = bubble + kShadowMargins;
    // A new size drops the cached shadow; a move alone keeps it.
    if (outer.size() != size())
        m_shadow = QImage();
    setGeometry(outer);
}

void VideoTrimReadoutBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(m_fade, 0.0, 1.0));
    const QRectF bubble = bubbleRect();
    QPainterPath shape;
    shape.addRoundedRect(bubble, kCorner, kCorner);

    // Shadow: black at 0.25, radius 8, 3 down; made once per size.
    if (m_shadow.size() != size()) {
        // The shadow is painted into a widget-sized image and blurred there. It is rebuilt only
        // when the image's size differs from the widget's, including the null image relayout
        // leaves.
        m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        {
            QPainter s(&m_shadow);
            s.setRenderHint(QPainter::Antialiasing);
            // Alpha 64 of 255 is the 0.25 black; the 3-point offset moves the shadow down.
            s.fillPath(shape.translated(0, 3), QColor(0, 0, 0, 64));
        }
        blurImage(m_shadow, blurSigmaForRadius(8));
    }
    p.drawImage(0, 0, m_shadow);

    // A thick material: the window colour, nearly opaque.
    const QColor primary = palette().color(QPalette::WindowText);
    QColor material = palette().color(QPalette::Window);
    // The 0.94 alpha multiplies with the fade opacity set above.
    material.setAlphaF(0.94);
    p.fillPath(shape, material);
    QColor edge = primary;
    edge.setAlphaF(0.15);
    p.setPen(QPen(edge, 0.5));
    p.drawPath(shape);

    // The thumbnail, stretched over 160 × 90 and clipped to a rounded rectangle.
    const QRectF thumb(bubble.center().x() - kThumbWidth / 2.0, bubble.top() + kInset, kThumbWidth, kThumbHeight);
    QPainterPath thumbShape;
    thumbShape.addRoundedRect(thumb, kThumbCorner, kThumbCorner);
    const QImage& frame = m_frames->image();
    if (!frame.isNull()) {
        p.save();
        p.setClipPath(thumbShape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawing into the rectangle stretches the frame to 160 × 90, whatever its own aspect.
        p.drawImage(thumb, frame);
        p.restore();
    }
    QColor thumbEdge = primary;
    thumbEdge.setAlphaF(0.18);
    p.setPen(QPen(thumbEdge, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(thumbShape);

    p.setFont(labelFont(font()));
    p.setPen(primary);
    // The label's box runs from 4 points under the thumbnail to the bubble's bottom inset, and the
    // text is centred in it.
    const QRectF label(bubble.left(), thumb.bottom() + kSpacing, bubble.width(),
                       bubble.bottom() - kInset - thumb.bottom() - kSpacing);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, m_text);
}

} // namespace knt
