// The keyframe editor: time, easing and wait of one keyframe.
#include "inspector/items/ItemEditors.h"

#include "editor/EditorState.h"
#include "inspector/items/ItemEditorParts.h"
#include "inspector/items/ItemEdits.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/LayerLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace knt::inspector {

using namespace itemparts;

// ---- keyframe ----

KeyframeEditor::KeyframeEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t kfIdx,
                               QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_kfIdx(kfIdx)
{
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && kfIdx < l->keyframes.size())
        m_kfID = l->keyframes[kfIdx].id;
    // The header's close action keeps only the timeline items that are neither keyframes nor wait
    // tails, so spans and pulses stay selected. It then clears the selected keyframe id.
    QVBoxLayout* box = makeColumn(m_header, true, [this] {
        OrderedSet<TimelineItemRef> kept;
        for (const TimelineItemRef& r : m_state.timelineSelection())
            if (r.kind != TimelineItemRef::Kind::keyframe && r.kind != TimelineItemRef::Kind::waitTail)
                kept.insert(r);
        m_state.setTimelineSelection(kept);
        m_state.setSelectedKeyframeID(std::nullopt);
    });

    auto* timing = new InspectorSection(QStringLiteral("Timing"));
    m_time = new NumberRow(&state, QStringLiteral("Time"), false);
    m_wait = new NumberRow(&state, QStringLiteral("Wait"), false);
    // Both rows get the same 70-point label width and a trailing "s" unit label, so the two fields
    // line up under each other in the section.
    for (NumberRow* r : {m_time, m_wait}) {
        r->label()->setFixedWidth(70);
        static_cast<QHBoxLayout*>(r->layout())->addWidget(secondaryLabel(QStringLiteral("s"), false));
        timing->addRow(r);
    }
    wireRow(m_time, true);
    wireRow(m_wait, false);
    box->addWidget(timing);

    auto* easing = new InspectorSection(QStringLiteral("Easing"));
    auto* easingLabel = new QLabel(QStringLiteral("Easing"));
    easingLabel->setFixedWidth(70);
    m_easing = new InspectorPopUp;
    m_easing->setAccessibleName(QStringLiteral("Easing"));
    easing->addRow(hbox({easingLabel, m_easing}, 1));
    // The picked index is mapped through easingPresetItems, and an index outside that list is
    // ignored. Targets are worked out at click time from the current selection, so every selected
    // keyframe is written in one undo step, named for the target count.
    connect(m_easing, &InspectorPopUp::chosen, this, [this](int i) {
        const auto& items = easingPresetItems();
        if (i < 0 || i >= int(items.size()))
            return;
        const auto targets = easingTargets(m_state.activeScene(), m_state.timelineSelection(), m_layerID, m_kfIdx);
        const EasingPreset preset = items[std::size_t(i)].first;
        m_state.mutate(easingActionName(targets.size()), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { writeEasing(s, targets, preset); });
        });
    });
    box->addWidget(easing);

    m_delete = new QPushButton(QStringLiteral("Delete Keyframe"));
    // The keyframe is removed by id rather than by index, so the right key goes even when the
    // stored index is out of date. Clearing the selected keyframe id afterwards leaves no
    // selection pointing at the deleted key.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const Uuid kfID = m_kfID;
        editLayer(m_state, "Delete Keyframe", m_layerID,
                  [&](Layer& l) { std::erase_if(l.keyframes, [&](const Keyframe& k) { return k.id == kfID; }); });
        m_state.setSelectedKeyframeID(std::nullopt);
    });
    box->addWidget(m_delete, 0, Qt::AlignLeft);
    refresh();
}

