// The video clip editor: where the clip sits in the scene and in its source.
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

// ---- video clip ----

VideoClipEditor::VideoClipEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID)
{
    // The close action removes only this layer's video-clip entry from the timeline selection.
    QVBoxLayout* box = makeColumn(m_header, false, [this] {
        OrderedSet<TimelineItemRef> sel = m_state.timelineSelection();
        sel.erase(TimelineItemRef::videoClip(m_layerID));
        m_state.setTimelineSelection(sel);
    });
    auto* section = new InspectorSection(QStringLiteral("End Behavior"));
    auto* whenLabel = new QLabel(QStringLiteral("When clip ends"));
    whenLabel->setFixedWidth(120);
    m_behavior = new InspectorPopUp;
    m_behavior->setAccessibleName(QStringLiteral("When clip ends"));
    section->addRow(hbox({whenLabel, m_behavior}, 1));
    // Only indices 0 to 2 reach setEndBehavior; any other index changes nothing.
    connect(m_behavior, &InspectorPopUp::chosen, this, [this](int i) {
        if (i < 0 || i > 2)
            return;
        editLayer(m_state, "Edit End Behavior", m_layerID, [&](Layer& l) { setEndBehavior(l, i); });
    });
    section->addRow(
        helpText(QStringLiteral("Drag the clip's right edge past the source's natural length to extend the tail.")));

    m_trimRow = new QWidget;
    auto* trimBox = new QVBoxLayout(m_trimRow);
    trimBox->setContentsMargins(0, 0, 0, 0);
    trimBox->setSpacing(6);
    m_trimLabel = new ScrubLabel(QStringLiteral("Trim"));
    m_trimLabel->setFixedWidth(120);
    m_trimField = new NumberEdit;
    m_trimField->setFixedWidth(60);
    m_trimField->setAccessibleName(QStringLiteral("Trim"));
    trimBox->addWidget(hbox({m_trimLabel, m_trimField, secondaryLabel(QStringLiteral("s"))}));
    // itemAt(0) is the hbox holding the label, the field and "s". The spacer appended to its
    // layout keeps those three at the left.
    trimBox->itemAt(0)->widget()->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    trimBox->addWidget(helpText(QStringLiteral(
        "Source plays for this many seconds, then loop / freeze fills the rest of the clip. Adjusting trim while an "
        "end state is active moves the boundary; the clip's tail extends past it.")));
    section->addRow(m_trimRow);
    box->addWidget(section);

    NumberFieldSpec spec = committedFieldSpec("Edit Trim");
    // The field shows the clip's current trim, or nothing once the layer is gone.
    spec.value = [this]() -> std::optional<double> {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        return l ? std::optional<double>(currentTrim(l->videoClip)) : std::nullopt;
    };
    spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
    // Steps of 0.05 s (0.5 s with Shift); a drag 0.05 s per point from the drag's start.
    spec.edit = [this](TweenScene& s, const NumberInput& in) {
        // A scrub puts the layers back to the baseline first. Every kind of input then goes
        // through setTrim. Example: a trim of 2.00 with one step down gives 1.95.
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        mutateLayer(s.layers, m_layerID, [&](Layer& l) {
            const double current = currentTrim(l.videoClip);
            switch (in.kind) {
            case NumberInput::Kind::typed:
                setTrim(l, in.value);
                break;
            case NumberInput::Kind::step:
                setTrim(l, current + in.direction * (in.shift ? 0.5 : 0.05));
                break;
            case NumberInput::Kind::scrub:
                setTrim(l, current + scrubDelta(0.05, in.dx, in.shift, in.alt));
                break;
            }
        });
    };
    m_trimBinding = new NumberBinding(m_state, m_engine, m_trimField, m_trimLabel, std::move(spec));
    refresh();
}

void VideoClipEditor::refresh()
{
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    if (!l)
        return;
    const VideoClip& c = l->videoClip;
    m_header->setTitle(QStringLiteral("Video clip on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(c.sceneStart) + QStringLiteral(" \u2192 ") + secs(c.sceneEnd));
    QStringList options;
    for (auto b : allCases<VideoEndBehavior>())
        options << qs(label(b));
    m_behavior->setOptions(options, qs(label(c.endBehavior)));
    // The trim row is hidden while the end behavior is end and shown for every other behavior. The
    // caption runs from the clip's scene start to its scene end.
    m_trimRow->setVisible(c.endBehavior != VideoEndBehavior::end);
    m_trimBinding->refresh();
}

} // namespace knt::inspector
