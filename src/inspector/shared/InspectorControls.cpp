/*
 * Shared inspector widgets: colour conversions, titled sections, segmented cell strips, the
 * keyframe diamond, a combo box that reports only real options, an HSB colour picker pop-up with
 * its swatch, and the number row with its lock states. Model values come in through setters
 * (setOptions, setColor, setStatus, setLocked) that skip work when nothing changed. User edits go
 * back out through the chosen, picked and colorPicked signals. A swatch holds one picker at a
 * time, builds a new one on each opening, and relays its picked colours. The picker keeps its own
 * HSB state, so it does not lose hue when the colour passes through grey.
 */
#include "inspector/shared/InspectorControls.h"

#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "editor/EditorState.h"
#include "widgets/FieldLook.h"
#include "widgets/SymbolIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace knt::inspector {

QColor toQColor(ColorRGBA c)
{
    // Components are clamped before fromRgbF, so 1.2 becomes 1 and −0.1 becomes 0.
    auto u = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(u(c.r)), float(u(c.g)), float(u(c.b)), float(u(c.a)));
}

ColorRGBA fromQColor(const QColor& q)
{
    // toRgb first converts a colour held in HSV or another spec, so the F getters read RGB
    // channels.
    const QColor c = q.toRgb();
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// ---- section ----

InspectorSection::InspectorSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* heading = new QLabel(title.toUpper());
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(f);
    heading->setForegroundRole(QPalette::PlaceholderText);
    box->addWidget(heading);
    // Rows get their own nested layout, spaced 6 apart, while the heading sits 8 above them.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    box->addLayout(m_rows);
}

void InspectorSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

// ---- strips of cells ----

