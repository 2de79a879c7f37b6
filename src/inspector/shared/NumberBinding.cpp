/*
 * Adapts an inspector number field's spec to the shared number field's target interface.
 * InspectorNumberTarget takes the field's begin, write, commit and cancel calls for each gesture
 * and turns them into scene edits, either through EditorState or through the engine's scrub. Focus
 * and typing each snapshot the active scene when they begin, so a typing run rewrites from the
 * scene it started with and text that is no number can be taken back. Two flags record whether
 * typing wrote anything and whether anything was edited since focus; cancel uses them to choose
 * between resetting the undo gate and writing the snapshot back. rulesOf derives the field's
 * display and commit rules from the same spec.
 */
#include "inspector/shared/NumberBinding.h"

#include "editor/EditorState.h"
#include "inspector/shared/InspectorEngine.h"

namespace knt::inspector {

namespace {

class InspectorNumberTarget final : public NumberTarget {
public:
    InspectorNumberTarget(EditorState& state, InspectorEngine& engine, NumberFieldSpec spec)
        : spec(std::move(spec)), m_state(state), m_engine(engine)
    {
        // The constructor parameter shadows the member, so `this->` reaches the moved-into spec.
        // An empty scrub name falls back to the edit name, so a drag's undo step is named like the
        // field's typed edits.
        if (this->spec.scrubName.empty())
            this->spec.scrubName = this->spec.editName;
    }

    // A spec without a value reader reads as no value, the same as a selection that disagrees.
    std::optional<double> read() const override { return spec.value ? spec.value() : std::nullopt; }

    void begin(NumberGesture gesture) override
    {
        switch (gesture) {
        case NumberGesture::focus:
            // The scene as it was when the field took focus: the baseline of edits that keep a ratio.
            m_focusScene = m_state.activeScene();
            m_focusEdited = false;
            break;
        case NumberGesture::typing:
            m_typingScene = m_state.activeScene();
            m_typedWritten = false;
            break;
        case NumberGesture::scrub:
            m_engine.scrubBegin(spec.scrubName);
            break;
        }
    }

    void write(const NumberChange& change) override
    {
        NumberInput in;
        // Any change kind other than typed or step is handled as a scrub.
        in.kind = change.kind == NumberChange::Kind::typed ? NumberInput::Kind::typed
            : change.kind == NumberChange::Kind::step      ? NumberInput::Kind::step
                                                           : NumberInput::Kind::scrub;
        in.value = change.value;
        in.direction = change.direction;
        in.dx = change.dx;
        in.shift = change.shift;
        in.alt = change.alt;
        if (in.kind == NumberInput::Kind::scrub) {
            m_engine.scrubBegin(spec.scrubName);
            // The edit gets the engine's drag-start snapshot as its baseline, so each move is
            // computed from that scene rather than stacked on the previous move.
            in.baseline = m_engine.scrubSnapshot();
            m_engine.scrubWrite([&](TweenScene& scene) { spec.edit(scene, in); }, spec.refitTextWhileScrubbing);
            return;
        }
        // Null when no focus gesture has begun, or after the focus commit or cancel.
        in.baseline = m_focusScene ? &*m_focusScene : nullptr;
        if (in.kind == NumberInput::Kind::typed && m_typingScene) {
            // Each text of a typing run counts from the scene the run began with.
            run([&](TweenScene& scene) {
                // Restoring the snapshot first means typing "12" and then "123" writes 123 onto
                // the starting scene, not on top of the 12.
                scene = *m_typingScene;
                spec.edit(scene, in);
            });
            m_typedWritten = true;
            return;
        }
        run([&](TweenScene& scene) { spec.edit(scene, in); });
        // Records an edit since focus, so a later typing cancel does not reset the gate, which
        // would also drop this edit.
        m_focusEdited = true;
    }

