/*
 * Builds the popup that lists the layers behind an aggregate marker or bar and lets the user pick
 * one. The helper functions turn layer ids into entries: each id is kept once, ids with no layer
 * are dropped, and the rest are sorted by name through a locale collator. The constructor stacks a
 * caption, a divider and one PopoverRowButton per entry, either as a flat list or as one section
 * per overlap group. Clicking a row calls picked, which runs the pick callback and then closes the
 * popup. Closing hides the widget, and hideEvent runs the closed callback at most once; detach
 * clears both callbacks beforehand.
 */
#include "timeline/tracks/aggregate/AggregatePopover.h"

#include "model/LayerLookup.h"
#include "timeline/TimelinePaint.h"

#include <QCollator>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace knt {

namespace aggregate {

std::optional<QString> layerName(const std::vector<Layer>& layers, const Uuid& id)
{
    // An id that matches no layer gives nullopt, and popoverEntries leaves that id out of the
    // list.
    if (const Layer* l = findLayerPtr(layers, id))
        return QString::fromStdString(l->name);
    return std::nullopt;
}

bool popoverNameLess(const QString& a, const QString& b)
{
    // Built on the first call on each thread and reused after that, so a locale change made later
    // is not picked up by that thread.
    static thread_local QCollator collator = [] {
        // The C locale compares code points only; numbers need a real locale's collation.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        // Numeric mode compares digit runs by value, so "Layer 2" sorts before "Layer 10" rather
        // than after it.
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // A strict less-than: "layer" and "Layer" are each not less than the other, so stable_sort
    // keeps their input order.
    return collator.compare(a, b) < 0;
}

std::vector<AggregatePopoverEntry> popoverEntries(const std::vector<Uuid>& layerIDs, const std::vector<Layer>& layers)
{
    std::vector<AggregatePopoverEntry> out;
    // Duplicates are removed before the name lookup, so for ids [A, B, A] only the first A is
    // looked up and listed.
    std::unordered_set<Uuid> seen;
    for (const Uuid& id : layerIDs) {
        if (!seen.insert(id).second)
            continue;
        if (auto name = layerName(layers, id))
            out.push_back({id, *name});
    }
    // stable_sort keeps the first-seen order for names the collator treats as equal.
    std::stable_sort(out.begin(), out.end(), [](const AggregatePopoverEntry& a, const AggregatePopoverEntry& b) {
        return popoverNameLess(a.name, b.name);
    });
    return out;
}

QString overlapHeader(double start, double end)
{
    // Each value is rounded to hundredths, so 2.256 prints as 2.26 and a negative time keeps its
    // minus sign.
    return QString::asprintf("%.2fs \u2013 %.2fs", start, end);
}

} // namespace aggregate

namespace {

// Caps each row's width hint; the popup's maximum width is this plus 20.
constexpr int kMaxRowWidth = 340;

// One layer of the list: a full-width plain button (symbol and name, or the name alone), one line,
// elided; hovered rows are tinted.
class PopoverRowButton final : public QAbstractButton {
public:
    // vPadding is added both above and below the font height.
    PopoverRowButton(const QString& name, bool withSymbol, Qt::TextElideMode elide, int vPadding, QWidget* parent)
        : QAbstractButton(parent), m_symbol(withSymbol), m_elide(elide), m_vPadding(vPadding)
    {
        setText(name);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int text = fm.horizontalAdvance(text_());
        // The width is a 10 margin, the symbol's 12 plus a 6 gap, the text and a 10 margin; 100 of
        // text with the symbol gives 138. Anything wider than 340 is clipped here and elided at
        // paint time.
        const int w = 10 + (m_symbol ? 12 + 6 : 0) + text + 10;
        return QSize(std::min(w, kMaxRowWidth), fm.height() + 2 * m_vPadding);
    }
    // A minimum width of 40 lets the layout squeeze a row below its hint, while the height stays
    // fixed.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        if (underMouse() || isDown()) {
            QColor hl = pal.color(QPalette::Highlight);
            // Pressed rows are tinted more strongly than hovered rows.
            hl.setAlphaF(isDown() ? 0.30 : 0.16);
            p.fillRect(rect(), hl);
        }
        double x = 10;
        if (m_symbol) {
            // Stacked squares, back to front, in the secondary colour.
            QColor c = pal.color(QPalette::PlaceholderText);
            p.setPen(QPen(pal.color(QPalette::Window), 1));
            p.setBrush(c);
            const double cy = height() / 2.0;
            // The three squares are drawn from i = 2 down to 0, at offsets (3, −5), (1.5, −3) and
            // (0, −1) from (x, cy). Each later square covers the one before it, so the lowest,
            // leftmost square is in front. The pen in the window colour keeps their edges apart.
            for (int i = 2; i >= 0; --i)
                p.drawRoundedRect(QRectF(x + i * 1.5, cy - 5 + (2 - i) * 2.0, 7, 6), 1.2, 1.2);
            // Matches the 12 + 6 that sizeHint reserves, so the text starts at 28.
            x += 12 + 6;
        }
        // The right margin is 10; the width is clamped at 0 when the button is narrower than x +
        // 10.
        const QRectF textRect(x, 0, std::max(0.0, width() - x - 10), height());
        p.setPen(pal.color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text_(), m_elide, static_cast<int>(textRect.width()));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_() const { return text(); }
    bool m_symbol;
    Qt::TextElideMode m_elide;
    int m_vPadding;
};

QLabel* captionLabel(const QString& text, double pointSize, QWidget* parent, const QMargins& margins)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    // The PlaceholderText role gives captions the secondary text colour.
    l->setForegroundRole(QPalette::PlaceholderText);
    l->setContentsMargins(margins);
    // Word wrap lets a long caption break onto more lines instead of widening the popup past its
    // maximum width.
    l->setWordWrap(true);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

AggregateLayerPopover::AggregateLayerPopover(const std::vector<Uuid>& layerIDs, const std::vector<Layer>& layers,
                                             Pick onPick, const std::optional<std::vector<OverlapGroup>>& overlapGroups,
                                             QWidget* parent)
    : QFrame(parent, Qt::Popup), m_onPick(std::move(onPick))
{
    // Closing deletes the popup, so an owner must not use a raw pointer to it after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::NoFrame);
    setMaximumWidth(kMaxRowWidth + 20);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A present but empty list of overlap groups falls back to the flat form.
    m_grouped = overlapGroups && !overlapGroups->empty();
    m_title = m_grouped ? tr("Spans Near This Time") : tr("Contributing Layers");
    column->addWidget(captionLabel(m_title, 9, this, QMargins(10, 8, 10, 4)));
    column->addWidget(divider(this));
    if (m_grouped) {
        setMinimumWidth(220);
        for (const OverlapGroup& g : *overlapGroups) {
            const QString header = aggregate::overlapHeader(g.start, g.end);
            // Headers are recorded in display order; headers() returns them.
            m_headers << header;
            column->addWidget(captionLabel(header, 8, this, QMargins(10, 6, 10, 2)));
            // A layer with two spans over the range is listed once.
            for (const AggregatePopoverEntry& e : aggregate::popoverEntries(g.layerIDs, layers))
                addRow(column, e, false, Qt::ElideMiddle);
            column->addWidget(divider(this));
        }
    } else {
        setMinimumWidth(180);
        for (const AggregatePopoverEntry& e : aggregate::popoverEntries(layerIDs, layers))
            addRow(column, e, true, Qt::ElideRight);
        // The flat list ends with spacing; each grouped section ends with a divider instead.
        column->addSpacing(6);
    }
}

AggregateLayerPopover::~AggregateLayerPopover() = default;

void AggregateLayerPopover::addRow(QLayout* layout, const AggregatePopoverEntry& entry, bool withSymbol,
                                   Qt::TextElideMode elide)
{
    auto* button = new PopoverRowButton(entry.name, withSymbol, elide, withSymbol ? 6 : 4, this);
    const Uuid id = entry.id;
    // The id is captured by value because the entry is a temporary from popoverEntries.
    connect(button, &QAbstractButton::clicked, this, [this, id] { picked(id); });
    layout->addWidget(button);
    m_buttons.push_back(button);
}

void AggregateLayerPopover::picked(const Uuid& id)
{
    // Once per pick; the callback may tear down the row that opened us, so it runs on a copy.
    if (Pick pick = m_onPick)
        pick(id);
    // Runs after the callback; closing hides the popup, which triggers hideEvent and the closed
    // callback.
    close();
}

void AggregateLayerPopover::detach()
{
    // After this, neither a pick nor a hide calls back into the former owner.
    m_onPick = nullptr;
    m_onClosed = nullptr;
}

void AggregateLayerPopover::popUp(const QRect& anchor)
{
    // adjustSize runs first so that width() and height() reflect the content before the position
    // is worked out.
    adjustSize();
    QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect avail = screen->availableGeometry();
        // Keeps x within [left, right − width]; when the popup is wider than the screen, the upper
        // bound falls to left and x becomes left.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
        // If the popup would run past the screen bottom, it flips to 4 above the anchor, but never
        // above the screen top. With no screen at the anchor, no adjustment is made.
        if (at.y() + height() > avail.bottom())
            at.setY(std::max(avail.top(), anchor.top() - height() - 4));
    }
    move(at);
    show();
}

void AggregateLayerPopover::hideEvent(QHideEvent* e)
{
    QFrame::hideEvent(e);
    // The callback is moved out and the member reset before the call, so a second hide, or a hide
    // caused inside the callback, finds nothing to run.
    if (auto closed = std::move(m_onClosed)) {
        m_onClosed = nullptr;
        closed();
    }
}

void AggregateLayerPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres so its edges are not clipped;
    // the frame itself draws nothing (NoFrame).
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, pal.color(QPalette::Window));
    QColor edge = pal.color(QPalette::Mid);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
}

} // namespace knt
