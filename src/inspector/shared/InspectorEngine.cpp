/*
 * Runs the inspector's undoable gestures. A label scrub and a continuous-edit batch are each held
 * as a LiveEdit that opens on the first write and commits into one step. Scrub moves and batch
 * edits are written live through the editor state. The batch commits from a single-shot 400 ms
 * timer that restarts on every change, or from flush. bindLayerNumber builds a number row's edit
 * closure: typed values go straight to the selected layers, while steps and drags go through the
 * scrub walk.
 */
#include "inspector/shared/InspectorEngine.h"

#include "editor/EditorState.h"
#include "model/Interpolation.h"
#include "widgets/NumberField.h"

#include <QTimer>

#include <cmath>

namespace knt::inspector {

// m_alive watches the state as a QObject, so the destructor can tell whether the state is still
// there to commit into.
InspectorEngine::InspectorEngine(EditorState& state, QObject* parent) : QObject(parent), m_state(state), m_alive(&state)
{
    // Single-shot, so each change restarts the 0.4 s wait instead of firing on a period; the
    // timeout commits the whole batch as one step.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(400);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timerPending = false;
        commitColorBatch();
    });
}

InspectorEngine::~InspectorEngine()
{
    // An open gesture becomes its step when the panel goes, unless the state went first.
    if (m_alive)
        flush();
}

void InspectorEngine::scrubBegin(const std::string& name)
{
    // Only the first call of a gesture opens it, so calling this on every movement keeps the first
    // snapshot and name.
    if (!m_scrub)
        m_scrub = std::make_unique<LiveEdit>(m_state, name);
}

void InspectorEngine::scrubEnd()
{
    // Moving out clears m_scrub before committing, so scrubOpen() is false afterwards and a second
    // scrubEnd does nothing.
    if (const std::unique_ptr<LiveEdit> scrub = std::move(m_scrub))
        scrub->commit();
}

void InspectorEngine::colorEditBatch(const std::string& name, const std::function<void(TweenDocument&)>& edit)
{
    // The first change opens and names the batch; every later change before the timer fires joins
    // the same step.
    if (!m_batch)
        m_batch = std::make_unique<LiveEdit>(m_state, name);
    m_state.liveWrite(edit);
    m_batch->wroteDirectly();
    startTimer();
}

void InspectorEngine::startTimer()
{
    m_timerPending = true;
    // In manual mode only the pending flag is set, and tests call commitColorBatch themselves.
    if (!m_manualTimer)
        m_timer->start();
}

void InspectorEngine::commitColorBatch()
{
    // Stopping here means a direct commit (flush) cancels a pending timeout instead of leaving it
    // to fire on an empty batch.
    m_timer->stop();
    m_timerPending = false;
    if (const std::unique_ptr<LiveEdit> batch = std::move(m_batch))
        batch->commit();
}

void InspectorEngine::flush()
{
    // Both calls do nothing when their gesture is not open.
    scrubEnd();
    commitColorBatch();
}

QString InspectorEngine::formatNumber(double value) const
{
    return formatNumberText(value, m_locale);
}

std::optional<double> InspectorEngine::parseNumber(const QString& text) const
{
    return parseNumberText(text, m_locale);
}

void InspectorEngine::bindLayerNumber(NumberFieldSpec& spec, NumberField field, const std::string& label, double step)
{
    spec.editName = "Edit " + label;
    spec.scrubName = "Scrub " + label;
    spec.edit = [this, field, label, step](TweenScene& scene, const NumberInput& in) {
        const auto property = propertyOf(field);
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        // A typed value is clamped once and written as an absolute value, then keyed at the
        // playhead where the property is animated.
        if (in.kind == NumberInput::Kind::typed) {
            const double v = clampForField(in.value, field, property, label);
            writeToSelected(scene.layers, selected, [&](Layer& l) { numberField(l, field) = v; });
            if (property)
                upsertHelper(scene.layers, selected, *property, KeyValue::number(v), m_state.playhead());
            return;
        }
        ScrubSpec walk;
        walk.field = field;
        // Arrow steps use a fixed offset from the current values; drags turn the points moved into
        // a delta.
        walk.delta = in.kind == NumberInput::Kind::step ? stepOffset(step, in.direction, in.shift)
                                                        : scrubDelta(step, in.dx, in.shift, in.alt);
        walk.property = property;
        walk.label = label;
        walk.keyframeAtPlayhead = m_state.keyframeAtPlayhead();
        walk.playhead = m_state.playhead();
        // A drag reads from the scrub's starting scene, so each movement applies its delta to the
        // values at the drag's start rather than adding to the last movement's result.
        const bool fromStart = in.kind == NumberInput::Kind::scrub && in.baseline;
        applyScrubDelta(scene.layers, selected, walk, fromStart ? &in.baseline->layers : nullptr);
    };
    // These fields change a text layer's fitted size, so their drags ask for text refitting.
    if (field == NumberField::fontSize || field == NumberField::textPadX || field == NumberField::textPadY)
        spec.refitTextWhileScrubbing = true;
}

void InspectorEngine::scrubNumber(NumberField field, const std::string& label, double step, double dx, bool shift,
                                  bool alt)
{
    NumberFieldSpec spec;
    bindLayerNumber(spec, field, label, step);
    // The gesture is opened first so that scrubSnapshot() below returns its starting scene as the
    // baseline.
    scrubBegin(spec.scrubName);
    NumberInput in;
    in.kind = NumberInput::Kind::scrub;
    in.dx = dx;
    in.shift = shift;
    in.alt = alt;
    in.baseline = scrubSnapshot();
    scrubWrite([&](TweenScene& scene) { spec.edit(scene, in); }, spec.refitTextWhileScrubbing);
}

void InspectorEngine::scrubWrite(const std::function<void(TweenScene&)>& edit, bool refitText)
{
    m_state.liveWrite(edit, refitText ? EditorState::LiveTextFit::refit : EditorState::LiveTextFit::skip);
    if (m_scrub)
        m_scrub->wroteDirectly();
}

} // namespace knt::inspector