namespace {

// A checkable cell that reads its strip's look and outline when painting, so it must be created
// with a CellStrip as parent.
class StripCell final : public QToolButton {
public:
    StripCell(CellStrip* strip, std::string_view symbol, const QString& text, bool divider)
        : QToolButton(strip), m_strip(strip), m_symbol(symbol), m_divider(divider)
    {
        setCheckable(true);
        setText(text);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(22);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {24, 22}; }
    QSize minimumSizeHint() const override { return {16, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool alignment = m_strip->look() == StripLook::alignment;
        const bool on = isChecked();
        const QRectF r = QRectF(rect());
        const QColor text = palette().color(QPalette::WindowText);
        QColor ink = palette().color(QPalette::PlaceholderText);
        if (alignment && on) {
            QPainterPath cell;
            cell.addRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
            p.fillPath(cell, Qt::white);
            p.setPen(QPen(withAlpha(text, 0.18), 0.5));
            p.drawPath(cell);
            ink = palette().color(QPalette::Highlight);
        } else if (!alignment) {
            // Clipped to the strip's outline, which is drawn again over an on cell.
            const QPainterPath plate = m_strip->plate().translated(-QPointF(pos()));
            p.setClipPath(plate);
            if (on) {
                p.fillRect(r, palette().color(QPalette::Highlight));
                p.setPen(QPen(withAlpha(text, 0.18), 0.5));
                p.drawPath(plate);
                ink = Qt::white;
            }
            if (m_divider)
                p.fillRect(QRectF(r.right() - 0.5, r.center().y() - 7, 0.5, 14), withAlpha(text, 0.18));
        }
        // An empty symbol name means the cell's text is drawn instead.
        if (m_symbol.empty()) {
            QFont f = font();
            f.setPixelSize(11);
            f.setWeight(QFont::Medium);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(r, Qt::AlignCenter, QToolButton::text());
            return;
        }
        // The symbol: in the callout size on an alignment strip, 12 points on a toggle.
        const int size = alignment ? 14 : 12;
        const QPixmap symbol = symbolPixmap(m_symbol, size, ink, devicePixelRatioF());
        // Centres the pixmap. For example, with a centre at 12 and a size of 14, the top-left
        // corner lands at 5.
        p.drawPixmap(QPointF(r.center().x() - size / 2.0, r.center().y() - size / 2.0), symbol);
    }

private:
    static QColor withAlpha(QColor c, double alpha)
    {
        // Multiplies the existing alpha rather than replacing it, so a palette colour that is
        // already translucent gets fainter still.
        c.setAlphaF(c.alphaF() * float(alpha));
        return c;
    }

    CellStrip* m_strip;
    // Only a view: the symbol text passed to addCell must outlive the cell.
    std::string_view m_symbol;
    bool m_divider;
};

} // namespace

CellStrip::CellStrip(StripLook look, QWidget* parent) : QWidget(parent), m_look(look)
{
    auto* h = new QHBoxLayout(this);
    // On the alignment look, a 2-point inset keeps the white on-cells inside the plate's outline.
    const int inset = look == StripLook::alignment ? 2 : 0;
    h->setContentsMargins(inset, inset, inset, inset);
    h->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QToolButton* CellStrip::addCell(std::string_view symbol, const QString& text, bool trailingDivider)
{
    auto* cell = new StripCell(this, symbol, text, trailingDivider);
    // A stretch of 1 makes every cell share the width equally. The cast holds because the
    // constructor installed a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->addWidget(cell, 1);
    return cell;
}

QPainterPath CellStrip::plate() const
{
    // Shared by the strip's own painting and by each cell's clip, so both follow the same corner
    // radius.
    const double radius = m_look == StripLook::alignment ? 6 : 5;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    return path;
}

void CellStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool alignment = m_look == StripLook::alignment;
    QColor fill = palette().color(QPalette::WindowText);
    QColor outline = fill;
    // The plate's translucent fill and outline scale the text colour's alpha: 0.06 and 0.12 on the
    // alignment look, 0.04 and 0.18 otherwise.
    fill.setAlphaF(fill.alphaF() * (alignment ? 0.06f : 0.04f));
    outline.setAlphaF(outline.alphaF() * (alignment ? 0.12f : 0.18f));
    const QPainterPath path = plate();
    p.fillPath(path, fill);
    p.setPen(QPen(outline, 0.5));
    p.drawPath(path);
}

QWidget* keyframeDiamondPlaceholder()
{
    auto* cell = new QWidget;
    // Draws nothing; it only takes 14 points of width in a layout.
    cell->setFixedSize(14, 1);
    return cell;
}

// ---- diamond ----

KeyframeDiamond::KeyframeDiamond(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFixedSize(20, 22);
    setCursor(Qt::ArrowCursor);
}

void KeyframeDiamond::setStatus(Status status, double playhead, bool removes)
{
    // The playhead is shown to two decimals, e.g. 1.5 → "Set keyframe at 1.50s".
    const QString help = (removes ? QStringLiteral("Remove keyframe at ") : QStringLiteral("Set keyframe at ")) +
        QString::asprintf("%.2fs", playhead);
    setToolTip(help);
    setAccessibleName(help);
    // The text is refreshed on every call because the playhead moves, but a repaint happens only
    // when the status changes.
    if (status != m_status) {
        m_status = status;
        update();
    }
}

void KeyframeDiamond::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled diamond is drawn at kLockedOpacity for every status.
    if (!isEnabled())
        p.setOpacity(kLockedOpacity);
    const QPointF c = QRectF(rect()).center();
    const double r = 5.5;
    QPainterPath diamond;
    diamond.moveTo(c.x(), c.y() - r);
    diamond.lineTo(c.x() + r, c.y());
    diamond.lineTo(c.x(), c.y() + r);
    diamond.lineTo(c.x() - r, c.y());
    diamond.closeSubpath();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    switch (m_status) {
    case Status::waiting: {
        // An hourglass in the diamond's place.
        p.setPen(QPen(secondary, 1.2));
        // Listing the points top-left, top-right, bottom-left, bottom-right makes the outline
        // cross itself at the centre.
        QPolygonF glass{{c.x() - 4, c.y() - 5}, {c.x() + 4, c.y() - 5}, {c.x() - 4, c.y() + 5}, {c.x() + 4, c.y() + 5}};
        p.drawPolygon(glass);
        break;
    }
    case Status::keyed: {
        QColor glow = accent;
        glow.setAlphaF(0.6f);
        // A thick translucent stroke under the solid fill forms a halo around the keyed diamond.
        p.setPen(QPen(glow, 3));
        p.drawPath(diamond);
        p.setPen(Qt::NoPen);
        p.fillPath(diamond, accent);
        break;
    }
    case Status::animated: {
        QColor a = accent;
        a.setAlphaF(0.45f);
        p.fillPath(diamond, a);
        break;
    }
    case Status::none:
        p.setPen(QPen(secondary, 1.2));
        p.drawPath(diamond);
        break;
    }
}

