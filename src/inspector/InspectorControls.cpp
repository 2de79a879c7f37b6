/*
 * Implements the inspector's small editing widgets and how they fit together. A NumberRow puts a
 * ScrubLabel, a NumberEdit and an optional KeyframeDiamond side by side. The NumberEdit holds
 * typed text until Return or a focus change, works with EditorState's numeric undo gate, and steps
 * its value through CommandHub's arrow-step commands. A ColorSwatch creates one ColorPicker popup
 * on first click and reuses it; the picker's `picked` signal comes back through the swatch as
 * `colorPicked`. Colours move between ColorRGBA and QColor through clamped conversions.
 */
#include "inspector/InspectorControls.h"

#include "app/core/CommandHub.h"
#include "app/core/CommandNames.h"
#include "editor/EditorState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt::inspector {

QColor toQColor(ColorRGBA c)
{
    // Each component is clamped to 0–1 before fromRgbF, so a stored r of 1.2 becomes 1.0 and -0.1
    // becomes 0.
    auto u = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(u(c.r)), float(u(c.g)), float(u(c.b)), float(u(c.a)));
}

ColorRGBA fromQColor(const QColor& q)
{
    // The picker builds its colours with fromHsvF; toRgb turns them into RGB specs so redF, greenF
    // and blueF give real RGB components.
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
    // addRow puts rows in this inner layout below the heading, 6 px apart instead of the outer 8.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    box->addLayout(m_rows);
}

void InspectorSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

// ---- scrub label ----

ScrubLabel::ScrubLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFixedWidth(70);
    setCursor(Qt::SizeHorCursor);
}

void ScrubLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    // Pressing only records the start; nothing is emitted until the pointer moves.
    m_pressed = true;
    m_started = false;
    m_pressX = event->position().x();
}

void ScrubLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // dx is measured from the press point, not from the previous move, so each `scrubbed` carries
    // the whole offset since the press. Before the drag starts, a move of less than 1 px is
    // ignored so a plain click never scrubs.
    const double dx = event->position().x() - m_pressX;
    if (!m_started && std::abs(dx) < 1)
        return;
    m_started = true;
    Q_EMIT scrubbed(dx, event->modifiers());
}

void ScrubLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // `scrubEnded` follows only a drag that emitted `scrubbed` at least once; a click without
    // movement emits nothing.
    if (m_started) {
        m_started = false;
        Q_EMIT scrubEnded();
    }
}

// ---- number field ----

NumberEdit::NumberEdit(EditorState* state, QWidget* parent) : QLineEdit(parent), m_state(state)
{
    setProperty("kntGateField", true);
    setFixedHeight(22);
    setMinimumWidth(40);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        // textEdited fires for user edits but not for setText, so m_typing means the text holds
        // the user's unsubmitted input.
        m_typing = true;
        if (!takesCommits())
            Q_EMIT typed(t);
    });
    // Every NumberEdit subscribes to the same hub commands, so only the focused field reacts.
    // Shift counts only when the posted value is a bool that is true.
    auto step = [this](int direction) {
        return [this, direction](const QVariantMap& info) {
            if (!hasFocus())
                return;
            const QVariant shift = info.value(QStringLiteral("shift"));
            Q_EMIT stepped(direction, shift.typeId() == QMetaType::Bool && shift.toBool());
        };
    };
    CommandHub::shared()->subscribe(this, QString::fromLatin1(cmd::arrowStepUp), step(+1));
    CommandHub::shared()->subscribe(this, QString::fromLatin1(cmd::arrowStepDown), step(-1));
}

void NumberEdit::setGated(bool gated)
{
    m_gated = gated;
}

void NumberEdit::showValue(const QString& text, const QString& placeholder)
{
    // m_shown is the text that is restored after Escape, a commit or loss of focus. While the user
    // is typing, the visible text is not overwritten.
    m_shown = text;
    setPlaceholderText(placeholder);
    if (!m_typing && this->text() != text)
        setText(text);
}

void NumberEdit::finishTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    // After the commit, the field shows m_shown again; a slot connected to `committed` may already
    // have updated it through showValue. The second m_typing check leaves the text alone if typing
    // started again during the emit.
    if (takesCommits())
        Q_EMIT committed(text());
    if (!m_typing && text() != m_shown)
        setText(m_shown);
}

bool NumberEdit::event(QEvent* event)
{
    // Sent before the focus moves (and before the window's gate follows it to the next field):
    // the typed text becomes an edit of this field's own gate.
    if (event->type() == QEvent::FocusAboutToChange)
        finishTyping();
    return QLineEdit::event(event);
}

void NumberEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Typed text is dropped; when the field is gated, the gate it opened is cancelled rather
        // than committed.
        m_typing = false;
        if (m_state && m_gated)
            m_state->cancelNumericUndoGate();
        setText(m_shown);
        clearFocus();
        Q_EMIT escaped();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finishTyping();
        // Only a gated field gives up its focus after Return; an ungated one stays ready for more
        // typing.
        if (m_gated)
            clearFocus();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The window's key filter normally turns these into hub posts before they get here.
        CommandHub::shared()->post(QString::fromLatin1(event->key() == Qt::Key_Up ? cmd::arrowStepUp : cmd::arrowStepDown),
                                   {{QStringLiteral("shift"), bool(event->modifiers() & Qt::ShiftModifier)}});
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    // The window going inactive sends no FocusAboutToChange: the text is taken here then.
    finishTyping();
    QLineEdit::focusOutEvent(event);
    // This runs after the base handler, so after losing focus the field always shows the stored
    // value, even when finishTyping returned early.
    setText(m_shown);
}

// ---- diamond ----

KeyframeDiamond::KeyframeDiamond(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFixedSize(20, 22);
    setCursor(Qt::ArrowCursor);
}

void KeyframeDiamond::setStatus(Status status, double playhead)
{
    // The tooltip is rebuilt on every call because the playhead changes; a playhead of 1.234 gives
    // "Set keyframe at 1.23s". A repaint happens only when the status changes.
    const QString help = (status == Status::keyed ? QStringLiteral("Remove keyframe at ") : QStringLiteral("Set keyframe at ")) +
                         QString::asprintf("%.2fs", playhead);
    setToolTip(help);
    setAccessibleName(help);
    if (status != m_status) {
        m_status = status;
        update();
    }
}

void KeyframeDiamond::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Half-diagonal of the diamond; in the 20×22 button it is centred at (10, 11).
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
        // The corners run top-left, top-right, bottom-left, bottom-right, so the closed polygon's
        // edges cross and form an hourglass.
        QPolygonF glass{{c.x() - 4, c.y() - 5}, {c.x() + 4, c.y() - 5}, {c.x() - 4, c.y() + 5}, {c.x() + 4, c.y() + 5}};
        p.drawPolygon(glass);
        break;
    }
    case Status::keyed: {
        // A wide, translucent stroke is drawn first as a halo, then the solid fill covers its
        // inner half.
        QColor glow = accent;
        glow.setAlphaF(0.35f);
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
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // The extra item that shows a current label outside the options has an index past
        // m_options, so choosing it emits nothing.
        if (index >= 0 && index < m_options.size())
            Q_EMIT chosen(index);
    });
}

void InspectorPopUp::setOptions(const QStringList& options, const QString& current)
{
    // The list is rebuilt only if the options differ, the item count is wrong, or the shown text
    // differs. The expected count is the options plus one when current is absent. Example: options
    // {A, B} with current "C" gives 3 items, and index 2 is selected. Signals are blocked, so the
    // rebuild emits neither activated nor chosen.
    if (options != m_options || count() != options.size() + (options.contains(current) ? 0 : 1) ||
        currentText() != current) {
        const QSignalBlocker block(this);
        clear();
        m_options = options;
        addItems(options);
        int index = options.indexOf(current);
        if (index < 0) {
            // A current label outside the options is shown but never reported.
            addItem(current);
            index = options.size();
        }
        setCurrentIndex(index);
    }
}

// ---- colour picker ----

