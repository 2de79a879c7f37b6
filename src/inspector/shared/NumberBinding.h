#pragma once

// The inspector's wiring of the shared number field (widgets/NumberField.h) for every number field of
// the inspector (layer rows, scene rows, item editors): its scrub label, typed values, arrow steps,
// Escape and the text it shows all go to one edit function of the field.
//
// - A label drag writes live from the scene as it was when the drag began; the whole drag is one
//   undo step (the engine's scrub).
// - A typed value and an arrow step are each one undoable edit; while the field has focus the
//   window's gate gathers them into one step, and Escape puts back the scene held at focus.
// - Text typed as the field takes it: each text is written from the scene as it was when the typing
//   began; text that is no number (a unit after the digits, say) takes the typing back.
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
#include "widgets/NumberField.h"

#include <functional>
#include <optional>
#include <string>

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
using ScrubLabel = knt::ScrubLabel;
using NumberEdit = knt::NumberField;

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
    // Keeps a typed value within the field's bounds; a typed value that, so kept, differs from the
    // value held by less than 0.0001 writes nothing.
    std::function<double(double)> clamp;
    std::string editName;  // the undo name of typed values and steps
    std::string scrubName; // the undo name of a label drag (editName when empty)
    // The field's one edit: writes the input into the active scene. Runs inside one undoable edit
    // for typed values and steps, and as a live write for every move of a drag.
    std::function<void(TweenScene&, const NumberInput&)> edit;
    // Whether each live write of a drag fits the text layers to their text (font size, padding).
    bool refitTextWhileScrubbing = false;
    // The typed text is taken when committed (Return, focus loss, an arrow step) instead of as typed.
    bool commitOnFinish = false;
    // Without the gate every commit and every step is its own undo step, also while focused.
    bool gated = true;
};

// The inspector's target of the shared number field (widgets/NumberField.h): typed values and steps
// are undoable edits of the active scene (gathered by the window's gate while the field has focus),
// a label drag is the engine's scrub (live writes, one step at its end), and Escape puts back the
// scene held at focus.
class NumberBinding : public NumberFieldBinding {
    Q_OBJECT
public:
    // `label` may be null (a field without a scrub label); so may `field` (a scrub label alone, which
    // drags the value of a field shown elsewhere or not at all). Lives as long as the field (the
    // label without one).
    NumberBinding(EditorState& state, InspectorEngine& engine, NumberEdit* field, ScrubLabel* label,
                  NumberFieldSpec spec);

    const NumberFieldSpec& spec() const;
};

} // namespace knt::inspector