// ---- pop-up ----

InspectorPopUp::InspectorPopUp(QWidget* parent) : QComboBox(parent)
{
    setFixedHeight(22);
    // The row gives the width: long option labels must not widen the panel.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The extra label added by setOptions sits at index m_options.size(), so this test keeps it
    // from ever being emitted.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0 && index < m_options.size())
            Q_EMIT chosen(index);
    });
}

void InspectorPopUp::setOptions(const QStringList& options, const QString& current)
{
    // An empty current label chooses no option (a selection that disagrees) and adds no entry.
    const bool extra = !current.isEmpty() && !options.contains(current);
    // Rebuilds only when something differs. For example, options {A,B} with current "C" expect 3
    // items and the text "C".
    if (options != m_options || count() != options.size() + (extra ? 1 : 0) || currentText() != current) {
        // Blocked so that clear, addItems and setCurrentIndex emit nothing while the list is
        // rebuilt.
        const QSignalBlocker block(this);
        clear();
        m_options = options;
        addItems(options);
        // −1 when current is empty, which leaves no item chosen.
        int index = options.indexOf(current);
        if (extra) {
            // A current label outside the options is shown but never reported.
            addItem(current);
            index = options.size();
        }
        setCurrentIndex(index);
    }
}

// ---- colour picker ----

namespace {

constexpr int kMargin = 12;
constexpr int kColumn = 220;
constexpr int kChip = 18;
constexpr int kPadTop = kMargin;
// Vertical layout of the picker: hue strip at 162, alpha strip at 186, palette at 210, hex row at
// 326, total height 360.
constexpr int kHueTop = kPadTop + 140 + 10;
constexpr int kAlphaTop = kHueTop + 14 + 10;
constexpr int kPaletteTop = kAlphaTop + 14 + 10;
constexpr int kHexTop = kPaletteTop + 5 * kChip + 4 * 4 + 10;
constexpr int kPickerH = kHexTop + 22 + kMargin;

// Each entry is six hex digits read by parseHex, or the CLEAR marker for the transparent chip.
constexpr const char* kPalette[ColorPicker::paletteRowCount][ColorPicker::paletteColumnCount] = {
    {"FF1744", "FF6F00", "FFC400", "FFEA00", "C6FF00", "00E676", "1DE9B6", "00E5FF", "2979FF", "651FFF", "F50057"},
    {"EF4444", "F97316", "F59E0B", "EAB308", "84CC16", "22C55E", "10B981", "06B6D4", "3B82F6", "8B5CF6", "EC4899"},
    {"FCA5A5", "FDBA74", "FCD34D", "FDE68A", "BEF264", "86EFAC", "6EE7B7", "67E8F9", "93C5FD", "C4B5FD", "F9A8D4"},
    {"991B1B", "9A3412", "92400E", "854D0E", "3F6212", "166534", "065F46", "155E75", "1E40AF", "5B21B6", "9D174D"},
    {"FFFFFF", "F3F4F6", "D1D5DB", "9CA3AF", "6B7280", "4B5563", "374151", "1F2937", "111827", "000000", "CLEAR"},
};

QColor primaryAt(const QWidget* w, double alpha)
{
    QColor c = w->palette().color(QPalette::WindowText);
    // Replaces the alpha outright, unlike withAlpha in the strip cells.
    c.setAlphaF(float(alpha));
    return c;
}

// A knob: white over a thin dark line, so it shows on light and dark colours alike.
void paintKnob(QPainter& p, const QRectF& r, double radius)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 153), 0.5));
    // A thin dark ring one point outside a white ring, so the knob shows against light and dark
    // colours.
    p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    p.setPen(QPen(Qt::white, 2));
    p.drawRoundedRect(r, radius, radius);
}

