#pragma once

// The one wiring of every number field of the inspector (layer rows, scene rows, item editors):
// its scrub label, typed values, arrow steps, Escape and the text it shows all go to one edit
// function of the field.
//
// - A label drag writes live from the scene as it was when the drag began; the whole drag is one
//   undo step (the engine's scrub).
// - A typed value and an arrow step are each one undoable edit; while the field has focus the
//   window's gate gathers them into one step, and Escape puts back the scene held at focus.
// - A field that takes its text when committed (Return or focus loss) commits before the focus
//   moves on, so the value lands in its own field's step, never in the next field's.
// - The field shows the value the document holds, also between arrow steps; only text the user is
//   typing is left alone until the field lets go of it.
//
// Wiring a field:
//   NumberFieldSpec spec;
//   spec.placeholder = "Y";
//   spec.editName = "Edit Y";
//   spec.value = [&] { return std::optional<double>(layer.transform.y); };
//   spec.edit = [&](TweenScene& scene, const NumberInput& in) { … write in.value / step / drag … };
//   auto* binding = new NumberBinding(state, engine, row->field(), row->label(), std::move(spec));
//   binding->refresh();  // from the editor's refresh

#include <QObject>
#include <QString>

#include "model/Scene.h"

#include <functional>
#include <optional>
#include <string>

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
class NumberEdit;
class ScrubLabel;

// What a gesture hands to the field's edit.
struct NumberInput {
    enum class Kind { typed, step, scrub };
    Kind kind = Kind::typed;
    double value = 0;   // typed: the number as typed (the edit clamps it)
    int direction = 0;  // step: +1 up, -1 down
    double dx = 0;      // scrub: the drag's horizontal translation since the press, in points
    bool shift = false; // step and scrub
    bool alt = false;   // scrub
    // typed and step: the scene as it was when the field took focus (none without focus);
    // scrub: the scene as it was when the drag began.
    const TweenScene* baseline = nullptr;
};

struct NumberFieldSpec {
    // The field's placeholder; "Multiple" (or mixedPlaceholder) while the selection disagrees.
    QString placeholder;
    QString mixedPlaceholder = QStringLiteral("Multiple");
    // The value the document holds; none while the selected items disagree (the field is empty).
    std::function<std::optional<double>()> value;
    // The text of a value (the engine's number text when not given).
    std::function<QString(double)> format;
    std::string editName;  // the undo name of typed values and steps
    std::string scrubName; // the undo name of a label drag (editName when empty)
    // The field's one edit: writes the input into the active scene. Runs inside one undoable edit
    // for typed values and steps, and as a live write for every move of a drag.
    std::function<void(TweenScene&, const NumberInput&)> edit;
    // After each live write of a drag (a text refit, say).
    std::function<void()> afterScrub;
    // The typed text is taken when committed (Return, focus loss, an arrow step) instead of as typed.
    bool commitOnFinish = false;
    // Without the gate every commit and every step is its own undo step, also while focused.
    bool gated = true;
};

class NumberBinding : public QObject {
    Q_OBJECT
public:
    // `label` may be null (a field without a scrub label); so may `field` (a scrub label alone, which
    // drags the value of a field shown elsewhere or not at all). Lives as long as the field (the
    // label without one).
    NumberBinding(EditorState& state, InspectorEngine& engine, NumberEdit* field, ScrubLabel* label,
                  NumberFieldSpec spec);

    // Shows the document's value (text being typed stays).
    void refresh();
    // A focused field or a running drag.
    bool busy() const;
    NumberEdit* field() const { return m_field; }
    ScrubLabel* label() const { return m_label; }
    const NumberFieldSpec& spec() const { return m_spec; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitText(const QString& text);
    void step(int direction, bool shift);
    void scrub(double dx, Qt::KeyboardModifiers modifiers);
    void run(const NumberInput& input);

    EditorState& m_state;
    InspectorEngine& m_engine;
    NumberEdit* m_field; // the binding is its child
    ScrubLabel* m_label; // lives in the same row as the field
    NumberFieldSpec m_spec;
    std::optional<TweenScene> m_focusScene;
};

} // namespace knt::inspector
