// The layer editor's appearance rows: opacity, fill and colour rows, stroke (uniform or per side,
// inside or outside), shadow, and the gradient field's warp and pulse sliders.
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

namespace {

// A visible stroke gives zero widths a width of 1 (per side where per-side widths are on).
void bumpStrokeWidths(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const ColorRGBA& c)
{
    // Returns unless the alpha exceeds 0.001, so a transparent or nearly transparent stroke leaves
    // every width as it is. A NaN alpha also returns, because the comparison is false.
    if (!(c.a > 0.001))
        return;
    // Only the ids in the selection are visited, and each layer is changed through mutateLayer by
    // its id.
    for (const Uuid& id : selected) {
        mutateLayer(layers, id, [](Layer& l) {
            // In per-side mode each side is bumped on its own and the uniform width is left alone.
            // For example, sides T 0, R 3, B 0, L 2 become 1, 3, 1, 2.
            if (l.perSideStroke) {
                for (double* w : {&l.strokeWidthTop, &l.strokeWidthRight, &l.strokeWidthBottom, &l.strokeWidthLeft})
                    if (*w == 0)
                        *w = 1;
            } else if (l.strokeWidth == 0) {
                l.strokeWidth = 1;
            }
        });
    }
}

// Two painted buttons: the stroke inside or outside the layer's edge.
class StrokePositionButton : public QToolButton {
public:
    // The tooltip and the accessible name share one text, so both say which side of the edge this
    // button stands for.
    StrokePositionButton(bool outside) : m_outside(outside)
    {
        setFixedSize(20, 20);
        const QString help = outside ? QStringLiteral("Outside stroke") : QStringLiteral("Inside stroke");
        setToolTip(help);
        setAccessibleName(help);
    }
    // The row's updater sets this flag and then calls update(), and paintEvent reads it. Nothing
    // else repaints the button when the layer's stroke position changes.
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The selected button is drawn in the highlight colour and the other in the placeholder
        // colour.
        const QColor ink = selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
        const QPointF c = QRectF(rect()).center();
        QPen dashed(ink, 1, Qt::DashLine);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 3));
        // The thick band is centred on the button. Outside it is 17 wide, larger than the 15-wide
        // dashed edge, so it shows around that edge; inside it is 13 wide and sits within the
        // edge.
        const double band = m_outside ? 17 : 13;
        p.drawRoundedRect(QRectF(c.x() - band / 2, c.y() - band / 2, band, band), 2, 2);
        p.setPen(dashed);
        // The dashed square stands for the layer's edge. It is drawn last, so it stays visible
        // over the band.
        p.drawRoundedRect(QRectF(c.x() - 7.5, c.y() - 7.5, 15, 15), 3, 3);
    }

private:
    bool m_outside;
};

} // namespace

void LayerEditor::addOpacityRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    // The row is keyed, so it shows its keyframe button; it is registered under "opacity", which
    // numberRow() finds.
    auto* row = makeNumberRow("opacity", QStringLiteral("Opacity"), true);
    section->addRow(row);
    // The write reads the selection when the edit runs, not when the row is built. It stores the
    // fraction in every selected layer and passes the same value and the current playhead to
    // upsertHelper for the opacity property.
    auto write = [this](TweenScene& s, double v) {
        const OrderedSet<Uuid>& selected = m_state.selectedLayerIDs();
        writeToSelected(s.layers, selected, [v](Layer& l) { l.opacity = v; });
        upsertHelper(s.layers, selected, AnimatableProperty::opacity, KeyValue::number(v), m_state.playhead());
    };
    NumberFieldSpec spec;
    spec.placeholder = QStringLiteral("Opacity");
    spec.editName = "Edit Opacity";
    spec.scrubName = "Scrub Opacity";
    // layerNumberValue gives the fraction, or nothing while the selection's values differ. The
    // field shows the fraction times 100, so 0.35 shows as 35, and nothing passes through as
    // nothing.
    spec.value = [read = layerNumberValue([](const Layer& x) { return x.opacity; })]() -> std::optional<double> {
        const auto v = read();
        return v ? std::optional<double>(*v * 100) : std::nullopt;
    };
    // Percent in the field, a fraction in the document.
    spec.edit = [this, write](TweenScene& s, const NumberInput& in) {
        // The step base is the shown layer in the scene being edited. If that layer is not found
        // there, the step starts from 100 percent.
        const Layer* now = findLayerPtr(s.layers, m_layerID);
        switch (in.kind) {
        case NumberInput::Kind::typed:
            // A typed value is already in percent and goes through percentClamp before it is
            // written.
            write(s, percentClamp(in.value));
            break;
        case NumberInput::Kind::step:
            // The step is ±1 percent, or ±10 with Shift. For example, an opacity of 0.5 stepped up
            // with Shift passes 60 to percentClamp.
            write(s, percentClamp(100 * (now ? now->opacity : 1.0) + in.direction * (in.shift ? 10 : 1)));
            break;
        case NumberInput::Kind::scrub:
            write(s,
                  percentClamp(100 * gestureLayer(in, s, m_layerID).opacity + scrubDelta(1, in.dx, in.shift, in.alt)));
            break;
        }
    };
    // Passing the opacity property makes the row's keyframe button key opacity.
    bindNumberRow(row, std::move(spec), AnimatableProperty::opacity);
}