// A preset chip: the colour in a rounded square, or the checkerboard crossed by a red line.
class PaletteChip : public QAbstractButton {
public:
    PaletteChip(const char* entry, QWidget* parent) : QAbstractButton(parent), m_entry(QString::fromLatin1(entry))
    {
        setFixedSize(kChip, kChip);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        const QString help = clear() ? QStringLiteral("No color (transparent)") : QStringLiteral("#") + m_entry;
        setToolTip(help);
        setAccessibleName(help);
    }
    bool clear() const { return m_entry == QLatin1String("CLEAR"); }
    const QString& entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath shape;
        shape.addRoundedRect(r, 3, 3);
        if (clear()) {
            p.save();
            p.setClipPath(shape);
            ColorPicker::paintCheckerboard(p, r);
            p.restore();
            p.setPen(QPen(QColor(255, 59, 48), 1.5));
            // A red diagonal runs from the bottom-left to the top-right corner.
            p.drawLine(QPointF(1, height() - 1), QPointF(width() - 1, 1));
        } else {
            // Six hex digits split into bytes: the high byte is red and the low byte is blue.
            const uint n = m_entry.toUInt(nullptr, 16);
            p.fillPath(shape, QColor::fromRgb((n >> 16) & 255, (n >> 8) & 255, n & 255));
        }
        p.setPen(QPen(primaryAt(this, 0.18), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    QString m_entry;
};

} // namespace

const char* ColorPicker::paletteEntry(int row, int column)
{
    // Out-of-range indices give nullptr rather than reading past the table.
    if (row < 0 || row >= paletteRowCount || column < 0 || column >= paletteColumnCount)
        return nullptr;
    return kPalette[row][column];
}

std::optional<ColorPicker::HSB> ColorPicker::parseHex(const QString& text)
{
    QString digits = text.trimmed();
    // The string is trimmed and every '#' is removed, so " #ff8800 " reads as "ff8800". The result
    // must be exactly six characters.
    digits.remove(QLatin1Char('#'));
    if (digits.size() != 6)
        return std::nullopt;
    for (QChar c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    const uint n = digits.toUInt(nullptr, 16);
    // Alpha is fixed at 1 for the conversion, but an HSB result carries none; callers decide the
    // alpha.
    return hsbOf(ColorRGBA{((n >> 16) & 255) / 255.0, ((n >> 8) & 255) / 255.0, (n & 255) / 255.0, 1});
}

ColorPicker::HSB ColorPicker::hsbOf(const ColorRGBA& c)
{
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double delta = mx - mn;
    HSB out;
    // Greys, including black and white, have no hue and get 0.
    if (delta <= 1e-9) {
        out.hue = 0;
    } else {
        double h;
        // Standard sector formula. For pure green (0,1,0), the max is g, so h = 0 + 2 = 2 and the
        // hue is 2/6 ≈ 0.333.
        if (mx == c.r)
            h = std::fmod((c.g - c.b) / delta, 6.0);
        else if (mx == c.g)
            h = (c.b - c.r) / delta + 2;
        else
            h = (c.r - c.g) / delta + 4;
        out.hue = h / 6;
        // fmod keeps the sign, so (1,0,0.5) gives h = −0.5 and a hue of −0.083, which wraps to
        // 0.917.
        if (out.hue < 0)
            out.hue += 1;
    }
    // Black has no saturation, and the test also avoids dividing by zero.
    out.sat = mx == 0 ? 0 : delta / mx;
    out.bri = mx;
    return out;
}

ColorRGBA ColorPicker::rgbOf(const HSB& hsb, double alpha)
{
    // The hue is wrapped into [0,1): −0.25 becomes 0.75 and 1.0 becomes 0.
    const double h = std::fmod(std::fmod(hsb.hue, 1.0) + 1, 1.0);
    const double h6 = h * 6;
    const double c = hsb.bri * hsb.sat;
    const double x = c * (1 - std::abs(std::fmod(h6, 2.0) - 1));
    const double m = hsb.bri - c;
    double r = 0, g = 0, b = 0;
    // Chooses the sector. For example, a hue of 0.5 gives h6 = 3; x equals c there, so sat 1 and
    // bri 1 give (0,1,1).
    switch (int(std::floor(h6)) % 6) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Clamping absorbs floating-point drift just outside 0…1.
    return {unit(r + m), unit(g + m), unit(b + m), unit(alpha)};
}

QString ColorPicker::hexOf(const ColorRGBA& c)
{
    // For example, 0.5 → 127.5 → lround gives 128 → "80". Alpha is left out of the text.
    auto b = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return QString::asprintf("%02X%02X%02X", b(c.r), b(c.g), b(c.b));
}

void ColorPicker::paintCheckerboard(QPainter& p, const QRectF& r)
{
    p.fillRect(r, Qt::white);
    QColor grey(128, 128, 128);
    grey.setAlphaF(0.45f);
    // ceil covers a partial square at the right or bottom edge; callers clip to their shape.
    const int columns = int(std::ceil(r.width() / 4));
    const int rows = int(std::ceil(r.height() / 4));
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            if ((row + col) % 2 == 0)
                p.fillRect(QRectF(r.left() + 4 * col, r.top() + 4 * row, 4, 4), grey);
}

// As a Qt::Popup, the picker is closed by a click outside it, which mousePressEvent also handles.
ColorPicker::ColorPicker(ColorRGBA color, QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFixedSize(kColumn + 2 * kMargin, kPickerH);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);

    for (int row = 0; row < paletteRowCount; ++row) {
        for (int col = 0; col < paletteColumnCount; ++col) {
            auto* chip = new PaletteChip(kPalette[row][col], this);
            // Chips sit 20 apart across and 22 apart down, starting at x = 13 and y = 210; column
            // 10 starts at x = 213.
            chip->move(kMargin + 1 + col * (kChip + 2), kPaletteTop + row * (kChip + 4));
            m_chips.push_back(chip);
            connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                if (chip->clear()) {
                    // The transparent chip sets only alpha to 0, keeping hue, saturation and
                    // brightness.
                    change(std::nullopt, std::nullopt, std::nullopt, 0.0);
                } else if (auto hsb = parseHex(chip->entry())) {
                    // A preset chip always makes the colour opaque.
                    change(hsb->hue, hsb->sat, hsb->bri, 1.0);
                }
            });
        }
    }

    auto* hexRow = new QWidget(this);
    hexRow->setGeometry(kMargin, kHexTop, kColumn, 22);
    auto* h = new QHBoxLayout(hexRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* hash = new QLabel(QStringLiteral("#"));
    hash->setFont(mono);
    hash->setForegroundRole(QPalette::PlaceholderText);
    h->addWidget(hash);
    m_hex = new QLineEdit;
    m_hex->setFont(mono);
    m_hex->setFrame(false);
    m_hex->setFixedHeight(22);
    m_hex->setPlaceholderText(QStringLiteral("Hex"));
    m_hex->setAccessibleName(QStringLiteral("Hex"));
    m_hex->setStyleSheet(QStringLiteral("QLineEdit { background: palette(base); border: none; border-radius: 5px; "
                                        "padding: 0px 6px; }"));
    // Only a click focuses it: opening the picker must not open the window's number-field gate.
    m_hex->setFocusPolicy(Qt::ClickFocus);
    h->addWidget(m_hex, 1);
    m_percent = new QLabel;
    m_percent->setFont(mono);
    m_percent->setForegroundRole(QPalette::PlaceholderText);
    m_percent->setFixedWidth(44);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(m_percent);
    // Return commits; leaving the field keeps the typed text and changes nothing.
    connect(m_hex, &QLineEdit::returnPressed, this, [this] {
        if (auto hsb = parseHex(m_hex->text()))
            change(hsb->hue, hsb->sat, hsb->bri, std::nullopt);
    });

    m_hex->setText(QStringLiteral("FFFFFF"));
    // Sets the HSB fields, alpha and m_known, and overwrites the hex text with the given colour.
    syncFrom(color);
}

