/*
 * Turns label drags, typed text, arrow presses and Escape into calls on a NumberTarget. ScrubLabel
 * reports each drag's whole horizontal distance since the press. NumberField keeps a typing flag
 * so showValue never overwrites text in progress, and emits typed, committed, stepped and escaped.
 * NumberFieldBinding parses and compares the text, opens and closes the focus, typing and scrub
 * gestures on the target, and calls refresh after every write so the field shows what the target
 * now holds. finishTyping is called before a focus commit and before a step, so pending text is
 * taken first.
 */
#include "widgets/NumberField.h"

#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "widgets/FieldLook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>

namespace knt {

// ---- scrub label ----------------------------------------------------------------------------------

ScrubLabel::ScrubLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::SizeHorCursor);
}

// A left press only arms the drag and records where it began; nothing is emitted until the pointer
// moves. Other buttons go to QLabel unchanged.
void ScrubLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    m_pressed = true;
    m_started = false;
    m_pressX = event->position().x();
    event->accept();
}

void ScrubLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const double dx = event->position().x() - m_pressX;
    // A wobble under one point emits nothing, so a plain click begins no gesture. Press at x=50
    // and move to 50.6: dx is 0.6 and is ignored; move on to 48: dx is -2 and the drag starts.
    if (!m_started && std::abs(dx) < 1)
        return;
    if (!m_started) {
        m_started = true;
        // Repaints once as dragging() turns true.
        update();
    }
    // The keys held now, not at the start of the drag.
    Q_EMIT scrubbed(dx, event->modifiers() | QGuiApplication::queryKeyboardModifiers());
}

void ScrubLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that never passed the 1-point threshold emits no scrubEnded, matching the binding,
    // which never began a scrub gesture for it.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_started) {
        m_started = false;
        update();
        Q_EMIT scrubEnded();
    }
}

// ---- field ----------------------------------------------------------------------------------------

NumberField::NumberField(QWidget* parent) : QLineEdit(parent)
{
    setProperty("kntGateField", true);
    setFixedHeight(22);
    setMinimumWidth(40);
    dressAsField(this);
    // textEdited fires only for the user's edits, not for setText, so showValue never marks the
    // field as typing. Fields that commit on finish keep the text until finishTyping emits
    // committed.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_typing = true;
        if (!m_onFinish)
            Q_EMIT typed(t);
    });
    auto step = [this](int direction) {
        // Every field subscribes to the same hub commands; only the focused one reacts, so one
        // post steps one field.
        return [this, direction](const QVariantMap& info) {
            if (!hasFocus())
                return;
            Q_EMIT stepped(direction, cmd::readBool(info, "shift").value_or(false));
        };
    };
    CommandHub::shared()->subscribe(this, QString::fromLatin1(cmd::arrowStepUp), step(+1));
    CommandHub::shared()->subscribe(this, QString::fromLatin1(cmd::arrowStepDown), step(-1));
}

void NumberField::showValue(const QString& text, const QString& placeholder)
{
    // Kept even while typing, so finishTyping, Escape and focus loss can put the held value back.
    m_shown = text;
    if (placeholderText() != placeholder)
        setPlaceholderText(placeholder);
    // Text being typed is left alone; only the remembered value changes.
    if (!m_typing && this->text() != text)
        setText(text);
}

void NumberField::finishTyping()
{
    if (!m_typing)
        return;
    // Cleared before the signals, so the binding's refresh inside them can show the new value
    // through showValue.
    m_typing = false;
    if (m_onFinish)
        Q_EMIT committed(text());
    Q_EMIT typingEnded();
    // Checked again because the signal handlers ran in between; text a handler did not replace
    // gives way to the held value.
    if (!m_typing && text() != m_shown)
        setText(m_shown);
}