void LayerEditor::addFillRow(QWidget* sectionWidget)
{
    addColorRow(sectionWidget, "fill", QStringLiteral("Fill"), false);
    // m_fill is looked up by id from the swatch that addColorRow just registered, so this line
    // must come after that call.
    m_fill = swatch("fill");
}

void LayerEditor::addColorRow(QWidget* sectionWidget, const std::string& id, const QString& label, bool strokeField)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(label);
    // The cast assumes labelledRow gives the row a horizontal layout. The swatch, a stretch and
    // the diamond are then laid out left to right.
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(label);
    h->addWidget(sw);
    h->addStretch(1);
    auto* diamond = new KeyframeDiamond;
    h->addWidget(diamond);
    section->addRow(row);
    // The swatch and diamond are registered under the row id, which is how swatch(id) and
    // colorDiamond(id) find them.
    m_swatches.emplace_back(id, sw);
    m_colorDiamonds.emplace_back(id, diamond);
    // One flag chooses both the field that is written and the property that is keyed. For example,
    // the "Color B" row writes stroke and keys stroke.
    const AnimatableProperty prop = strokeField ? AnimatableProperty::stroke : AnimatableProperty::fill;
    // The undo name comes from the label, so "Color A" gives "Edit Color A".
    const std::string name = "Edit " + label.toStdString();
    // Picks go through batchSelected, not editSelected, so a colour dragged in the picker is
    // written live and settles into one undo step.
    connect(sw, &ColorSwatch::colorPicked, this, [this, strokeField, prop, name](ColorRGBA c) {
        batchSelected(name, [&](TweenScene& s, const OrderedSet<Uuid>& selected, double playhead) {
            writeToSelected(s.layers, selected, [&](Layer& l) { (strokeField ? l.stroke : l.fill) = c; });
            upsertHelper(s.layers, selected, prop, KeyValue::color(c), playhead);
            if (!strokeField) {
                // Shapes whose names still follow their colour take the new colour's name.
                writeToSelected(s.layers, selected, [](Layer& l) {
                    // Only rectangles and ellipses whose names still follow their shape are
                    // renamed. This pass runs after the fill is written, so colorBucketName sees
                    // the new colour.
                    if ((l.kind == LayerKind::rectangle || l.kind == LayerKind::ellipse) && l.nameFollowsShape)
                        l.name = colorBucketName(l.fill) + (l.kind == LayerKind::rectangle ? " Rectangle" : " Ellipse");
                });
            }
        });
    });
    connect(diamond, &QToolButton::clicked, this, [this, prop] { diamondClicked(int(prop)); });
    // The swatch shows the stored colour, not the colour at the playhead.
    m_updaters.push_back([this, sw, diamond, strokeField, prop] {
        // The static default layer stands in when there is no shown layer, so the swatch falls
        // back to a default layer's colour.
        static const Layer fallback;
        const Layer* stored = shownLayer();
        const Layer& l = stored ? *stored : fallback;
        sw->setColor(strokeField ? l.stroke : l.fill);
        // The stored pointer, which may be null, and the playhead are handed to showDiamond, which
        // sets the button's state.
        showDiamond(diamond, stored, prop, m_state.playhead());
    });
}