QAbstractButton* ColorPicker::chip(int row, int column) const
{
    if (row < 0 || row >= paletteRowCount || column < 0 || column >= paletteColumnCount)
        return nullptr;
    // Chips were pushed row by row, so the index is row × columns + column.
    return m_chips[std::size_t(row * paletteColumnCount + column)];
}

ColorRGBA ColorPicker::color() const
{
    return rgbOf({m_hue, m_sat, m_bri}, m_alpha);
}

QString ColorPicker::percentText() const
{
    // For example, an alpha of 0.456 → 45.6 → shown as "46%".
    return QString::asprintf("%d%%", int(std::lround(m_alpha * 100)));
}

void ColorPicker::showAlpha()
{
    m_percent->setText(percentText());
}

void ColorPicker::setColor(ColorRGBA c)
{
    // Without this test, a picked colour echoed back would pass through hsbOf, and a grey or black
    // would reset the hue to 0, jumping the hue knob.
    if (m_known && *m_known == c)
        return; // our own write coming back, or nothing new
    syncFrom(c);
}

void ColorPicker::syncFrom(const ColorRGBA& c)
{
    const HSB hsb = hsbOf(c);
    m_hue = hsb.hue;
    m_sat = hsb.sat;
    m_bri = hsb.bri;
    m_alpha = c.a;
    m_known = c;
    m_hex->setText(hexOf(c));
    showAlpha();
    update();
}