void KeyframeEditor::wireRow(NumberRow* row, bool isTime)
{
    NumberFieldSpec spec;
    spec.placeholder = isTime ? QStringLiteral("Time") : QStringLiteral("Wait");
    spec.editName = isTime ? "Edit Keyframe Time" : "Edit Keyframe Wait";
    spec.commitOnFinish = true;
    // The key is looked up by id on every read, and the field gets no value (nullopt) once the key
    // is gone.
    spec.value = [this, isTime]() -> std::optional<double> {
        const Keyframe* k = findKeyframe(m_state.activeScene().layers, m_layerID, m_kfID);
        return k ? std::optional<double>(isTime ? k->time : k->wait) : std::nullopt;
    };
    // A typed value is first kept within the row's bounds; one that then changes nothing writes nothing.
    spec.clamp = [this, isTime](double v) {
        const TweenScene& s = m_state.activeScene();
        const Keyframe* k = findKeyframe(s.layers, m_layerID, m_kfID);
        // For the wait, the maximum is what remains of the scene after the key: duration 5 and
        // time 3.5 allow at most 1.5, so 2 becomes 1.5 and -1 becomes 0. Without a key, the scene
        // duration is the bound.
        const double max = !k ? s.duration : isTime ? s.duration : std::max(0.0, s.duration - k->time);
        return std::max(std::min(v, max), 0.0);
    };
    // The time stays within the scene, the wait within what is left of it after the key; steps move
    // 0.1 s (1 s with Shift), drags 0.1 s (time) or 0.01 s (wait) per point from the drag's start.
    spec.edit = [this, isTime](TweenScene& s, const NumberInput& in) {
        // Each scrub update first puts the layers back to the drag's baseline. Because the offset
        // is measured from the drag's start, repeated updates would otherwise add up.
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        const Keyframe* k = findKeyframe(s.layers, m_layerID, m_kfID);
        if (!k)
            return;
        const double current = isTime ? k->time : k->wait;
        const double max = isTime ? s.duration : std::max(0.0, s.duration - k->time);
        double v = in.value;
        if (in.kind == NumberInput::Kind::step)
            v = current + stepOffset(0.1, in.direction, in.shift);
        else if (in.kind == NumberInput::Kind::scrub)
            v = current + scrubDelta(isTime ? 0.1 : 0.01, in.dx, in.shift, in.alt);
        // Step and scrub results are clamped here as well, so stepping stops at the bound: a time
        // of 4.95 in a 5 s scene stepped up by 0.1 gives 5.
        v = std::max(std::min(v, max), 0.0);
        // The selection and ripple mode are read when the edit runs. A time edit moves the other
        // selected keyframes by the same amount; a wait edit writes the same wait to them.
        const auto selection = m_state.timelineSelection();
        const TimelineRippleMode mode = m_state.rippleMode();
        if (isTime)
            applyKeyframeTime(s, selection, m_layerID, m_kfID, v, mode);
        else
            applyKeyframeWait(s, selection, m_layerID, m_kfID, v, mode, pillSuppressor());
    };
    (isTime ? m_timeBinding : m_waitBinding) =
        new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
}

// If the layer or the keyframe is gone, the editor returns and its header and fields are left as
// they were.
void KeyframeEditor::refresh()
{
    const TweenScene& s = m_state.activeScene();
    const Layer* l = findLayerPtr(s.layers, m_layerID);
    const Keyframe* k = findKeyframe(s.layers, m_layerID, m_kfID);
    if (!l || !k)
        return;
    // The stored index can go stale when the layer's keyframe list changes, so it is found again
    // by id before easingTargets uses it.
    for (std::size_t i = 0; i < l->keyframes.size(); ++i)
        if (l->keyframes[i].id == m_kfID)
            m_kfIdx = i;
    m_header->setTitle(qs(displayName(k->property)) + QStringLiteral(" on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(k->time));
    // A focused field keeps its text; it shows the stored value again when it lets go.
    m_timeBinding->refresh();
    m_waitBinding->refresh();
    QStringList options;
    for (const auto& [p, label] : easingPresetItems())
        options << QString::fromStdString(label);
    const auto targets = easingTargets(s, m_state.timelineSelection(), m_layerID, m_kfIdx);
    const EasingPreset shown = shownEasingPreset(s, targets);
    // If no preset label matches the shown preset, the current text stays empty.
    QString current;
    for (const auto& [p, label] : easingPresetItems())
        if (p == shown)
            current = QString::fromStdString(label);
    m_easing->setOptions(options, current);
}

} // namespace knt::inspector