namespace {

constexpr int kPickerW = 232;
constexpr int kChip = 18;

std::optional<ColorRGBA> parseHex(QString text, double alpha)
{
    // Every '#' is removed and the rest is trimmed. Exactly six hex digits are needed; "#FF8000"
    // gives (1, 128/255, 0, alpha). Hex carries no alpha, so the caller's alpha is kept.
    text.remove(QLatin1Char('#'));
    text = text.trimmed();
    if (text.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return ColorRGBA{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, alpha};
}

QString hexOf(ColorRGBA c)
{
    // Components are clamped and rounded to 0–255; 0.5 becomes 128, written as "80".
    auto b = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return QString::asprintf("%02X%02X%02X", b(c.r), b(c.g), b(c.b));
}

} // namespace

const std::vector<ColorRGBA>& ColorPicker::chipColors()
{
    // Built once on first use and shared by every picker. Each literal is six hex digits, so
    // parseHex never returns nullopt here.
    static const std::vector<ColorRGBA> chips = [] {
        std::vector<ColorRGBA> v;
        for (const char* hex : {"000000", "3A3A3C", "8E8E93", "D1D1D6", "FFFFFF", "FF3B30", "FF9500", "FFCC00", "34C759",
                                "00C7BE", "30B0C7", "32ADE6", "007AFF", "5856D6", "AF52DE", "FF2D55", "A2845E", "1C1C1E",
                                "F2F2F7", "0A84FF"})
            v.push_back(*parseHex(QString::fromLatin1(hex), 1));
        return v;
    }();
    return chips;
}

ColorPicker::ColorPicker(ColorRGBA color, QWidget* parent) : QFrame(parent, Qt::Popup), m_color(color)
{
    setFixedSize(kPickerW, 270);
    setFrameShape(QFrame::StyledPanel);
    m_hex = new QLineEdit(this);
    // The hex field sits at the bottom, under the two chip rows that end at y 210.
    m_hex->setGeometry(10, 238, kPickerW - 20, 22);
    m_hex->setPlaceholderText(QStringLiteral("Hex"));
    // Only a click focuses it: opening the picker must not open the window's number-field gate.
    m_hex->setFocusPolicy(Qt::ClickFocus);
    setFocusPolicy(Qt::StrongFocus);
    m_hex->setText(hexOf(color));
    connect(m_hex, &QLineEdit::editingFinished, this, [this] {
        // m_updatingHex ignores editingFinished while setColor rewrites the field. A parsed hex
        // keeps the current alpha.
        if (m_updatingHex)
            return;
        if (auto c = parseHex(m_hex->text(), m_color.a))
            choose(*c);
    });
}

void ColorPicker::setColor(ColorRGBA color)
{
    m_color = color;
    m_updatingHex = true;
    // Text the user is editing in the hex field is not replaced.
    if (!m_hex->hasFocus())
        m_hex->setText(hexOf(color));
    m_updatingHex = false;
    update();
}

void ColorPicker::choose(ColorRGBA c)
{
    // Choosing the colour already held emits nothing.
    if (c == m_color)
        return;  // the same colour twice writes once
    setColor(c);
    Q_EMIT picked(c);
}

QRect ColorPicker::fieldRect() const { return {10, 10, kPickerW - 20, 110}; }
QRect ColorPicker::hueRect() const { return {10, 128, kPickerW - 20, 12}; }
QRect ColorPicker::alphaRect() const { return {10, 148, kPickerW - 20, 12}; }
QRect ColorPicker::chipRect(int i) const
{
    // There are ten chips per row, 21 px apart across and 22 px apart down. Chip 13 is column 3,
    // row 1, at (73, 192).
    const int col = i % 10, row = i / 10;
    return {10 + col * (kChip + 3), 170 + row * (kChip + 4), kChip, kChip};
}

void ColorPicker::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cur = toQColor(m_color);
    // hsvHueF returns -1 for greys; 0 is used instead, so the field and marker show red hue.
    float h = cur.hsvHueF();
    if (h < 0)
        h = 0;
    // Saturation left to right, value top to bottom.
    const QRect f = fieldRect();
    QLinearGradient sat(f.topLeft(), f.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, QColor::fromHsvF(h, 1, 1));
    p.fillRect(f, sat);
    // A transparent-to-black vertical gradient over the white-to-hue horizontal one gives value
    // top to bottom.
    QLinearGradient val(f.topLeft(), f.bottomLeft());
    val.setColorAt(0, QColor(0, 0, 0, 0));
    val.setColorAt(1, Qt::black);
    p.fillRect(f, val);
    const QPointF mark(f.left() + cur.hsvSaturationF() * f.width(), f.top() + (1 - cur.valueF()) * f.height());
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(mark, 5, 5);

    const QRect hr = hueRect();
    QLinearGradient hue(hr.topLeft(), hr.topRight());
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsvF(std::min(i / 6.0, 0.9999), 1, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(hue);
    p.drawRoundedRect(hr, 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(hr.left() + h * hr.width(), hr.center().y() + 0.5), 6, 6);

    const QRect ar = alphaRect();
    QLinearGradient alpha(ar.topLeft(), ar.topRight());
    QColor clear = cur;
    clear.setAlphaF(0);
    QColor solid = cur;
    solid.setAlphaF(1);
    alpha.setColorAt(0, clear);
    alpha.setColorAt(1, solid);
    p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    p.setBrush(alpha);
    p.drawRoundedRect(ar, 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(ar.left() + m_color.a * ar.width(), ar.center().y() + 0.5), 6, 6);

    const auto& chips = chipColors();
    for (int i = 0; i < int(chips.size()); ++i) {
        p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
        p.setBrush(toQColor(chips[std::size_t(i)]));
        p.drawEllipse(chipRect(i));
    }
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Drag areas are 1 field, 2 hue, 3 alpha, 0 none. The thin hue and alpha bars also accept
    // presses 4 px above and below. A press outside the popup's own rectangle closes it.
    m_dragArea = fieldRect().contains(p) ? 1 : hueRect().adjusted(0, -4, 0, 4).contains(p) ? 2
                 : alphaRect().adjusted(0, -4, 0, 4).contains(p)                           ? 3
                                                                                           : 0;
    if (m_dragArea == 0 && !rect().contains(p)) {
        close();
        return;
    }
    pickAt(p, true);
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position().toPoint(), false);
}