void ColorPicker::change(std::optional<double> hue, std::optional<double> sat, std::optional<double> bri,
                         std::optional<double> alpha)
{
    bool changed = false;
    // Only a field that really changes counts, so a drag that stays on one spot emits nothing.
    auto take = [&changed](double& field, std::optional<double> v) {
        if (v && *v != field) {
            field = *v;
            changed = true;
        }
    };
    take(m_hue, hue);
    take(m_sat, sat);
    take(m_bri, bri);
    take(m_alpha, alpha);
    if (changed)
        pushOut();
}

void ColorPicker::pushOut()
{
    const ColorRGBA c = color();
    // Set before the signal so the echo through setColor is ignored.
    m_known = c;
    m_hex->setText(hexOf(c));
    showAlpha();
    update();
    Q_EMIT picked(c);
}

QRect ColorPicker::padRect() const
{
    // Pad, hue and alpha areas are all 220 wide at x = 12; the pad is 140 tall and the strips 14.
    return {kMargin, kPadTop, kColumn, 140};
}
QRect ColorPicker::hueRect() const
{
    return {kMargin, kHueTop, kColumn, 14};
}
QRect ColorPicker::alphaRect() const
{
    return {kMargin, kAlphaTop, kColumn, 14};
}

void ColorPicker::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline = primaryAt(this, 0.15);

    // Saturation left to right, brightness top to bottom, in the kept hue.
    const QRectF pad = padRect();
    QPainterPath padShape;
    padShape.addRoundedRect(pad, 6, 6);
    p.save();
    p.setClipPath(padShape);
    // A white-to-hue gradient runs across, with a transparent-to-black gradient laid over it down
    // the pad.
    QLinearGradient sat(pad.topLeft(), pad.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, toQColor(rgbOf({m_hue, 1, 1}, 1)));
    p.fillRect(pad, sat);
    QLinearGradient bri(pad.topLeft(), pad.bottomLeft());
    bri.setColorAt(0, QColor(0, 0, 0, 0));
    bri.setColorAt(1, Qt::black);
    p.fillRect(pad, bri);
    // For example, sat 0.5 and bri 0.25 put the knob at x = 122, y = 12 + 0.75 × 140 = 117.
    const QPointF mark(pad.left() + m_sat * pad.width(), pad.top() + (1 - m_bri) * pad.height());
    paintKnob(p, QRectF(mark.x() - 7, mark.y() - 7, 14, 14), 7);
    p.restore();
    p.setPen(QPen(outline, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(padShape);

    const QRectF hr = hueRect();
    QPainterPath hueShape;
    hueShape.addRoundedRect(hr, 7, 7);
    QLinearGradient hue(hr.topLeft(), hr.topRight());
    // Seven stops from 0 to 1. The last stop equals the first, because rgbOf wraps hue 1 to 0.
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, toQColor(rgbOf({i / 6.0, 1, 1}, 1)));
    p.fillPath(hueShape, hue);
    p.setPen(QPen(outline, 0.5));
    p.drawPath(hueShape);
    // The knob is 6×18, centred on the 14-tall strip, so it stands out 2 above and below, which is
    // the margin mousePressEvent accepts.
    paintKnob(p, QRectF(hr.left() + m_hue * hr.width() - 3, hr.top() + 7 - 9, 6, 18), 3);

    const QRectF ar = alphaRect();
    QPainterPath alphaShape;
    alphaShape.addRoundedRect(ar, 7, 7);
    p.save();
    p.setClipPath(alphaShape);
    paintCheckerboard(p, ar);
    QLinearGradient alpha(ar.topLeft(), ar.topRight());
    // Transparent to opaque in the current colour, over the checkerboard.
    alpha.setColorAt(0, toQColor(rgbOf({m_hue, m_sat, m_bri}, 0)));
    alpha.setColorAt(1, toQColor(rgbOf({m_hue, m_sat, m_bri}, 1)));
    p.fillRect(ar, alpha);
    p.restore();
    p.setPen(QPen(outline, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(alphaShape);
    paintKnob(p, QRectF(ar.left() + m_alpha * ar.width() - 3, ar.top() + 7 - 9, 6, 18), 3);
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (!rect().contains(p.toPoint())) {
        // A click on the swatch that opened it only closes it (the swatch toggles the picker).
        if (QWidget* owner = parentWidget();
            owner && owner->rect().contains(owner->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        close();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The strips' knobs stand out 2 points above and below and 3 to the sides: a press on them
    // counts, so a press just past an end still reaches that end.
    m_dragArea = padRect().contains(p.toPoint())                   ? 1
        : hueRect().adjusted(-3, -2, 3, 2).contains(p.toPoint())   ? 2
        : alphaRect().adjusted(-3, -2, 3, 2).contains(p.toPoint()) ? 3
                                                                   : 0;
    // The press itself applies a value, so a plain click sets the colour without a drag.
    dragAt(p);
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragAt(event->position());
}

void ColorPicker::mouseReleaseEvent(QMouseEvent*)
{
    // With the area reset, later moves do nothing until the next press chooses one.
    m_dragArea = 0;
}

void ColorPicker::dragAt(const QPointF& p)
{
    // The first pixel of an area is 0 and its last pixel 1, so a click on either end reaches it
    // (dividing by the full width, the last pixel would give 219/220: 99.5 %, never 1).
    auto frac = [](double a, const QRect& r, bool vertical) {
        // For width 220 the span is 219, so x = left + 219 gives exactly 1. max keeps a span of at
        // least 1 so it never divides by zero.
        const double span = std::max(1, (vertical ? r.height() : r.width()) - 1);
        return std::clamp(((vertical ? a - r.top() : a - r.left())) / span, 0.0, 1.0);
    };
    switch (m_dragArea) {
    case 1:
        // Brightness is inverted: the top of the pad is 1 and the bottom is 0.
        change(std::nullopt, frac(p.x(), padRect(), false), 1 - frac(p.y(), padRect(), true), std::nullopt);
        break;
    case 2:
        // Capped below 1, which keeps the hue in the range hsbOf produces.
        change(std::min(frac(p.x(), hueRect(), false), 0.9999), std::nullopt, std::nullopt, std::nullopt);
        break;
    case 3:
        change(std::nullopt, std::nullopt, std::nullopt, frac(p.x(), alphaRect(), false));
        break;
    default:
        break;
    }
}

// ---- swatch ----

ColorSwatch::ColorSwatch(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(44, 22);
    connect(this, &QToolButton::clicked, this, &ColorSwatch::openPicker);
}

void ColorSwatch::setColor(ColorRGBA color)
{
    // Equal colours do nothing, neither repaint nor picker update.
    if (color == m_color)
        return;
    m_color = color;
    // An open picker follows outside changes; a hidden one is replaced at the next opening anyway.
    if (m_picker && m_picker->isVisible())
        m_picker->setColor(color);
    update();
}

void ColorSwatch::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    // Kept enabled so the pointer over it can say that it is locked; clicks are ignored.
    if (locked) {
        setCursor(Qt::ForbiddenCursor);
        // Locking closes any open picker, and openPicker refuses to open a new one.
        if (m_picker)
            m_picker->close();
    } else {
        unsetCursor();
    }
    update();
}

void ColorSwatch::openPicker()
{
    if (m_locked)
        return;
    // Each opening starts from the bound colour.
    delete m_picker;
    m_picker = new ColorPicker(m_color, this);
    connect(m_picker, &ColorPicker::picked, this, [this](ColorRGBA c) {
        m_color = c;
        update();
        Q_EMIT colorPicked(c);
    });
    // Beside the swatch, on its leading side, kept on the screen.
    const QPoint at = mapToGlobal(QPoint(0, height() / 2));
    // Placed to the left of the swatch with a 6-point gap, centred on it vertically.
    QPoint pos(at.x() - m_picker->width() - 6, at.y() - m_picker->height() / 2);
    if (QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        // With no room on the left, the picker moves to the right of the swatch.
        if (pos.x() < avail.left())
            pos.setX(mapToGlobal(QPoint(width() + 6, 0)).x());
        // max keeps the clamp valid when the screen is narrower or shorter than the picker.
        pos.setX(std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - m_picker->width())));
        pos.setY(std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() - m_picker->height())));
    }
    m_picker->move(pos);
    m_picker->show();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_locked)
        p.setOpacity(0.45);
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    p.save();
    p.setClipPath(shape);
    ColorPicker::paintCheckerboard(p, r);
    // Drawn over the checkerboard, so a translucent colour shows the pattern through it.
    p.fillRect(r, toQColor(m_color));
    p.restore();
    p.setPen(QPen(primaryAt(this, 0.18), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (m_locked) {
        // The mark of a colour that follows something else.
        p.setOpacity(1);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QString mark = QStringLiteral("\u262F");
        // Drawn twice: a translucent dark copy half a point lower, then white on top.
        p.setPen(QColor(0, 0, 0, 102));
        p.drawText(QRectF(rect()).translated(0, 0.5), Qt::AlignCenter, mark);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, mark);
    }
}