void LayerEditor::addStrokeRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const Layer* l0 = shownLayer();
    const Layer layer0 = l0 ? *l0 : Layer();
    // The row's shape is fixed here from the shown layer at build time. Lines and ellipses never
    // get the per-side toggle or the position buttons, and never the side fields, even when their
    // perSideStroke flag is set.
    const bool allowsPerSide = layer0.kind != LayerKind::line && layer0.kind != LayerKind::ellipse;
    const bool perSideActive = allowsPerSide && layer0.perSideStroke;

    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QWidget;
    column->addWidget(row);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* label = new ScrubLabel(QStringLiteral("Stroke"));
    label->setFixedWidth(70);
    h->addWidget(label);
    if (allowsPerSide) {
        // The per-side toggle sits over the label's trailing edge.
        auto* toggle = new QToolButton(label);
        toggle->setCheckable(true);
        toggle->setChecked(perSideActive);
        toggle->setText(QStringLiteral("\u25F2"));
        toggle->setAutoRaise(true);
        toggle->setFixedSize(18, 18);
        toggle->move(label->width() - 20, 1);
        // The help text is chosen from the state at build time and describes what a click will do.
        const QString help = perSideActive ? QStringLiteral("Use a single stroke width on every side")
                                           : QStringLiteral("Set stroke widths per side (T / R / B / L)");
        toggle->setToolTip(help);
        toggle->setAccessibleName(help);
        m_perSideToggle = toggle;
        // The seed is the shown layer's uniform width at build time. Turning per-side on gives
        // every selected layer four sides equal to it; with a shown width of 3, each selected
        // layer gets T = R = B = L = 3.
        const double seed = layer0.strokeWidth;
        // The click's direction comes from the captured perSideActive, not from a fresh read of
        // the layer.
        connect(toggle, &QToolButton::clicked, this, [this, perSideActive, seed] {
            writeSelected(perSideActive ? "Unify Stroke Width" : "Edit Per-Side Stroke", [&](Layer& l) {
                if (!perSideActive) {
                    l.strokeWidthTop = l.strokeWidthRight = l.strokeWidthBottom = l.strokeWidthLeft = seed;
                    l.perSideStroke = true;
                } else {
                    // Turning per-side off only clears the flag. The side widths stay stored, and
                    // the uniform width is used again.
                    l.perSideStroke = false;
                }
            });
        });
    }
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(QStringLiteral("Stroke"));
    h->addWidget(sw);
    m_swatches.emplace_back("stroke", sw);
    // Both pointers stay null in per-side mode. The binding and the updater below are built to
    // accept a null width field and a null diamond.
    NumberEdit* width = nullptr;
    KeyframeDiamond* diamond = nullptr;
    if (!perSideActive) {
        width = new NumberEdit;
        width->setAccessibleName(QStringLiteral("Stroke"));
        h->addWidget(width, 1);
    } else {
        h->addStretch(1);
    }
    StrokePositionButton* inside = nullptr;
    StrokePositionButton* outside = nullptr;
    if (allowsPerSide) {
        inside = new StrokePositionButton(false);
        outside = new StrokePositionButton(true);
        h->addWidget(inside);
        h->addWidget(outside);
    }
    if (!perSideActive) {
        diamond = new KeyframeDiamond;
        h->addWidget(diamond);
    }
    section->addRow(block);
    if (perSideActive) {
        // The "Sides" line: T R / B L, each a scrub letter and a field; side edits key nothing.
        QLabel* title = nullptr;
        // The title is aligned to the top because the grid beside it holds two lines.
        QWidget* sides = labelledRow(QStringLiteral("Sides"), &title, false);
        auto* sh = static_cast<QHBoxLayout*>(sides->layout());
        sh->setAlignment(title, Qt::AlignTop);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        sh->addLayout(grid, 1);
        column->addWidget(sides);
        // Cells go in the order T, R, B, L. With row i/2 and column (i%2)*2, T and R share the
        // first line and B and L the second, each letter to the left of its field.
        const struct {
            const char* letter;
            const char* id;
            NumberField field;
        } cells[] = {{"T", "strokeTop", NumberField::strokeWidthTop},
                     {"R", "strokeRight", NumberField::strokeWidthRight},
                     {"B", "strokeBottom", NumberField::strokeWidthBottom},
                     {"L", "strokeLeft", NumberField::strokeWidthLeft}};
        for (int i = 0; i < 4; ++i) {
            const auto cell = cells[i];
            auto* letter = new ScrubLabel(QString::fromLatin1(cell.letter));
            letter->setFixedWidth(14);
            letter->setForegroundRole(QPalette::PlaceholderText);
            auto* field = new NumberEdit;
            field->setAccessibleName(QString::fromLatin1(cell.letter));
            grid->addWidget(letter, i / 2, (i % 2) * 2);
            grid->addWidget(field, i / 2, (i % 2) * 2 + 1);
            const NumberField f = cell.field;
            NumberFieldSpec spec;
            spec.placeholder = QString::fromLatin1(cell.letter);
            // With false, the fields show the stored widths rather than the values at the
            // playhead, in keeping with side edits keying nothing.
            spec.value = layerNumberValue([f](const Layer& x) { return numberField(x, f); }, false);
            // The engine completes the spec for this side's number field before the field and its
            // letter are bound to it.
            m_engine.bindLayerNumber(spec, f, cell.letter, 1);
            bindNumberField(field, letter, std::move(spec));
            // Registered under the cell id so that sideField(id) can return the field.
            m_sideFields.emplace_back(cell.id, field);
        }
    }

    // The "Stroke" label drags the uniform width, also while the sides are edited one by one.
    NumberFieldSpec widthSpec;
    widthSpec.placeholder = QStringLiteral("Stroke");
    // The uniform width is also shown as the stored value, not the one resolved at the playhead.
    widthSpec.value = layerNumberValue([](const Layer& x) { return x.strokeWidth; }, false);
    m_engine.bindLayerNumber(widthSpec, NumberField::strokeWidth, "Stroke", 1);
    // The binding is built directly over a field that may be null, so in per-side mode the
    // "Stroke" label alone scrubs. It is refreshed by this row's updater below.
    NumberBinding* widthBinding = new NumberBinding(m_state, m_engine, width, label, std::move(widthSpec));
    // The order matters. The colour is written first, then zero widths are bumped so that a newly
    // visible stroke can be seen, then the key is set, and last the line names are derived from
    // the updated layers.
    connect(sw, &ColorSwatch::colorPicked, this, [this](ColorRGBA c) {
        batchSelected("Edit Stroke", [&](TweenScene& s, const OrderedSet<Uuid>& selected, double playhead) {
            writeToSelected(s.layers, selected, [&](Layer& l) { l.stroke = c; });
            bumpStrokeWidths(s.layers, selected, c);
            upsertHelper(s.layers, selected, AnimatableProperty::stroke, KeyValue::color(c), playhead);
            for (const Uuid& id : selected)
                mutateLayer(s.layers, id, [](Layer& l) {
                    // Only lines whose names still follow their line shape are renamed, and
                    // derivedLineLayerName sees the new stroke.
                    if (l.kind == LayerKind::line && l.nameFollowsLineShape)
                        l.name = derivedLineLayerName(l);
                });
        });
    });
    if (diamond)
        connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::strokeWidth)); });
    // The check uses the shown layer only, treating a missing layer as inside. When the shown
    // layer already has the clicked position, no edit is made, even if other selected layers
    // differ.
    auto position = [this](bool toOutside) {
        const Layer* l = shownLayer();
        if ((l ? l->strokeOutside : false) == toOutside)
            return; // the selected picture ignores clicks
        writeSelected("Edit Stroke Position", [&](Layer& x) { x.strokeOutside = toOutside; });
    };
    if (inside) {
        connect(inside, &QToolButton::clicked, this, [position] { position(false); });
        connect(outside, &QToolButton::clicked, this, [position] { position(true); });
    }
    // The updater shows the stored stroke colour and position. The width field's value comes from
    // its binding's own refresh.
    m_updaters.push_back([this, sw, widthBinding, diamond, inside, outside] {
        const Layer* stored = shownLayer();
        const Layer l = stored ? *stored : Layer();
        sw->setColor(l.stroke);
        widthBinding->refresh();
        if (diamond)
            showDiamond(diamond, stored, AnimatableProperty::strokeWidth, m_state.playhead());
        if (inside) {
            inside->selected = !l.strokeOutside;
            outside->selected = l.strokeOutside;
            inside->update();
            outside->update();
        }
    });
}

