// The layer editor's line rows: shape, point count, direction, arrows and curve, and the shape
// sliders (arc bend, wave frequency and amplitude).
#include "inspector/layer/LayerEditor.h"

#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEditorParts.h"
#include "inspector/layer/LayerEdits.h"
#include "inspector/layer/LineEdits.h"
#include "inspector/layer/TextTrim.h"
#include "inspector/shared/InfoTip.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/InspectorModel.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "model/LayerQueries.h"
#include "render/media/BlackKey.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <QApplication>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace knt::inspector {

using namespace layerparts;

// A linear search by row id. It returns nullptr when no slider row was built for that id.
QSlider* LayerEditor::lineSlider(const std::string& id) const
{
    for (const auto& r : m_lineSliders)
        if (r.id == id)
            return r.slider;
    return nullptr;
}

QLabel* LayerEditor::lineSliderValue(const std::string& id) const
{
    for (const auto& r : m_lineSliders)
        if (r.id == id)
            return r.value;
    return nullptr;
}

// Index order: 0 is the start arrow and 1 the end arrow. Indexes 2 (straight) and 3 (curved) exist
// only when the curve strip was built.
QToolButton* LayerEditor::lineCell(int index) const
{
    return index >= 0 && index < int(m_lineCells.size()) ? m_lineCells[std::size_t(index)] : nullptr;
}

void LayerEditor::addLineRows(QWidget* sectionWidget, const std::string& id)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    // One step on the primary layer only.
    auto editPrimary = [this](const char* name, std::function<void(Layer&)> change) {
        m_engine.flush();
        const Uuid target = m_layerID;
        m_state.mutate(name, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { mutateLayer(s.layers, target, change); });
        });
    };
    // Looks up the shown layer at each call, so choice rows read the current state instead of the
    // state at build time.
    auto stored = [this]() -> const Layer* { return shownLayer(); };
    if (id == "lineShape") {
        addChoiceRow(
            section, id, QStringLiteral("Shape"),
            [] {
                QStringList out;
                for (LineShape sh : lineShapePickerCases())
                    out << enumLabel(sh);
                return out;
            },
            [stored] { return enumLabel(stored() ? stored()->lineShape : LineShape::freeform); },
            [editPrimary](int i) {
                // The choice index maps back through lineShapePickerCases, the same list and order
                // that produced the labels.
                const LineShape sh = lineShapePickerCases()[std::size_t(i)];
                editPrimary("Edit Line Shape", [sh](Layer& l) { applyLineShape(l, sh); });
            });
    } else if (id == "linePointCount") {
        addChoiceRow(
            section, id, QStringLiteral("Points"),
            [] {
                QStringList out;
                // The choices run from 2 to 10, so choice index i means i + 2 points; index 0
                // means 2 points.
                for (int n = 2; n <= 10; ++n)
                    out << QString::number(n);
                return out;
            },
            [stored] { return QString::number(stored() ? qsizetype(stored()->linePoints.size()) : 0); },
            [editPrimary](int i) {
                editPrimary("Edit Line Points", [n = i + 2](Layer& l) { setLinePointCount(l, n); });
            });
    } else if (id == "lineReverse") {
        QWidget* row = labelledRow(QStringLiteral("Direction"));
        m_reverse = new QToolButton;
        m_reverse->setText(QStringLiteral("Reverse"));
        m_reverse->setIcon(QIcon::fromTheme(QStringLiteral("object-flip-horizontal")));
        m_reverse->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        h->addWidget(m_reverse);
        h->addStretch(1);
        section->addRow(row);
        connect(m_reverse, &QToolButton::clicked, this, [editPrimary, stored] {
            // The current shape is read before the edit and handed to reverseLine with the layer.
            const LineShape shape = stored() ? stored()->lineShape : LineShape::freeform;
            editPrimary("Reverse Line", [shape](Layer& l) { reverseLine(l, shape); });
        });
    } else if (id == "lineArrows") {
        addLineArrowsRow(section);
    } else if (id == "lineArcBend" || id == "lineWaveFrequency" || id == "lineWaveAmplitude") {
        addLineSliderRow(section, id);
    }
}