// ---- number row ----

NumberRow::NumberRow(EditorState* /*state*/, const QString& label, bool withDiamond, QWidget* parent) : QWidget(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    m_label = new ScrubLabel(label);
    // A fixed 70-wide label, so fields in stacked rows start at the same x.
    m_label->setFixedWidth(70);
    m_field = new NumberEdit;
    m_field->setAccessibleName(label);
    box->addWidget(m_label);
    box->addWidget(m_field, 1);
    if (withDiamond) {
        m_diamond = new KeyframeDiamond;
        box->addWidget(m_diamond);
    }
}

bool NumberRow::busy() const
{
    // True while the field is focused for typing or the label is being dragged.
    return m_field->hasFocus() || m_label->dragging();
}

void NumberRow::setLocked(bool locked, const QString& help, bool blocked)
{
    // A row locked by its group's layout is disabled. A row whose move is blocked stays enabled, so
    // the pointer over it can show that it refuses the edit: its parts let the mouse through to the
    // row (no scrub, no typing, no key) and its field takes no focus.
    setEnabled(!locked || blocked);
    setToolTip(help);
    setAccessibleDescription(help);
    // A locked row is drawn at 0.45: its label and field text, the field's background, the diamond.
    QPalette pal = QApplication::palette(this);
    for (auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Highlight}) {
        QColor c = pal.color(QPalette::Active, role);
        c.setAlphaF(c.alphaF() * float(kLockedOpacity));
        pal.setColor(QPalette::Disabled, role, c);
        // A blocked row stays enabled, so its active and inactive colours must be dimmed as well.
        if (blocked) {
            pal.setColor(QPalette::Active, role, c);
            pal.setColor(QPalette::Inactive, role, c);
        }
    }
    setPalette(pal);
    setFieldDimmed(m_field, blocked);
    for (QWidget* part :
         {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_diamond)}) {
        // m_diamond is null when the row was built without a diamond.
        if (part)
            part->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
    }
    // A blocked field takes no focus, so no key edit can reach it.
    m_field->setFocusPolicy(blocked ? Qt::NoFocus : Qt::StrongFocus);
    if (blocked)
        setCursor(Qt::ForbiddenCursor);
    else
        unsetCursor();
}

} // namespace knt::inspector