void LayerEditor::addShadowRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Shadow"));
    auto* popUp = new InspectorPopUp;
    popUp->setAccessibleName(QStringLiteral("Shadow"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(popUp, 1);
    auto* diamond = new KeyframeDiamond;
    h->addWidget(diamond);
    section->addRow(row);
    m_popUps.emplace_back("shadow", popUp);
    // The pop-up's option order and the chosen index both come from this one list of presets, so
    // index i is always presets[i].
    const auto presets = allCases<ShadowPreset>();
    connect(popUp, &InspectorPopUp::chosen, this, [this, presets](int i) {
        // Indices outside the list, such as a negative "none chosen", are ignored.
        if (i < 0 || i >= int(presets.size()))
            return;
        const ShadowPreset v = presets[std::size_t(i)];
        // The playhead is read once, before the edit, and is used for the key.
        const double playhead = m_state.playhead();
        editSelected("Edit Shadow", [&](TweenScene& s, const OrderedSet<Uuid>& selected) {
            writeToSelected(s.layers, selected, [v](Layer& l) { l.shadow = v; });
            upsertHelper(s.layers, selected, AnimatableProperty::shadow,
                         KeyValue(KeyValue::Variant(std::in_place_index<4>, v)), playhead);
        });
    });
    // The shadow's diamond only adds.
    connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::shadow), true); });
    // The shadow is read as a number so that the mixed-field pass can compare it across the
    // selection. The returned index is the one mixedField takes.
    const std::size_t shadowField = addMixedField([](const Layer& x) { return double(x.shadow); });
    m_updaters.push_back([this, popUp, diamond, presets, shadowField] {
        const Layer* stored = shownLayer();
        const bool mixed = mixedField(shadowField);
        QStringList options;
        for (ShadowPreset p : presets)
            options << QString::fromUtf8(label(p).data(), int(label(p).size()));
        const ShadowPreset current = stored ? stored->shadow : ShadowPreset::none;
        // When the selection's shadows differ, the pop-up gets an empty current label. Otherwise
        // it shows the shown layer's preset, or none when there is no shown layer.
        popUp->setOptions(options,
                          mixed ? QString() : QString::fromUtf8(label(current).data(), int(label(current).size())));
        const double playhead = m_state.playhead();
        showDiamond(diamond, stored, AnimatableProperty::shadow, playhead, true);
    });
}

