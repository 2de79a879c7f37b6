#include "inspector/NumberBinding.h"

#include "editor/EditorState.h"
#include "inspector/InspectorControls.h"
#include "inspector/InspectorEngine.h"

#include <QEvent>

namespace knt::inspector {

NumberBinding::NumberBinding(EditorState& state, InspectorEngine& engine, NumberEdit* field, ScrubLabel* label,
                             NumberFieldSpec spec)
    : QObject(field ? static_cast<QObject*>(field) : static_cast<QObject*>(label))
    , m_state(state)
    , m_engine(engine)
    , m_field(field)
    , m_label(label)
    , m_spec(std::move(spec))
{
    if (m_spec.scrubName.empty())
        m_spec.scrubName = m_spec.editName;
    if (field) {
        field->setGated(m_spec.gated);
        field->setCommitsOnFinish(m_spec.commitOnFinish);
        field->installEventFilter(this);
        connect(field, &NumberEdit::typed, this, [this](const QString& text) { commitText(text); });
        connect(field, &NumberEdit::committed, this, [this](const QString& text) { commitText(text); });
        connect(field, &NumberEdit::stepped, this, [this](int direction, bool shift) { step(direction, shift); });
        connect(field, &NumberEdit::escaped, this, [this] { refresh(); });
    }
    if (label) {
        connect(label, &ScrubLabel::scrubbed, this, [this](double dx, Qt::KeyboardModifiers m) { scrub(dx, m); });
        connect(label, &ScrubLabel::scrubEnded, this, [this] {
            m_engine.scrubEnd();
            refresh();
        });
    }
}

void NumberBinding::refresh()
{
    if (!m_field || !m_spec.value)
        return;
    const std::optional<double> v = m_spec.value();
    if (!v) {
        m_field->showValue(QString(), m_spec.mixedPlaceholder);
        return;
    }
    m_field->showValue(m_spec.format ? m_spec.format(*v) : m_engine.formatNumber(*v), m_spec.placeholder);
}

bool NumberBinding::busy() const
{
    return (m_field && m_field->hasFocus()) || (m_label && m_label->dragging());
}

bool NumberBinding::eventFilter(QObject* watched, QEvent* event)
{
    // The scene as it was when the field took focus: the baseline of edits that keep a ratio.
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            m_focusScene = m_state.activeScene();
        else if (event->type() == QEvent::FocusOut) {
            m_field->finishTyping(); // text still pending counts from the focus scene
            m_focusScene.reset();
        }
    }
    return false;
}

void NumberBinding::commitText(const QString& text)
{
    const std::optional<double> parsed = m_engine.parseNumber(text);
    if (!parsed)
        return; // not a number: nothing is written; the field shows the document again when it lets go
    if (m_spec.value) {
        const std::optional<double> now = m_spec.value();
        if (now && *now == *parsed && m_spec.commitOnFinish)
            return; // the shown value committed again
    }
    NumberInput in;
    in.kind = NumberInput::Kind::typed;
    in.value = *parsed;
    run(in);
    refresh(); // text being typed stays; the value it shows when the field lets go is the new one
}

void NumberBinding::step(int direction, bool shift)
{
    // A typed value not yet taken goes first, so the step counts from it.
    if (m_field)
        m_field->finishTyping();
    NumberInput in;
    in.kind = NumberInput::Kind::step;
    in.direction = direction;
    in.shift = shift;
    run(in);
    refresh();
}

void NumberBinding::scrub(double dx, Qt::KeyboardModifiers modifiers)
{
    m_engine.scrubBegin(m_spec.scrubName);
    NumberInput in;
    in.kind = NumberInput::Kind::scrub;
    in.dx = dx;
    in.shift = modifiers & Qt::ShiftModifier;
    in.alt = modifiers & Qt::AltModifier;
    in.baseline = m_engine.scrubSnapshot();
    m_state.liveWriteScene([&](TweenScene& scene) { m_spec.edit(scene, in); });
    if (m_spec.afterScrub)
        m_spec.afterScrub();
    refresh();
}

void NumberBinding::run(const NumberInput& input)
{
    NumberInput in = input;
    in.baseline = m_focusScene ? &*m_focusScene : nullptr;
    if (m_spec.gated) {
        m_state.mutate(m_spec.editName,
                       [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { m_spec.edit(s, in); }); });
        return;
    }
    // An ungated field: the commit or step is its own step even while the window's gate is open.
    const bool open = m_state.gateOpen();
    if (open)
        m_state.confirmNumericUndoGate();
    m_state.mutate(m_spec.editName,
                   [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { m_spec.edit(s, in); }); });
    if (open)
        m_state.openNumericUndoGate();
}

} // namespace knt::inspector