// Starts from the current HSV and changes only the component of the pressed area, so dragging hue
// keeps saturation and value. Moves in area 0 do nothing; chips respond only to a press.
void ColorPicker::pickAt(const QPoint& p, bool press)
{
    QColor cur = toQColor(m_color);
    float h = std::max(cur.hsvHueF(), 0.0f), s = cur.hsvSaturationF(), v = cur.valueF();
    // Position as a clamped fraction of the area. For example, x 120 in the field (left 10, width
    // 212) gives 110/212 ≈ 0.52.
    auto frac = [](int a, int lo, int w) { return std::clamp(double(a - lo) / w, 0.0, 1.0); };
    switch (m_dragArea) {
    case 1: {
        const QRect f = fieldRect();
        s = float(frac(p.x(), f.left(), f.width()));
        v = float(1 - frac(p.y(), f.top(), f.height()));
        choose(fromQColor(QColor::fromHsvF(h, s, v, float(m_color.a))));
        return;
    }
    case 2: {
        const QRect r = hueRect();
        h = float(std::min(frac(p.x(), r.left(), r.width()), 0.9999));
        choose(fromQColor(QColor::fromHsvF(h, s, v, float(m_color.a))));
        return;
    }
    case 3: {
        const QRect r = alphaRect();
        ColorRGBA c = m_color;
        c.a = frac(p.x(), r.left(), r.width());
        choose(c);
        return;
    }
    default: break;
    }
    if (!press)
        return;
    const auto& chips = chipColors();
    for (int i = 0; i < int(chips.size()); ++i) {
        if (chipRect(i).contains(p)) {
            ColorRGBA c = chips[std::size_t(i)];
            // A chip keeps the current alpha, but a fully transparent colour becomes opaque so the
            // choice is visible.
            c.a = m_color.a > 0 ? m_color.a : 1;
            choose(c);
            return;
        }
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
    // An unchanged colour returns early, so an open picker is not reset while it is being dragged.
    if (color == m_color)
        return;
    m_color = color;
    if (m_picker)
        m_picker->setColor(color);
    update();
}

void ColorSwatch::openPicker()
{
    // The picker is created once as a child and reused. Its picks update the swatch directly and
    // are re-emitted as colorPicked.
    if (!m_picker) {
        m_picker = new ColorPicker(m_color, this);
        connect(m_picker, &ColorPicker::picked, this, [this](ColorRGBA c) {
            m_color = c;
            update();
            Q_EMIT colorPicked(c);
        });
    }
    m_picker->setColor(m_color);
    // The picker's right edge lines up with the swatch's right edge, 4 px below it.
    m_picker->move(mapToGlobal(QPoint(width() - m_picker->width(), height() + 4)));
    m_picker->show();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A checkerboard under translucent colours.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r, 5, 5);
    p.setClipPath(clip);
    p.fillRect(r, Qt::white);
    for (int y = 0; y < height(); y += 6)
        for (int x = (y / 6) % 2 * 6; x < width(); x += 12)
            p.fillRect(QRect(x, y, 6, 6), QColor(210, 210, 210));
    p.fillRect(r, toQColor(m_color));
    p.restore();
    p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    p.drawRoundedRect(r, 5, 5);
}

// ---- number row ----

NumberRow::NumberRow(EditorState* state, const QString& label, bool withDiamond, QWidget* parent) : QWidget(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    m_label = new ScrubLabel(label);
    m_field = new NumberEdit(state);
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
    // The row counts as busy while its field has focus or its label is being dragged.
    return m_field->hasFocus() || m_label->dragging();
}

void NumberRow::setLocked(bool locked, const QString& help)
{
    // Disabling the row also disables the label, field and diamond inside it.
    setEnabled(!locked);
    setToolTip(help);
    setAccessibleDescription(help);
}

} // namespace knt::inspector