void LayerEditor::addGradientSliderRow(QWidget* sectionWidget, bool warp)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    // The slider has 1000 integer steps mapped linearly onto 0..hi. At step 250, warp is 4 × 250 /
    // 1000 = 1.0 and pulse is 0.25.
    constexpr int kSteps = 1000;
    const double hi = warp ? 4.0 : 1.0;
    const QString label = warp ? QStringLiteral("Warp") : QStringLiteral("Pulse");
    const QString help = warp ? QStringLiteral("How fast the gradient warps. 0 = frozen, 4 = lively.")
                              : QStringLiteral("Depth of the brightness pulse layered on top of the warp.");
    QWidget* row = labelledRow(label);
    row->setToolTip(help);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, kSteps);
    slider->setAccessibleName(help);
    auto* value = new QLabel;
    value->setFixedWidth(warp ? 28 : 32);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setForegroundRole(QPalette::PlaceholderText);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(slider, 1);
    h->addWidget(value);
    section->addRow(row);
    m_lineSliders.push_back({warp ? "warp" : "pulse", slider, value});
    // Each valueChanged is a separate writeSelected edit, which sets the scaled value on every
    // selected layer.
    connect(slider, &QSlider::valueChanged, this, [this, warp, hi](int step) {
        const double v = hi * double(step) / kSteps;
        writeSelected(warp ? "Edit Warp Speed" : "Edit Pulse Depth",
                      [&](Layer& l) { (warp ? l.gradientWarpSpeed : l.gradientPulseAmount) = v; });
    });
    m_updaters.push_back([this, slider, value, warp, hi] {
        const Layer* l = shownLayer();
        const Layer shown = l ? *l : Layer();
        const double v = warp ? shown.gradientWarpSpeed : shown.gradientPulseAmount;
        // The label shows warp with one decimal place and pulse with two.
        value->setText(QString::asprintf(warp ? "%.1f" : "%.2f", v));
        // The slider is left alone while the user holds it, and for non-finite values. It is
        // clamped to the range, so warp 5 shows at 1000 and warp 1.23 gives 0.3075 × 1000 = 307.5,
        // rounded to 308. The signal blocker keeps this setValue from writing back through
        // valueChanged.
        if (!slider->isSliderDown() && std::isfinite(v)) {
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(std::clamp(v / hi, 0.0, 1.0) * kSteps)));
        }
    });
}

} // namespace knt::inspector