bool NumberField::event(QEvent* event)
{
    // Sent before the focus moves (and before the window's undo gate follows it to the next field):
    // the typed text becomes an edit of this field's own gesture.
    if (event->type() == QEvent::FocusAboutToChange)
        finishTyping();
    return QLineEdit::event(event);
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The flag drops first, so the refresh in the binding's escaped handler can update
        // m_shown, and setText then shows that value. Ignoring the event lets Escape reach the
        // window as well.
        m_typing = false;
        Q_EMIT escaped();
        setText(m_shown);
        clearFocus();
        if (m_escapePasses)
            event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With returnLetsGo false the field keeps focus and the user can go on editing after the
        // value is taken.
        finishTyping();
        if (m_returnLetsGo)
            clearFocus();
        if (m_returnPasses)
            event->ignore();
        return;
    // Posted under the same command names the constructor subscribes to, with Shift in the "shift"
    // entry that the subscription reads.
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The window's key filter normally turns these into hub posts before they get here.
        CommandHub::shared()->post(
            QString::fromLatin1(event->key() == Qt::Key_Up ? cmd::arrowStepUp : cmd::arrowStepDown),
            {{QStringLiteral("shift"), bool(event->modifiers() & Qt::ShiftModifier)}});
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void NumberField::focusOutEvent(QFocusEvent* event)
{
    // The window going inactive sends no FocusAboutToChange: the text is taken here then.
    finishTyping();
    QLineEdit::focusOutEvent(event);
    // Leftover text, such as a refused number, gives way to the held value once focus is gone.
    if (text() != m_shown)
        setText(m_shown);
}

// ---- binding --------------------------------------------------------------------------------------

NumberFieldBinding::NumberFieldBinding(std::unique_ptr<NumberTarget> target, NumberField* field, ScrubLabel* label,
                                       NumberFieldRules rules)
    : QObject(field ? static_cast<QObject*>(field) : static_cast<QObject*>(label))
    , m_target(std::move(target))
    , m_field(field)
    , m_label(label)
    , m_rules(std::move(rules))
{
    // Copied into the field once here; changing rules() later does not change these field flags.
    if (field) {
        field->setCommitsOnFinish(m_rules.commitOnFinish);
        field->setReturnLetsGo(m_rules.returnLetsGo);
        field->setReturnPasses(m_rules.returnPasses);
        field->setEscapePasses(m_rules.escapePasses);
        // The filter watches focus so that a focus gesture spans the whole time the field has
        // focus.
        field->installEventFilter(this);
        connect(field, &NumberField::typed, this, [this](const QString& text) { takeText(text, true); });
        connect(field, &NumberField::committed, this, [this](const QString& text) { takeText(text, false); });
        connect(field, &NumberField::typingEnded, this, [this] { endTyping(); });
        connect(field, &NumberField::stepped, this, [this](int direction, bool shift) { step(direction, shift); });
        connect(field, &NumberField::escaped, this, [this] {
            // The typing run ends with neither a commit nor a cancel; the target is asked to
            // cancel only the focus gesture, and only while one is open.
            m_typingRun = false;
            if (m_focused)
                m_target->cancel(NumberGesture::focus);
            refresh();
        });
    }
    if (label) {
        connect(label, &ScrubLabel::scrubbed, this, [this](double dx, Qt::KeyboardModifiers m) { scrub(dx, m); });
        connect(label, &ScrubLabel::scrubEnded, this, [this] { endScrub(); });
    }
}

QString NumberFieldBinding::textOf(double value) const
{
    // localeNow is read at each call, so a live locale change shows at the next refresh.
    return m_rules.text ? m_rules.text(value) : formatNumberText(value, m_rules.localeNow(), m_rules.decimals);
}

void NumberFieldBinding::refresh()
{
    if (!m_field)
        return;
    const std::optional<double> v = m_target->read();
    // No value: empty text with the mixed placeholder, which is "Multiple" unless the rules set
    // another.
    if (!v) {
        m_field->showValue(QString(), m_rules.mixedPlaceholder);
        return;
    }
    m_field->showValue(textOf(*v), m_rules.placeholder);
}

bool NumberFieldBinding::busy() const
{
    return (m_field && m_field->hasFocus()) || (m_label && m_label->dragging());
}

bool NumberFieldBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        // m_focused keeps a repeated FocusIn from beginning a second focus gesture. The filter
        // runs before the field's own handlers, so on FocusOut the field's later finishTyping
        // finds nothing left to take.
        if (event->type() == QEvent::FocusIn && !m_focused) {
            m_focused = true;
            m_target->begin(NumberGesture::focus);
        } else if (event->type() == QEvent::FocusOut && m_focused) {
            m_field->finishTyping(); // text still pending belongs to this focus
            m_focused = false;
            m_target->commit(NumberGesture::focus);
            refresh();
        }
    }
    // Never consumes the event: the field still handles focus itself.
    return false;
}

