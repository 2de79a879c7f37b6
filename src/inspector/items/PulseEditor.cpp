// The pulse editor.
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

// ---- pulse ----

PulseEditor::PulseEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t pulseIdx,
                         QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_index(pulseIdx)
{
    // The pulse's id is recorded so that refresh can find the pulse again after the layer's pulse
    // list changes. If the layer or index is missing, the id is not set here.
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && pulseIdx < l->pulses.size())
        m_pulseID = l->pulses[pulseIdx].id;
    // Closing removes only this pulse from the timeline selection; every other selected item
    // stays.
    QVBoxLayout* box = makeColumn(m_header, false, [this] {
        OrderedSet<TimelineItemRef> sel = m_state.timelineSelection();
        sel.erase(TimelineItemRef::pulse(m_layerID, m_pulseID));
        m_state.setTimelineSelection(sel);
    });
    auto* section = new InspectorSection(QStringLiteral("Effects"));
    const auto kinds = allCases<PulseEffect>();
    // The editor has three checkboxes, one for each of the first three cases of PulseEffect, in
    // that order.
    for (int i = 0; i < 3; ++i) {
        const PulseEffect kind = kinds[std::size_t(i)];
        m_toggles[i] = new QCheckBox(qs(label(kind)));
        section->addRow(m_toggles[i]);
        connect(m_toggles[i], &QCheckBox::clicked, this, [this, kind] {
            const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
            // The current state is read before the edit so it can name the action: "Disable" when
            // the effect plays now. A missing pulse counts as off.
            const bool on = l && m_index < l->pulses.size() && l->pulses[m_index].plays(kind);
            const std::size_t index = m_index;
            editLayer(m_state, on ? "Disable Pulse Effect" : "Enable Pulse Effect", m_layerID,
                      [&](Layer& layer) { togglePulseEffect(layer, index, kind); });
            // The checkboxes are refreshed after the edit so they match the stored played set.
            refresh();
        });
    }
    box->addWidget(section);
    refresh();
}

void PulseEditor::refresh()
{
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    if (!l)
        return;
    // If no pulse carries the id, the previous index is kept, and the bound check below guards it.
    for (std::size_t i = 0; i < l->pulses.size(); ++i)
        if (l->pulses[i].id == m_pulseID)
            m_index = i;
    // If the index is past the end, the title, caption and toggles are left unchanged.
    if (m_index >= l->pulses.size())
        return;
    const Pulse& p = l->pulses[m_index];
    m_header->setTitle(QStringLiteral("Pulse on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(p.time));
    const auto kinds = allCases<PulseEffect>();
    for (int i = 0; i < 3; ++i)
        m_toggles[i]->setChecked(p.plays(kinds[std::size_t(i)]));
}

} // namespace knt::inspector
