#include "render/text/TextLayout.h"

#include "model/Text.h"
#include "render/text/FontResolver.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace knt::text {

namespace {

// 72 dpi: a point is one unit. Answers metrics only; nothing paints on it.
class ScenePaintDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 1 << 20;
        case PdmWidthMM:
        case PdmHeightMM:
            return static_cast<int>((1 << 20) * 25.4 / 72.0);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

// Widths beyond this never wrap (text no real layer holds).
constexpr double kUnboundedWidth = 1.0e6;

// Lays lines out as Qt's word wrapping does (at word boundaries, inside a word wider than the line),
// in time linear in the text. Qt's word wrapping takes in the whole word before it finds the line
// full, so a word of a million letters costs a pass over the rest of it on every one of its lines.
// A line with no break opportunity in what it holds when filled breaks anywhere under either rule:
// such a line is laid out breaking anywhere, and only a line in which a word ends is laid out by
// words.
class WordWrapper {
public:
    WordWrapper(QTextLayout& layout, const QString& text) : m_layout(layout)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
            if (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity)
                m_breaks.push_back(at);
        }
    }
    ~WordWrapper() { setMode(QTextOption::WrapAtWordBoundaryOrAnywhere); }
    WordWrapper(const WordWrapper&) = delete;
    WordWrapper& operator=(const WordWrapper&) = delete;

    void layOut(QTextLine& line, double width)
    {
        setMode(QTextOption::WrapAnywhere);
        line.setLineWidth(width);
        const qsizetype start = line.textStart();
        const auto next = std::upper_bound(m_breaks.begin(), m_breaks.end(), start);
        if (next != m_breaks.end() && *next <= start + line.textLength()) {
            setMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            line.setLineWidth(width);
        }
    }

private:
    void setMode(QTextOption::WrapMode mode)
    {
        QTextOption option = m_layout.textOption();
        if (option.wrapMode() == mode)
            return;
        option.setWrapMode(mode);
        m_layout.setTextOption(option);
    }

    QTextLayout& m_layout;
    std::vector<qsizetype> m_breaks; // line break opportunities, ascending
};

} // namespace

QPaintDevice* sceneDevice()
{
    static ScenePaintDevice device;
    return &device;
}

QString layoutString(std::string_view utf8)
{
    QString out;
    out.reserve(static_cast<qsizetype>(utf8.size()));
    std::vector<std::size_t> bounds = graphemeBoundaries(utf8);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view g = utf8.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (g == "\n" || g == "\r" || g == "\r\n" || g == "\u2028" || g == "\u2029")
            out.append(QChar::LineSeparator);
        else
            out.append(QString::fromUtf8(g.data(), static_cast<qsizetype>(g.size())));
    }
    return out;
}

QFontMetricsF sceneMetrics(const QFont& font)
{
    return QFontMetricsF(font, sceneDevice());
}

SceneTextLayout::SceneTextLayout(const QString& text, const QFont& font, double wrapWidth, Qt::Alignment alignment,
                                 const QList<QTextLayout::FormatRange>& formats)
    : m_layout(std::make_unique<QTextLayout>(text, font, sceneDevice()))
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setAlignment(alignment);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);

    const bool wrap = std::isfinite(wrapWidth) && wrapWidth > 0;
    if (wrap) {
        layOut(std::min(wrapWidth, kUnboundedWidth), true);
    } else {
        // Measure unbounded, then align the lines inside the widest.
        layOut(kUnboundedWidth, false);
        layOut(naturalWidth(), false);
    }
}

SceneTextLayout::~SceneTextLayout() = default;

void SceneTextLayout::layOut(double width, bool wrap)
{
    QTextOption option = m_layout->textOption();
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_lineWidth = width;
    std::optional<WordWrapper> words;
    if (wrap)
        words.emplace(*m_layout, m_layout->text());
    m_layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        if (words)
            words->layOut(line, width);
        else
            line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
}

int SceneTextLayout::lineCount() const
{
    return m_layout->lineCount();
}

double SceneTextLayout::naturalWidth() const
{
    double w = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        w = std::max(w, m_layout->lineAt(i).naturalTextWidth());
    return w;
}

double SceneTextLayout::height() const
{
    double h = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        h += m_layout->lineAt(i).height();
    return h;
}

QRectF SceneTextLayout::lineRect(int line) const
{
    return m_layout->lineAt(line).naturalTextRect();
}

int SceneTextLayout::lineStart(int line) const
{
    return m_layout->lineAt(line).textStart();
}

int SceneTextLayout::lineLength(int line) const
{
    return m_layout->lineAt(line).textLength();
}

QPointF SceneTextLayout::cursorPoint(int index) const
{
    QTextLine line = m_layout->lineForTextPosition(index);
    if (!line.isValid())
        return {};
    return {line.cursorToX(index), line.y()};
}

void SceneTextLayout::draw(QPainter& painter, QPointF origin) const
{
    m_layout->draw(&painter, origin);
}

QSizeF measureText(std::string_view utf8, const QFont& font, double wrapWidth)
{
    SceneTextLayout layout(layoutString(utf8), font, wrapWidth);
    return {layout.naturalWidth(), layout.height()};
}

namespace {

// The lines of `text` laid out as SceneTextLayout lays them out (alignment and formats change neither
// width nor height), one by one until their height reaches `maxHeight` or one is wider than
// `maxWidth`. `cutShort`: lines stopped there while text was left after the last one laid out.
QSizeF layOutWithin(const QString& text, const QFont& font, double wrapWidth, double maxHeight, double maxWidth,
                    bool& cutShort)
{
    QTextLayout layout(text, font, sceneDevice());
    const bool wrap = std::isfinite(wrapWidth) && wrapWidth > 0;
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const double width = wrap ? std::min(wrapWidth, kUnboundedWidth) : kUnboundedWidth;
    std::optional<WordWrapper> words;
    if (wrap)
        words.emplace(layout, text);
    layout.beginLayout();
    double w = 0, y = 0;
    cutShort = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (words)
            words->layOut(line, width);
        else
            line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        w = std::max(w, line.naturalTextWidth());
        if (y >= maxHeight || w > maxWidth) {
            cutShort = line.textStart() + line.textLength() < text.size();
            break;
        }
    }
    layout.endLayout();
    return {w, y};
}

} // namespace

QSizeF measureTextWithin(std::string_view utf8, const QFont& font, double wrapWidth, double maxHeight, double maxWidth)
{
    // Lines break in order, so the lines of a beginning of the text are the text's own lines, its
    // last one aside. A beginning four times longer each time is laid out until the lines reach the
    // bound before it ends: what a box shows costs its measuring, not the length of the text.
    std::size_t take = std::size_t(1) << 14;
    for (;;) {
        if (take >= utf8.size()) {
            bool cutShort = false;
            return layOutWithin(layoutString(utf8), font, wrapWidth, maxHeight, maxWidth, cutShort);
        }
        std::size_t end = take;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end; // not inside a character
        bool cutShort = false;
        const QSizeF size =
            layOutWithin(layoutString(utf8.substr(0, end)), font, wrapWidth, maxHeight, maxWidth, cutShort);
        if (cutShort)
            return size;
        take *= 4;
    }
}

QSizeF measureText(std::string_view utf8, const std::string& fontName, double fontSize, double wrapWidth)
{
    return measureText(utf8, FontResolver::shared().font(fontName, fontSize), wrapWidth);
}

} // namespace knt::text