void NumberFieldBinding::takeText(const QString& text, bool asTyped)
{
    const std::optional<double> parsed = parseNumberText(text, m_rules.localeNow(), m_rules.trim, m_rules.commaGroups);
    // Only as-typed text opens a run. Fields that commit on finish arrive with asTyped false, so
    // their writes fall only inside the focus gesture.
    if (asTyped && !m_typingRun) {
        m_typingRun = true;
        m_target->begin(NumberGesture::typing);
    }
    if (!parsed) {
        // Not a number: whatever this typing wrote is taken back; the text stays until the field
        // lets go of it, and then the field shows the value held again.
        if (asTyped)
            m_target->cancel(NumberGesture::typing);
        refresh();
        return;
    }
    // The clamp is used only for the comparison; the raw parse is what gets written. Clamp 0…100,
    // held 100, typed 150: 150 clamps to 100, the difference is 0, and nothing is written.
    const double compared = m_rules.clamp ? m_rules.clamp(*parsed) : *parsed;
    if (const std::optional<double> now = m_target->read(); now && std::abs(*now - compared) < 0.0001) {
        refresh(); // changes nothing
        return;
    }
    NumberChange change;
    change.kind = NumberChange::Kind::typed;
    change.value = *parsed;
    m_target->write(change);
    refresh(); // text being typed stays; the value it shows when the field lets go is the new one
}

void NumberFieldBinding::endTyping()
{
    // Only runs that began are committed; for commit-on-finish fields this just refreshes.
    if (m_typingRun) {
        m_typingRun = false;
        m_target->commit(NumberGesture::typing);
    }
    refresh();
}

void NumberFieldBinding::step(int direction, bool shift)
{
    // A typed value not yet taken goes first, so the step counts from it.
    if (m_field)
        m_field->finishTyping();
    NumberChange change;
    change.kind = NumberChange::Kind::step;
    change.direction = direction;
    change.shift = shift;
    // With step 0.5, direction -1, Shift held and shift factor 10, the offset is 0.5 × -1 × 10 =
    // -5. stepped is emitted only while the field has focus, so the write lands inside the open
    // focus gesture; a step opens no gesture of its own.
    change.offset = stepOffset(m_rules.step, direction, shift, m_rules.shiftFactor);
    m_target->write(change);
    refresh();
}

void NumberFieldBinding::scrub(double dx, Qt::KeyboardModifiers modifiers)
{
    // The first report of a drag opens the scrub gesture. Each write carries the whole drag since
    // the press, so the target works from the drag's start and does not add the moves up.
    if (!m_scrubbing) {
        m_scrubbing = true;
        m_target->begin(NumberGesture::scrub);
    }
    NumberChange change;
    change.kind = NumberChange::Kind::scrub;
    change.dx = dx;
    change.shift = modifiers & Qt::ShiftModifier;
    change.alt = modifiers & Qt::AltModifier;
    // Shift and Alt come from this move's keys, so pressing or releasing them mid-drag changes the
    // offset of the whole drag.
    change.offset = scrubOffset(m_rules.scrub, dx, change.shift, change.alt);
    m_target->write(change);
    refresh();
}

void NumberFieldBinding::endScrub()
{
    // scrubEnded comes only after a started drag; the guard still keeps a stray end from
    // committing a gesture that was never begun.
    if (m_scrubbing) {
        m_scrubbing = false;
        m_target->commit(NumberGesture::scrub);
    }
    refresh();
}

} // namespace knt