void LayerEditor::addLineArrowsRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const Layer* l0 = shownLayer();
    // Decided once at build time. Only a freeform line gets the straight/curved strip, and then
    // the row is labelled "Options" instead of "Arrows".
    const bool showCurve = l0 && l0->lineShape == LineShape::freeform;
    QWidget* row = labelledRow(showCurve ? QStringLiteral("Options") : QStringLiteral("Arrows"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* arrows = new CellStrip(StripLook::toggles);
    // Push order fixes the indexes used by the connects and the updater below.
    m_lineCells.push_back(arrows->addCell("arrowshape.left.fill", QStringLiteral("Start Arrow"), true));
    m_lineCells.push_back(arrows->addCell("arrowshape.right.fill", QStringLiteral("End Arrow")));
    h->addWidget(arrows, 1);
    if (showCurve) {
        auto* curve = new CellStrip(StripLook::toggles);
        m_lineCells.push_back(curve->addCell({}, QStringLiteral("Str"), true));
        m_lineCells.push_back(curve->addCell({}, QStringLiteral("Curv")));
        h->addWidget(curve, 1);
    }
    section->addRow(row);

    // The new value is the inverse of the primary layer's current value, and that same value goes
    // to the whole selection. The untouched end is passed as nullopt. For example, if the primary
    // has no start arrow, every selected layer gets one.
    auto arrow = [this](bool start) {
        m_engine.flush();
        const Layer* l = shownLayer();
        if (!l)
            return;
        const bool value = !(start ? l->lineArrowStart : l->lineArrowEnd);
        const Uuid primary = m_layerID;
        editSelected("Edit Line Arrows", [&](TweenScene& s, const OrderedSet<Uuid>& selected) {
            setLineArrowForSelection(s.layers, selected, primary, start ? std::optional<bool>(value) : std::nullopt,
                                     start ? std::nullopt : std::optional<bool>(value));
        });
    };
    // The curve setting changes only the primary layer, and normalizeLineBounds runs right after
    // the flag changes, inside the same step.
    auto curve = [this](bool curved) {
        m_engine.flush();
        const Uuid target = m_layerID;
        m_state.mutate("Edit Line Curve", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, target, [curved](Layer& l) {
                    l.lineCurved = curved;
                    normalizeLineBounds(l);
                });
            });
        });
    };
    connect(m_lineCells[0], &QToolButton::clicked, this, [arrow] { arrow(true); });
    connect(m_lineCells[1], &QToolButton::clicked, this, [arrow] { arrow(false); });
    if (showCurve) {
        connect(m_lineCells[2], &QToolButton::clicked, this, [curve] { curve(false); });
        connect(m_lineCells[3], &QToolButton::clicked, this, [curve] { curve(true); });
    }
    m_updaters.push_back([this] {
        const Layer* l = shownLayer();
        // Entries line up with the cell indexes. The loop stops at the number of cells that exist,
        // so without the curve strip only the two arrow cells are set. With no layer, every cell
        // is unchecked.
        const bool on[4] = {l && l->lineArrowStart, l && l->lineArrowEnd, l && !l->lineCurved, l && l->lineCurved};
        for (std::size_t i = 0; i < m_lineCells.size() && i < 4; ++i)
            m_lineCells[i]->setChecked(on[i]);
    });
}

void LayerEditor::addLineSliderRow(QWidget* sectionWidget, const std::string& id)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    struct Spec {
        LineSlider slider;
        QString label;
        AnimatableProperty prop;
        const char* undo;
    };
    // Any id other than the first two builds the amplitude slider.
    const Spec spec = id == "lineArcBend"
        ? Spec{LineSlider::arcBend, QStringLiteral("Bend"), AnimatableProperty::lineArcBend, "Edit Arc Bend"}
        : id == "lineWaveFrequency" ? Spec{LineSlider::waveFrequency, QStringLiteral("Frequency"),
                                           AnimatableProperty::lineWaveFrequency, "Edit Wave Frequency"}
                                    : Spec{LineSlider::waveAmplitude, QStringLiteral("Amplitude"),
                                           AnimatableProperty::lineWaveAmplitude, "Edit Wave Amplitude"};
    const NumberField field = spec.slider == LineSlider::arcBend ? NumberField::lineArcBend
        : spec.slider == LineSlider::waveFrequency               ? NumberField::lineWaveFrequency
                                                                 : NumberField::lineWaveAmplitude;
    // The slider works in whole steps from 0 to 1000, mapped linearly onto the property's range
    // [lo, hi].
    constexpr int kSteps = 1000;
    const auto [lo, hi] = lineSliderRange(spec.slider);
    QWidget* row = labelledRow(spec.label);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, kSteps);
    slider->setAccessibleName(spec.label);
    auto* value = new QLabel;
    value->setMinimumWidth(36);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setForegroundRole(QPalette::PlaceholderText);
    auto* diamond = new KeyframeDiamond;
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(slider, 1);
    h->addWidget(value);
    h->addWidget(diamond);
    section->addRow(row);
    m_lineSliders.push_back({id, slider, value});

    connect(slider, &QSlider::valueChanged, this, [this, spec, field, lo, hi](int step) {
        // For example, with lo 0 and hi 10, step 250 gives 2.5, which then passes through
        // limitLineValue. The value is written to every selected layer, and a keyframe is upserted
        // at the playhead.
        const double v = limitLineValue(spec.slider, lo + (hi - lo) * double(step) / kSteps);
        batchSelected(spec.undo, [&](TweenScene& s, const OrderedSet<Uuid>& selected, double playhead) {
            writeToSelected(s.layers, selected, [&](Layer& l) { numberField(l, field) = v; });
            upsertHelper(s.layers, selected, spec.prop, KeyValue::number(v), playhead);
        });
    });
    connect(diamond, &QToolButton::clicked, this, [this, prop = spec.prop] { diamondClicked(int(prop)); });
    m_updaters.push_back([this, slider, value, diamond, field, prop = spec.prop, lo, hi] {
        const Layer* l = shownLayer();
        const double playhead = m_state.playhead();
        // Shows the value resolved at the playhead, so an animated property shows its value at the
        // current time.
        const double v = l ? numberField(Interpolation::resolve(*l, playhead), field) : 0.0;
        value->setText(QString::asprintf("%.2f", v));
        // Skips moving the handle while it is being dragged. The signal blocker keeps setValue
        // from firing valueChanged, which would otherwise write an edit back. A value of 2.5 in
        // [0, 10] sets step 250.
        if (!slider->isSliderDown()) {
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * kSteps)));
        }
        showDiamond(diamond, l, prop, playhead);
    });
}

} // namespace knt::inspector