    void commit(NumberGesture gesture) override
    {
        switch (gesture) {
        case NumberGesture::focus:
            m_focusScene.reset();
            m_typingScene.reset();
            break;
        case NumberGesture::typing:
            m_typingScene.reset();
            // Once the typing run commits, its writes count as focus edits, so a later typing
            // cancel only restores its own snapshot.
            m_focusEdited = m_focusEdited || m_typedWritten;
            m_typedWritten = false;
            break;
        case NumberGesture::scrub:
            m_engine.scrubEnd();
            break;
        }
    }

    void cancel(NumberGesture gesture) override
    {
        if (gesture == NumberGesture::typing) {
            // Text that is no number: what the typing wrote is taken back.
            if (!m_typedWritten || !m_typingScene)
                return;
            m_typedWritten = false;
            if (spec.gated && m_state.gateOpen() && !m_focusEdited) {
                // Nothing else was edited since the focus: the gate puts its scene back and holds it
                // again, so the field's gesture records no step.
                m_state.cancelNumericUndoGate();
                m_state.openNumericUndoGate();
            } else {
                // The typing snapshot already holds every edit made before the typing began, so
                // writing it back undoes only the typed text.
                const TweenScene back = *m_typingScene;
                m_state.liveWrite([&](TweenScene& scene) { scene = back; });
            }
            return;
        }
        if (gesture == NumberGesture::focus) {
            m_typingScene.reset();
            m_typedWritten = false;
            // Per the header's contract, cancelling the gate puts back the scene held at focus.
            if (spec.gated)
                m_state.cancelNumericUndoGate();
        }
    }

    NumberFieldSpec spec;

private:
    // Both branches run the edit inside doc.modifyScene on the active scene under the field's undo
    // name.
    void run(const std::function<void(TweenScene&)>& edit)
    {
        const std::string& name = spec.editName;
        if (spec.gated) {
            m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene(edit); });
            return;
        }
        // An ungated field: the commit or step is its own step even while the window's gate is open.
        const bool open = m_state.gateOpen();
        // The gate's gathered step is confirmed first, so this edit does not join it. The gate is
        // then reopened so that later gated edits in the window still gather.
        if (open)
            m_state.confirmNumericUndoGate();
        m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene(edit); });
        if (open)
            m_state.openNumericUndoGate();
    }

    EditorState& m_state;
    InspectorEngine& m_engine;
    std::optional<TweenScene> m_focusScene;
    std::optional<TweenScene> m_typingScene;
    bool m_typedWritten = false;
    bool m_focusEdited = false;
};

NumberFieldRules rulesOf(const InspectorEngine& engine, const NumberFieldSpec& spec)
{
    NumberFieldRules rules;
    const InspectorEngine* e = &engine;
    // The engine is reached through a captured pointer, so it must outlive the binding; the locale
    // is read again on each call.
    rules.liveLocale = [e] { return e->locale(); };
    rules.text =
        spec.format ? spec.format : std::function<QString(double)>([e](double v) { return e->formatNumber(v); });
    rules.placeholder = spec.placeholder;
    rules.mixedPlaceholder = spec.mixedPlaceholder;
    rules.clamp = spec.clamp;
    // Ungated fields always take their text on commit, and only gated fields let go on Return.
    rules.commitOnFinish = spec.commitOnFinish || !spec.gated;
    rules.returnLetsGo = spec.gated;
    return rules;
}

} // namespace

// The target and the rules are each built from their own copy of the one spec.
NumberBinding::NumberBinding(EditorState& state, InspectorEngine& engine, NumberEdit* field, ScrubLabel* label,
                             NumberFieldSpec spec)
    : NumberFieldBinding(std::make_unique<InspectorNumberTarget>(state, engine, spec), field, label,
                         rulesOf(engine, spec))
{ }

const NumberFieldSpec& NumberBinding::spec() const
{
    // The cast relies on the constructor having handed the base an InspectorNumberTarget.
    return static_cast<const InspectorNumberTarget&>(target()).spec;
}

} // namespace knt::inspector
