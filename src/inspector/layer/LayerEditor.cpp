#include "inspector/layer/LayerEditor.h"

#include "app/core/CommandHub.h"
#include "app/core/CommandNames.h"
#include "app/core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/InfoTip.h"
#include "inspector/InspectorControls.h"
#include "inspector/InspectorEdits.h"
#include "inspector/InspectorEngine.h"
#include "inspector/InspectorModel.h"
#include "inspector/NumberBinding.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEdits.h"
#include "inspector/layer/LineEdits.h"
#include "inspector/layer/TextTrim.h"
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

namespace {

constexpr const char* kSizeAspectLocked = "kntSizeAspectLocked";
constexpr const char* kScaleAspectLocked = "kntScaleAspectLocked";

bool fieldFor(const std::string& id, NumberField& out)
{
    static const std::map<std::string, NumberField> table = {
        {"x", NumberField::x},           {"y", NumberField::y},
        {"rotation", NumberField::rotation}, {"corner", NumberField::cornerRadius},
        {"fontSize", NumberField::fontSize}, {"groupGap", NumberField::groupGap},
        {"groupWidth", NumberField::width},  {"groupHeight", NumberField::height},
    };
    auto it = table.find(id);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

// The lock button of the size block: painted padlock on a rounded plate.
class LockButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    bool locked = false;
    bool forced = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (forced)
            p.setOpacity(0.85);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = palette().color(QPalette::Highlight);
        QColor text = palette().color(QPalette::WindowText);
        QColor fill = text;
        fill.setAlphaF(0.06f);
        QColor edge = text;
        edge.setAlphaF(0.25f);
        p.setPen(QPen(locked ? accent : edge, 0.5));
        p.setBrush(locked ? accent : fill);
        p.drawRoundedRect(r, 5, 5);
        const QColor ink = locked ? Qt::white : palette().color(QPalette::PlaceholderText);
        const QPointF c = r.center();
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        // Shackle: closed when locked, lifted and open when not.
        const double lift = locked ? 0 : 2;
        QRectF shackle(c.x() - 3.5, c.y() - 7 - lift, 7, 8);
        p.drawArc(shackle, 0, locked ? 180 * 16 : 160 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 2, 10, 8), 1.5, 1.5);
    }
};

} // namespace

LayerEditor::LayerEditor(EditorState& state, InspectorEngine& engine, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

void LayerEditor::setLayer(const Uuid& id)
{
    if (id == m_layerID && m_body)
        return refresh();
    m_layerID = id;
    rebuild();
}

std::vector<std::string> LayerEditor::rowIDs() const
{
    return m_builtIDs;
}

NumberRow* LayerEditor::numberRow(const std::string& id) const
{
    for (const auto& [key, row] : m_numberRows)
        if (key == id)
            return row;
    return nullptr;
}

bool LayerEditor::busy() const
{
    if (m_name && m_name->hasFocus())
        return true;
    for (NumberEdit* pad : {m_padV, m_padH, m_insetX, m_insetY})
        if (pad && pad->hasFocus())
            return true;
    for (ScrubLabel* pad : {m_padVLabel, m_padHLabel, m_insetXLabel, m_insetYLabel})
        if (pad && pad->dragging())
            return true;
    for (const auto& [id, row] : m_numberRows)
        if (row->busy())
            return true;
    return false;
}

static std::vector<std::string> idsOf(const std::vector<LayoutSection>& layout)
{
    std::vector<std::string> ids;
    for (const LayoutSection& s : layout) {
        ids.push_back("section:" + s.title);
        for (const LayoutRow& r : s.rows)
            ids.push_back(r.id);
    }
    return ids;
}

void LayerEditor::rebuild()
{
    const Layer* found = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const Layer layer = found ? *found : Layer();
    const auto layout = layerEditorLayout(layer);
    m_builtIDs = idsOf(layout);

    delete m_body;
    m_numberRows.clear();
    m_updaters.clear();
    m_popUps.clear();
    m_originCells.clear();
    m_swatches.clear();
    m_colorDiamonds.clear();
    m_harmonize = nullptr;
    m_cursorDiamond = nullptr;
    m_segments.clear();
    m_sideFields.clear();
    m_perSideToggle = nullptr;
    m_text = nullptr;
    m_blink = nullptr;
    m_fontButton = nullptr;
    m_fontDiamond = nullptr;
    m_reverse = nullptr;
    m_trim = nullptr;
    m_crop = nullptr;
    m_editCrop = nullptr;
    m_insetX = m_insetY = nullptr;
    m_insetXLabel = m_insetYLabel = nullptr;
    m_padLine = nullptr;
    m_padV = m_padH = nullptr;
    m_padVLabel = m_padHLabel = nullptr;
    m_lineCells.clear();
    m_lineSliders.clear();
    m_name = nullptr;
    m_fill = nullptr;
    m_lock = nullptr;
    m_scaleLock = nullptr;
    m_resetSize = nullptr;
    m_body = new QWidget;
    auto* box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_body);

    for (const LayoutSection& s : layout) {
        if (s.title.empty()) {
            addNameRow();
            continue;
        }
        auto* section = new InspectorSection(QString::fromStdString(s.title));
        int shown = 0;
        for (const LayoutRow& r : s.rows) {
            const int before = section->rows()->count();
            NumberField f;
            if (fieldFor(r.id, f))
                addNumberRow(section, r.id, QString::fromStdString(r.label), int(f));
            else if (r.id == "size")
                addSizeBlock(section);
            else if (r.id == "opacity")
                addOpacityRow(section);
            else if (r.id == "fill")
                addFillRow(section);
            else if (r.id == "colorA")
                addColorRow(section, r.id, QString::fromStdString(r.label), false);
            else if (r.id == "colorB")
                addColorRow(section, r.id, QString::fromStdString(r.label), true);
            else if (r.id == "stroke")
                addStrokeRow(section);
            else if (r.id == "shadow")
                addShadowRow(section);
            else if (r.id == "text")
                addTextRow(section);
            else if (r.id == "textColor")
                addTextColorRow(section);
            else if (r.id == "textAlignment" || r.id == "textVerticalAlignment")
                addAlignmentRow(section, r.id == "textVerticalAlignment");
            else if (r.id == "font")
                addFontRow(section);
            else if (r.id == "crop" || r.id == "region" || r.id == "inset")
                addCropRows(section, r.id);
            else if (r.id == "warp" || r.id == "pulse")
                addGradientSliderRow(section, r.id == "warp");
            else if (r.id == "trim")
                addTrimRow(section);
            else if (r.id.rfind("line", 0) == 0)
                addLineRows(section, r.id);
            else if (r.id == "textCursorBlinks")
                addCursorBlinkRow(section);
            else if (r.id == "origin")
                addOriginRow(section);
            else if (r.id == "scale")
                addScaleBlock(section);
            else if (r.id == "croppedX" || r.id == "croppedY")
                addCroppedRow(section, r.id == "croppedX");
            else if (r.id == "resetImageSize")
                addResetImageSizeRow(section);
            else if (r.id == "groupLayout" || r.id == "groupAlignment" || r.id == "groupSizeMode" ||
                     r.id == "cursorOverride" || r.id == "cursorVariant" || r.id == "zoomType")
                addChoiceRows(section, r.id, QString::fromStdString(r.label));
            else if (r.id == "zoomHelp") {
                auto* help = new QLabel;
                help->setWordWrap(true);
                help->setForegroundRole(QPalette::PlaceholderText);
                QFont f2 = help->font();
                f2.setPointSizeF(f2.pointSizeF() * 0.8);
                help->setFont(f2);
                section->addRow(help);
                m_updaters.push_back([this, help] {
                    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
                    const bool pip = l && l->zoomType == ZoomType::pictureInPicture;
                    help->setText(pip ? QStringLiteral("Renders the captured region inside the child rectangle below. "
                                                       "The zoom's aspect is free.")
                                      : QStringLiteral("Camera-style zoom that fills the output frame when active."));
                });
            }
            shown += section->rows()->count() - before;
        }
        if (shown == 0) {
            delete section;  // none of its rows is built yet
            continue;
        }
        box->addWidget(section);
    }
    m_body->show();  // now, not on the next turn: the panel's height counts it at once
    refresh();
}

void LayerEditor::addNameRow()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    m_name = new QLineEdit;
    m_name->setFixedHeight(24);
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->installEventFilter(this);
    h->addWidget(m_name, 1);
    auto* key = new QToolButton;
    key->setAutoRaise(true);
    key->setFixedSize(22, 22);
    key->setText(QStringLiteral("\u25C6"));
    key->setToolTip(QStringLiteral("Add Keyframes at Playhead (Ctrl+K)"));
    key->setAccessibleName(key->toolTip());
    connect(key, &QToolButton::clicked, this, [] { CommandHub::shared()->post(QString::fromLatin1(cmd::addKeyframe)); });
    h->addWidget(key);
    static_cast<QVBoxLayout*>(m_body->layout())->addWidget(row);

    auto commit = [this] {
        const std::string text = m_name->text().toStdString();
        const auto& layers = m_state.activeScene().layers;
        const OrderedSet<Uuid>& selected = m_state.selectedLayerIDs();
        const bool shared = layersAllShareName(layers, selected);
        const Layer* l = findLayerPtr(layers, m_layerID);
        const std::string current = shared && l ? l->name : std::string();
        if (text == current)
            return;
        if (!shared && text.empty())
            return;  // an untouched "Multiple" field never wipes the names
        const bool several = selected.size() > 1;
        std::vector<Uuid> targets = several ? std::vector<Uuid>(selected.begin(), selected.end())
                                            : std::vector<Uuid>{m_layerID};
        m_state.mutate(several ? "Rename Layers" : "Rename Layer", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                for (const Uuid& id : targets)
                    mutateLayer(s.layers, id, [&](Layer& target) { renameLayer(target, text); });
            });
        });
    };
    connect(m_name, &QLineEdit::returnPressed, this, [this, commit] {
        commit();
        m_name->clearFocus();
    });
    connect(m_name, &QLineEdit::editingFinished, this, commit);
    m_updaters.push_back([this] {
        if (m_name->hasFocus())
            return;
        const auto& layers = m_state.activeScene().layers;
        const bool shared = layersAllShareName(layers, m_state.selectedLayerIDs());
        const Layer* l = findLayerPtr(layers, m_layerID);
        m_name->setPlaceholderText(shared ? QStringLiteral("Name") : QStringLiteral("Multiple"));
        const QString text = shared ? QString::fromStdString(l ? l->name : Layer().name) : QString();
        if (m_name->text() != text)
            m_name->setText(text);
    });
}

bool LayerEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            // Ctrl+Return ends the editing; Return alone is a line break.
            m_text->clearFocus();
            return true;
        }
    }
    if (watched == m_name && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape throws the draft away.
        m_name->blockSignals(true);
        m_name->clearFocus();
        m_name->blockSignals(false);
        for (auto& u : m_updaters)
            u();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LayerEditor::diamondClicked(int property, bool addOnly)
{
    const auto prop = AnimatableProperty(property);
    const double playhead = m_state.playhead();
    const auto& layers = m_state.activeScene().layers;
    const Layer* row = findLayerPtr(layers, m_layerID);
    const bool keyed = !addOnly && row && keyframeExistsAtPlayhead(*row, prop, playhead);
    const OrderedSet<Uuid>& selected = m_state.selectedLayerIDs();
    std::vector<Uuid> targets = selected.contains(m_layerID) ? std::vector<Uuid>(selected.begin(), selected.end())
                                                             : std::vector<Uuid>{m_layerID};
    const bool several = targets.size() > 1;
    m_engine.flush();
    if (keyed) {
        m_state.mutate(several ? "Remove Keyframes" : "Remove Keyframe", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                for (const Uuid& id : targets)
                    mutateLayer(s.layers, id, [&](Layer& l) { removeKeyframeAtPlayhead(l, prop, playhead); });
            });
        });
    } else {
        m_state.mutate(several ? "Add Keyframes" : "Add Keyframe", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                for (const Uuid& id : targets)
                    mutateLayer(s.layers, id, [&](Layer& l) {
                        const KeyValue v = resolvedKeyValue(prop, Interpolation::resolve(l, playhead));
                        addKeyframe(l, prop, v, playhead);
                        ensureZoomLinkedSiblings(l, playhead, prop);
                    });
            });
        });
    }
}

namespace {

KeyframeDiamond::Status diamondStatus(const Layer* layer, AnimatableProperty prop, double playhead)
{
    if (!layer)
        return KeyframeDiamond::Status::none;
    if (isInWait(*layer, playhead, std::set<AnimatableProperty>{prop}))
        return KeyframeDiamond::Status::waiting;
    if (keyframeExistsAtPlayhead(*layer, prop, playhead))
        return KeyframeDiamond::Status::keyed;
    if (isAnimated(*layer, prop))
        return KeyframeDiamond::Status::animated;
    return KeyframeDiamond::Status::none;
}

bool mixedField(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                const std::function<double(const Layer&)>& read)
{
    std::optional<double> first;
    for (const Uuid& id : selected) {
        const Layer* l = findLayerPtr(layers, id);
        if (!l)
            continue;
        const double v = read(*l);
        if (!first)
            first = v;
        else if (!(v == *first))
            return true;
    }
    return false;
}

} // namespace

std::function<std::optional<double>()> LayerEditor::layerNumberValue(std::function<double(const Layer&)> read,
                                                                     bool resolved)
{
    return [this, read = std::move(read), resolved]() -> std::optional<double> {
        const TweenScene& scene = m_state.activeScene();
        if (mixedField(scene.layers, m_state.selectedLayerIDs(), read))
            return std::nullopt;
        const Layer* stored = findLayerPtr(scene.layers, m_layerID);
        const Layer layer = stored ? *stored : Layer();
        return read(resolved ? Interpolation::resolve(layer, m_state.playhead()) : layer);
    };
}

void LayerEditor::addNumberRow(QWidget* sectionWidget, const std::string& id, const QString& label, int fieldIndex)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const NumberField field = NumberField(fieldIndex);
    const auto prop = propertyOf(field);
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const bool zoomFrame = l && l->kind == LayerKind::zoom && (field == NumberField::x || field == NumberField::y);
    auto* row = new NumberRow(&m_state, label, prop && !zoomFrame);
    section->addRow(row);
    m_numberRows.emplace_back(id, row);
    NumberFieldSpec spec;
    spec.placeholder = label;
    spec.value = layerNumberValue([field](const Layer& x) { return numberField(x, field); });
    m_engine.bindLayerNumber(spec, field, label.toStdString(), 1);
    auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
    if (row->diamond())
        connect(row->diamond(), &QToolButton::clicked, this, [this, p = *prop] { diamondClicked(int(p)); });

    m_updaters.push_back([this, row, field, prop, label, binding] {
        const TweenScene& scene = m_state.activeScene();
        const Layer* stored = findLayerPtr(scene.layers, m_layerID);
        const double playhead = m_state.playhead();
        binding->refresh();
        if (row->diamond() && prop)
            row->diamond()->setStatus(diamondStatus(stored, *prop, playhead), playhead);
        const bool autoLock = (field == NumberField::x || field == NumberField::y) && isInAutoLayout(scene.layers, m_layerID);
        const bool pathLock = prop && !m_state.keyframeAtPlayhead() && stored &&
                              keyframeExistsAtPlayhead(*stored, *prop, playhead);
        if (!row->busy())
            row->setLocked(autoLock || pathLock,
                           autoLock ? label + QStringLiteral(" is controlled by the parent group's layout")
                           : pathLock ? QStringLiteral("Move-path mode is on. Switch to keyframe-at-playhead to edit this property.")
                                      : QString());
    });
}

void LayerEditor::addOpacityRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* row = new NumberRow(&m_state, QStringLiteral("Opacity"), true);
    section->addRow(row);
    m_numberRows.emplace_back("opacity", row);
    auto write = [this](TweenScene& s, double v) {
        const OrderedSet<Uuid>& selected = m_state.selectedLayerIDs();
        writeToSelected(s.layers, selected, [v](Layer& l) { l.opacity = v; });
        upsertHelper(s.layers, selected, AnimatableProperty::opacity, KeyValue::number(v), m_state.playhead());
    };
    NumberFieldSpec spec;
    spec.placeholder = QStringLiteral("Opacity");
    spec.editName = "Edit Opacity";
    spec.scrubName = "Scrub Opacity";
    spec.value = [read = layerNumberValue([](const Layer& x) { return x.opacity; })]() -> std::optional<double> {
        const auto v = read();
        return v ? std::optional<double>(*v * 100) : std::nullopt;
    };
    // Percent in the field, a fraction in the document.
    spec.edit = [this, write](TweenScene& s, const NumberInput& in) {
        const Layer* now = findLayerPtr(s.layers, m_layerID);
        switch (in.kind) {
        case NumberInput::Kind::typed:
            write(s, percentClamp(in.value));
            break;
        case NumberInput::Kind::step:
            write(s, percentClamp(100 * (now ? now->opacity : 1.0) + in.direction * (in.shift ? 10 : 1)));
            break;
        case NumberInput::Kind::scrub: {
            double p = in.dx * (in.shift ? 10 : 1) * (in.alt ? 0.1 : 1);
            if (!in.alt)
                p = std::round(p);
            const Layer* base = in.baseline ? findLayerPtr(in.baseline->layers, m_layerID) : nullptr;
            if (!base)
                base = now;
            write(s, percentClamp(100 * (base ? base->opacity : 1.0) + p));
            break;
        }
        }
    };
    auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
    connect(row->diamond(), &QToolButton::clicked, this,
            [this] { diamondClicked(int(AnimatableProperty::opacity)); });
    m_updaters.push_back([this, row, binding] {
        const TweenScene& scene = m_state.activeScene();
        const Layer* stored = findLayerPtr(scene.layers, m_layerID);
        const double playhead = m_state.playhead();
        binding->refresh();
        row->diamond()->setStatus(diamondStatus(stored, AnimatableProperty::opacity, playhead), playhead);
    });
}

void LayerEditor::addSizeBlock(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const Layer* l0 = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const bool zoom = l0 && l0->kind == LayerKind::zoom;
    auto* block = new QWidget;
    auto* h = new QHBoxLayout(block);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    h->addLayout(col, 1);
    auto* lock = new LockButton;
    lock->setFixedSize(22, 36);
    m_lock = lock;
    h->addWidget(lock);
    section->addRow(block);
    connect(lock, &QToolButton::clicked, this, [this, lock] {
        if (lock->forced)
            return;
        auto& prefs = Preferences::shared();
        prefs.setValue(QString::fromLatin1(kSizeAspectLocked), !prefs.boolValue(QString::fromLatin1(kSizeAspectLocked)));
        for (auto& u : m_updaters)
            u();
    });

    for (bool isWidth : {true, false}) {
        const QString label = isWidth ? QStringLiteral("Width") : QStringLiteral("Height");
        auto* row = new NumberRow(&m_state, label, !zoom);
        col->addWidget(row);
        const std::string id = isWidth ? "width" : "height";
        m_numberRows.emplace_back(id, row);
        const std::string name = label.toStdString();
        auto input = [this, isWidth](double v) {
            SizeEditInput in;
            in.newValue = v;
            in.isWidth = isWidth;
            in.layerID = m_layerID;
            in.aspectLocked = Preferences::shared().boolValue(QString::fromLatin1(kSizeAspectLocked));
            in.playhead = m_state.playhead();
            return in;
        };
        NumberFieldSpec spec;
        spec.placeholder = label;
        spec.editName = "Edit " + name;
        spec.scrubName = "Scrub " + name;
        spec.value = layerNumberValue([isWidth](const Layer& x) { return isWidth ? x.size.width : x.size.height; });
        // Typed values and steps keep the ratio of the scene as it was when the field took focus.
        spec.edit = [this, isWidth, input](TweenScene& s, const NumberInput& in) {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            const Layer* now = findLayerPtr(s.layers, m_layerID);
            if (in.kind == NumberInput::Kind::scrub) {
                const bool alt = in.alt;
                double delta = in.dx * (alt ? 0.1 : 1);
                if (!alt)
                    delta = std::round(delta);
                const Layer* base = in.baseline ? findLayerPtr(in.baseline->layers, m_layerID) : nullptr;
                const Layer l = base ? *base : now ? *now : Layer();
                const double b = isWidth ? l.size.width : l.size.height;
                const double o = isWidth ? l.size.height : l.size.width;
                SizeEditInput edit = input(b + delta);
                edit.ratioOverride = b > 0 ? o / b : 1.0;
                edit.shiftHeld = in.shift;
                applySizeEdit(s, selected, edit);
                return;
            }
            const Layer layer = now ? *now : Layer();
            const double v = in.kind == NumberInput::Kind::typed
                ? in.value
                : (isWidth ? layer.size.width : layer.size.height) + in.direction * (in.shift ? 10 : 1);
            SizeEditInput edit = input(v);
            edit.gateBaseline = in.baseline;
            applySizeEdit(s, selected, edit);
        };
        auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
        const AnimatableProperty prop = isWidth ? AnimatableProperty::width : AnimatableProperty::height;
        if (row->diamond())
            connect(row->diamond(), &QToolButton::clicked, this, [this, prop] { diamondClicked(int(prop)); });
        m_updaters.push_back([this, row, prop, binding] {
            const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
            const double playhead = m_state.playhead();
            binding->refresh();
            if (row->diamond())
                row->diamond()->setStatus(diamondStatus(stored, prop, playhead), playhead);
        });
    }
    m_updaters.push_back([this, lock] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer layer = l ? *l : Layer();
        lock->forced = sizeLockForced(layer);
        lock->locked = lock->forced || Preferences::shared().boolValue(QString::fromLatin1(kSizeAspectLocked));
        lock->setEnabled(!lock->forced);
        QString help;
        if (layer.kind == LayerKind::zoom)
            help = QStringLiteral("Zoom aspect is locked to the canvas");
        else if (layer.kind == LayerKind::cursor)
            help = QStringLiteral("Cursor aspect is locked to the icon's natural shape");
        else
            help = lock->locked ? QStringLiteral("Aspect locked \u2014 editing one scales the other")
                                : QStringLiteral("Lock aspect ratio");
        lock->setToolTip(help);
        lock->setAccessibleName(help);
        lock->update();
    });
}

void LayerEditor::addFillRow(QWidget* sectionWidget)
{
    addColorRow(sectionWidget, "fill", QStringLiteral("Fill"), false);
    m_fill = swatch("fill");
}

void LayerEditor::refresh()
{
    const Layer* found = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const auto ids = idsOf(layerEditorLayout(found ? *found : Layer()));
    if (ids != m_builtIDs && !busy()) {
        rebuild();
        return;
    }
    for (auto& u : m_updaters)
        u();
}

} // namespace knt::inspector

namespace knt::inspector {

InspectorPopUp* LayerEditor::popUp(const std::string& id) const
{
    for (const auto& [key, p] : m_popUps)
        if (key == id)
            return p;
    return nullptr;
}

QToolButton* LayerEditor::originCell(int col, int row) const
{
    const int i = row * 3 + col;
    return i >= 0 && i < int(m_originCells.size()) ? m_originCells[std::size_t(i)] : nullptr;
}

void LayerEditor::addChoiceRow(QWidget* sectionWidget, const std::string& id, const QString& label,
                               std::function<QStringList()> options, std::function<QString()> current,
                               std::function<void(int)> choose)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(label);
    l->setFixedWidth(70);
    h->addWidget(l);
    auto* popUp = new InspectorPopUp;
    popUp->setAccessibleName(label);
    h->addWidget(popUp, 1);
    section->addRow(row);
    m_popUps.emplace_back(id, popUp);
    connect(popUp, &InspectorPopUp::chosen, this, [this, options, choose](int index) {
        if (index < 0 || index >= options().size())
            return;  // an index outside the list changes nothing
        m_engine.flush();
        choose(index);
    });
    m_updaters.push_back([popUp, options, current] { popUp->setOptions(options(), current()); });
}

namespace {

template <class E>
QStringList enumLabels()
{
    QStringList out;
    for (E e : allCases<E>())
        out << QString::fromUtf8(label(e).data(), int(label(e).size()));
    return out;
}

template <class E>
QString enumLabel(E e)
{
    return QString::fromUtf8(label(e).data(), int(label(e).size()));
}

} // namespace

void LayerEditor::addChoiceRows(QWidget* section, const std::string& id, const QString& label)
{
    // The rows show the shown layer's stored setting, whatever the other selected layers hold.
    auto sharedLabel = [this](const std::function<QString(const Layer&)>& read) {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        return read(l ? *l : Layer());
    };
    auto writeAll = [this](const char* name, std::function<void(TweenScene&, const OrderedSet<Uuid>&)> edit) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { edit(s, selected); }); });
    };

    if (id == "groupLayout") {
        addChoiceRow(section, id, label, [] { return enumLabels<GroupLayout>(); },
                     [=, this] { return sharedLabel([](const Layer& l) { return enumLabel(l.groupLayout); }); },
                     [=, this](int i) {
                         const GroupLayout v = allCases<GroupLayout>()[std::size_t(i)];
                         writeAll("Edit Group Layout", [v](TweenScene& s, const OrderedSet<Uuid>& sel) {
                             writeToSelected(s.layers, sel, [v](Layer& l) { l.groupLayout = v; });
                         });
                     });
    } else if (id == "groupAlignment") {
        auto layoutOf = [this] {
            const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
            return l ? l->groupLayout : GroupLayout::freeform;
        };
        addChoiceRow(section, id, label,
                     [=, this] {
                         QStringList out;
                         for (GroupAlignment a : allCases<GroupAlignment>()) {
                             const auto t = knt::label(a, layoutOf());
                             out << QString::fromUtf8(t.data(), int(t.size()));
                         }
                         return out;
                     },
                     [=, this] {
                         return sharedLabel([=, this](const Layer& l) {
                             const auto t = knt::label(l.groupAlignment, layoutOf());
                             return QString::fromUtf8(t.data(), int(t.size()));
                         });
                     },
                     [=, this](int i) {
                         const GroupAlignment v = allCases<GroupAlignment>()[std::size_t(i)];
                         writeAll("Edit Group Alignment", [v](TweenScene& s, const OrderedSet<Uuid>& sel) {
                             writeToSelected(s.layers, sel, [v](Layer& l) { l.groupAlignment = v; });
                         });
                     });
    } else if (id == "groupSizeMode") {
        addChoiceRow(section, id, label, [] { return enumLabels<GroupSizeMode>(); },
                     [=, this] { return sharedLabel([](const Layer& l) { return enumLabel(l.groupSizeMode); }); },
                     [=, this](int i) {
                         const GroupSizeMode v = allCases<GroupSizeMode>()[std::size_t(i)];
                         const double playhead = m_state.playhead();
                         writeAll("Edit Group Size Mode", [v, playhead](TweenScene& s, const OrderedSet<Uuid>& sel) {
                             writeToSelected(s.layers, sel, [v](Layer& l) { l.groupSizeMode = v; });
                             if (v == GroupSizeMode::fixed)
                                 seedFixedGroupBounds(s, sel, playhead);
                         });
                     });
    } else if (id == "cursorOverride") {
        addChoiceRow(section, id, label,
                     [] { return QStringList{QStringLiteral("None")} + enumLabels<CursorVariant>(); },
                     [=, this] {
                         return sharedLabel([](const Layer& l) {
                             return l.cursorHoverOverride ? enumLabel(*l.cursorHoverOverride) : QStringLiteral("None");
                         });
                     },
                     [=, this](int i) {
                         std::optional<CursorVariant> v;
                         if (i >= 1)
                             v = allCases<CursorVariant>()[std::size_t(i - 1)];
                         writeAll("Edit Hover Cursor", [v](TweenScene& s, const OrderedSet<Uuid>& sel) {
                             writeToSelected(s.layers, sel, [v](Layer& l) { l.cursorHoverOverride = v; });
                         });
                     });
        static_cast<QHBoxLayout*>(popUp(id)->parentWidget()->layout())
            ->addWidget(
                new InfoTip(QStringLiteral("When a cursor layer enters this layer's bounds, the cursor's variant is "
                                           "overridden by this choice. Useful for animating user interface mockups.")));
    } else if (id == "cursorVariant") {
        addChoiceRow(section, id, label, [] { return enumLabels<CursorVariant>(); },
                     [=, this] { return sharedLabel([](const Layer& l) { return enumLabel(l.cursorVariant); }); },
                     [=, this](int i) {
                         const CursorVariant v = allCases<CursorVariant>()[std::size_t(i)];
                         const double playhead = m_state.playhead();
                         writeAll("Edit Cursor", [v, playhead](TweenScene& s, const OrderedSet<Uuid>& sel) {
                             applyCursorVariant(s, sel, v, playhead);
                         });
                     });
        // The keyframe button only adds: it keys the variant each target shows at the playhead.
        auto* h = static_cast<QHBoxLayout*>(popUp(id)->parentWidget()->layout());
        m_cursorDiamond = new KeyframeDiamond;
        h->addWidget(m_cursorDiamond);
        KeyframeDiamond* diamond = m_cursorDiamond;
        connect(diamond, &QToolButton::clicked, this,
                [this] { diamondClicked(int(AnimatableProperty::cursorVariant), true); });
        m_updaters.push_back([this, diamond] {
            const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
            const double playhead = m_state.playhead();
            diamond->setStatus(diamondStatus(stored, AnimatableProperty::cursorVariant, playhead), playhead);
            const QString help = QStringLiteral("Set keyframe at ") + QString::asprintf("%.2fs", playhead);
            diamond->setToolTip(help);
            diamond->setAccessibleName(help);
        });
    } else if (id == "zoomType") {
        addChoiceRow(section, id, label, [] { return enumLabels<ZoomType>(); },
                     [=, this] {
                         const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
                         return enumLabel(l ? l->zoomType : ZoomType::fullScreen);
                     },
                     [=, this](int i) {
                         const ZoomType v = allCases<ZoomType>()[std::size_t(i)];
                         const Uuid target = m_layerID;
                         m_state.mutate("Edit Zoom Type", [&](TweenDocument& doc) {
                             doc.modifyScene([&](TweenScene& s) {
                                 mutateLayer(s.layers, target, [v](Layer& l) { applyZoomType(l, v); });
                             });
                         });
                     });
    }
}

void LayerEditor::addScaleBlock(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* block = new QWidget;
    auto* h = new QHBoxLayout(block);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    h->addLayout(col, 1);
    auto* lock = new LockButton;
    lock->setFixedSize(22, 36);
    m_scaleLock = lock;
    h->addWidget(lock);
    section->addRow(block);
    auto lockedPref = [] { return Preferences::shared().boolValue(QString::fromLatin1(kScaleAspectLocked)); };
    connect(lock, &QToolButton::clicked, this, [this, lockedPref] {
        Preferences::shared().setValue(QString::fromLatin1(kScaleAspectLocked), !lockedPref());
        for (auto& u : m_updaters)
            u();
    });
    for (bool isX : {true, false}) {
        const QString label = isX ? QStringLiteral("Scale X") : QStringLiteral("Scale Y");
        auto* row = new NumberRow(&m_state, label, true);
        col->addWidget(row);
        const std::string id = isX ? "scaleX" : "scaleY";
        m_numberRows.emplace_back(id, row);
        const std::string name = label.toStdString();
        auto input = [this, isX, lockedPref](double v) {
            ScaleEditInput in;
            in.newValue = v;
            in.isX = isX;
            in.layerID = m_layerID;
            in.locked = lockedPref();
            in.playhead = m_state.playhead();
            return in;
        };
        auto read = [isX](const Layer& l) { return isX ? l.transform.scaleX : l.transform.scaleY; };
        NumberFieldSpec spec;
        spec.placeholder = label;
        spec.editName = "Edit " + name;
        spec.scrubName = "Scrub " + name;
        spec.value = layerNumberValue(read);
        spec.edit = [this, isX, input, read](TweenScene& s, const NumberInput& in) {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            const Layer* now = findLayerPtr(s.layers, m_layerID);
            if (in.kind == NumberInput::Kind::scrub) {
                double delta = in.dx * 0.1 * (in.alt ? 0.1 : 1);
                if (!in.alt)
                    delta = std::round(delta * 10) / 10;
                const Layer* base = in.baseline ? findLayerPtr(in.baseline->layers, m_layerID) : nullptr;
                const Layer l = base ? *base : now ? *now : Layer();
                const double b = isX ? l.transform.scaleX : l.transform.scaleY;
                const double o = isX ? l.transform.scaleY : l.transform.scaleX;
                ScaleEditInput edit = input(b + delta);
                if (in.shift)
                    edit.locked = !edit.locked;
                edit.ratioOverride = b > 0 ? o / b : 1.0;
                applyScaleEdit(s, selected, edit);
                return;
            }
            double v = in.value;
            if (in.kind == NumberInput::Kind::step) {
                const bool alt = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
                v = read(now ? *now : Layer()) + in.direction * 0.1 * (in.shift ? 10 : 1) * (alt ? 0.1 : 1);
            }
            ScaleEditInput edit = input(v);
            edit.gateBaseline = in.baseline;
            applyScaleEdit(s, selected, edit);
        };
        auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
        const AnimatableProperty prop = isX ? AnimatableProperty::scaleX : AnimatableProperty::scaleY;
        connect(row->diamond(), &QToolButton::clicked, this, [this, prop] { diamondClicked(int(prop)); });
        m_updaters.push_back([this, row, prop, binding] {
            const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
            const double playhead = m_state.playhead();
            binding->refresh();
            row->diamond()->setStatus(diamondStatus(stored, prop, playhead), playhead);
        });
    }
    m_updaters.push_back([lock, lockedPref] {
        lock->locked = lockedPref();
        const QString help = lock->locked ? QStringLiteral("Scale locked \u2014 editing one scales the other")
                                          : QStringLiteral("Lock scale ratio");
        lock->setToolTip(help);
        lock->setAccessibleName(help);
        lock->update();
    });
}

ColorSwatch* LayerEditor::swatch(const std::string& id) const
{
    for (const auto& [key, sw] : m_swatches)
        if (key == id)
            return sw;
    return nullptr;
}

KeyframeDiamond* LayerEditor::colorDiamond(const std::string& id) const
{
    for (const auto& [key, d] : m_colorDiamonds)
        if (key == id)
            return d;
    return nullptr;
}

namespace {

QWidget* labelledRow(const QString& label, QLabel** labelOut = nullptr)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(label);
    // 70 points, or what a longer label ("Cursor Blink") needs so it neither clips nor touches.
    l->setFixedWidth(std::max(70, l->fontMetrics().horizontalAdvance(label) + 4));
    h->addWidget(l);
    if (labelOut)
        *labelOut = l;
    return row;
}

// A visible stroke gives zero widths a width of 1 (per side where per-side widths are on).
void bumpStrokeWidths(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const ColorRGBA& c)
{
    if (!(c.a > 0.001))
        return;
    for (const Uuid& id : selected) {
        mutateLayer(layers, id, [](Layer& l) {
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
    StrokePositionButton(bool outside) : m_outside(outside)
    {
        setFixedSize(20, 20);
        const QString help = outside ? QStringLiteral("Outside stroke") : QStringLiteral("Inside stroke");
        setToolTip(help);
        setAccessibleName(help);
    }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
        const QPointF c = QRectF(rect()).center();
        QPen dashed(ink, 1, Qt::DashLine);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 3));
        const double band = m_outside ? 17 : 13;
        p.drawRoundedRect(QRectF(c.x() - band / 2, c.y() - band / 2, band, band), 2, 2);
        p.setPen(dashed);
        p.drawRoundedRect(QRectF(c.x() - 7.5, c.y() - 7.5, 15, 15), 3, 3);
    }

private:
    bool m_outside;
};

} // namespace

void LayerEditor::addColorRow(QWidget* sectionWidget, const std::string& id, const QString& label, bool strokeField)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(label);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(label);
    h->addWidget(sw);
    h->addStretch(1);
    auto* diamond = new KeyframeDiamond;
    h->addWidget(diamond);
    section->addRow(row);
    m_swatches.emplace_back(id, sw);
    m_colorDiamonds.emplace_back(id, diamond);
    const AnimatableProperty prop = strokeField ? AnimatableProperty::stroke : AnimatableProperty::fill;
    const std::string name = "Edit " + label.toStdString();
    connect(sw, &ColorSwatch::colorPicked, this, [this, strokeField, prop, name](ColorRGBA c) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const double playhead = m_state.playhead();
        m_engine.colorEditBatch(name, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& l) { (strokeField ? l.stroke : l.fill) = c; });
                upsertHelper(s.layers, selected, prop, KeyValue::color(c), playhead);
                if (!strokeField) {
                    // Shapes whose names still follow their colour take the new colour's name.
                    writeToSelected(s.layers, selected, [](Layer& l) {
                        if ((l.kind == LayerKind::rectangle || l.kind == LayerKind::ellipse) && l.nameFollowsShape)
                            l.name =
                                colorBucketName(l.fill) + (l.kind == LayerKind::rectangle ? " Rectangle" : " Ellipse");
                    });
                }
            });
            Interpolation::invalidate();
        });
    });
    connect(diamond, &QToolButton::clicked, this, [this, prop] { diamondClicked(int(prop)); });
    // The swatch shows the stored colour, not the colour at the playhead.
    m_updaters.push_back([this, sw, diamond, strokeField, prop] {
        static const Layer fallback;
        const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer& l = stored ? *stored : fallback;
        sw->setColor(strokeField ? l.stroke : l.fill);
        diamond->setStatus(diamondStatus(stored, prop, m_state.playhead()), m_state.playhead());
    });
}

void LayerEditor::addStrokeRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const Layer* l0 = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const Layer layer0 = l0 ? *l0 : Layer();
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
        const QString help = perSideActive ? QStringLiteral("Use a single stroke width on every side")
                                           : QStringLiteral("Set stroke widths per side (T / R / B / L)");
        toggle->setToolTip(help);
        toggle->setAccessibleName(help);
        m_perSideToggle = toggle;
        const double seed = layer0.strokeWidth;
        connect(toggle, &QToolButton::clicked, this, [this, perSideActive, seed] {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            m_engine.flush();
            m_state.mutate(perSideActive ? "Unify Stroke Width" : "Edit Per-Side Stroke", [&](TweenDocument& doc) {
                doc.modifyScene([&](TweenScene& s) {
                    writeToSelected(s.layers, selected, [&](Layer& l) {
                        if (!perSideActive) {
                            l.strokeWidthTop = l.strokeWidthRight = l.strokeWidthBottom = l.strokeWidthLeft = seed;
                            l.perSideStroke = true;
                        } else {
                            l.perSideStroke = false;
                        }
                    });
                });
            });
        });
    }
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(QStringLiteral("Stroke"));
    h->addWidget(sw);
    m_swatches.emplace_back("stroke", sw);
    NumberEdit* width = nullptr;
    KeyframeDiamond* diamond = nullptr;
    if (!perSideActive) {
        width = new NumberEdit(&m_state);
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
        auto* sides = new QWidget;
        auto* sh = new QHBoxLayout(sides);
        sh->setContentsMargins(0, 0, 0, 0);
        sh->setSpacing(6);
        auto* title = new QLabel(QStringLiteral("Sides"));
        title->setFixedWidth(70);
        sh->addWidget(title, 0, Qt::AlignTop);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        sh->addLayout(grid, 1);
        column->addWidget(sides);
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
            auto* field = new NumberEdit(&m_state);
            field->setAccessibleName(QString::fromLatin1(cell.letter));
            grid->addWidget(letter, i / 2, (i % 2) * 2);
            grid->addWidget(field, i / 2, (i % 2) * 2 + 1);
            const NumberField f = cell.field;
            NumberFieldSpec spec;
            spec.placeholder = QString::fromLatin1(cell.letter);
            spec.value = layerNumberValue([f](const Layer& x) { return numberField(x, f); }, false);
            m_engine.bindLayerNumber(spec, f, cell.letter, 1);
            auto* binding = new NumberBinding(m_state, m_engine, field, letter, std::move(spec));
            m_sideFields.emplace_back(cell.id, field);
            m_updaters.push_back([binding] { binding->refresh(); });
        }
    }

    // The "Stroke" label drags the uniform width, also while the sides are edited one by one.
    NumberFieldSpec widthSpec;
    widthSpec.placeholder = QStringLiteral("Stroke");
    widthSpec.value = layerNumberValue([](const Layer& x) { return x.strokeWidth; }, false);
    m_engine.bindLayerNumber(widthSpec, NumberField::strokeWidth, "Stroke", 1);
    NumberBinding* widthBinding = nullptr;
    if (width) {
        widthBinding = new NumberBinding(m_state, m_engine, width, label, std::move(widthSpec));
    } else {
        connect(label, &ScrubLabel::scrubbed, this, [this, widthSpec](double dx, Qt::KeyboardModifiers m) {
            m_engine.scrubBegin(widthSpec.scrubName);
            NumberInput in;
            in.kind = NumberInput::Kind::scrub;
            in.dx = dx;
            in.shift = m & Qt::ShiftModifier;
            in.alt = m & Qt::AltModifier;
            in.baseline = m_engine.scrubSnapshot();
            m_state.liveWriteScene([&](TweenScene& s) { widthSpec.edit(s, in); });
        });
        connect(label, &ScrubLabel::scrubEnded, this, [this] { m_engine.scrubEnd(); });
    }
    connect(sw, &ColorSwatch::colorPicked, this, [this](ColorRGBA c) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const double playhead = m_state.playhead();
        m_engine.colorEditBatch("Edit Stroke", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& l) { l.stroke = c; });
                bumpStrokeWidths(s.layers, selected, c);
                upsertHelper(s.layers, selected, AnimatableProperty::stroke, KeyValue::color(c), playhead);
                for (const Uuid& id : selected)
                    mutateLayer(s.layers, id, [](Layer& l) {
                        if (l.kind == LayerKind::line && l.nameFollowsLineShape)
                            l.name = derivedLineLayerName(l);
                    });
            });
            Interpolation::invalidate();
        });
    });
    if (diamond)
        connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::strokeWidth)); });
    auto position = [this](bool toOutside) {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        if ((l ? l->strokeOutside : false) == toOutside)
            return;  // the selected picture ignores clicks
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_engine.flush();
        m_state.mutate("Edit Stroke Position", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& x) { x.strokeOutside = toOutside; });
            });
        });
    };
    if (inside) {
        connect(inside, &QToolButton::clicked, this, [position] { position(false); });
        connect(outside, &QToolButton::clicked, this, [position] { position(true); });
    }
    m_updaters.push_back([this, sw, widthBinding, diamond, inside, outside] {
        const TweenScene& scene = m_state.activeScene();
        const Layer* stored = findLayerPtr(scene.layers, m_layerID);
        const Layer l = stored ? *stored : Layer();
        sw->setColor(l.stroke);
        if (widthBinding)
            widthBinding->refresh();
        if (diamond)
            diamond->setStatus(diamondStatus(stored, AnimatableProperty::strokeWidth, m_state.playhead()), m_state.playhead());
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
    const auto presets = allCases<ShadowPreset>();
    connect(popUp, &InspectorPopUp::chosen, this, [this, presets](int i) {
        if (i < 0 || i >= int(presets.size()))
            return;
        const ShadowPreset v = presets[std::size_t(i)];
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const double playhead = m_state.playhead();
        m_engine.flush();
        m_state.mutate("Edit Shadow", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [v](Layer& l) { l.shadow = v; });
                upsertHelper(s.layers, selected, AnimatableProperty::shadow,
                             KeyValue(KeyValue::Variant(std::in_place_index<4>, v)), playhead);
            });
        });
    });
    // The shadow's diamond only adds.
    connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::shadow), true); });
    m_updaters.push_back([this, popUp, diamond, presets] {
        const TweenScene& scene = m_state.activeScene();
        const Layer* stored = findLayerPtr(scene.layers, m_layerID);
        const bool mixed = mixedField(scene.layers, m_state.selectedLayerIDs(), [](const Layer& x) { return double(x.shadow); });
        QStringList options;
        for (ShadowPreset p : presets)
            options << QString::fromUtf8(label(p).data(), int(label(p).size()));
        const ShadowPreset current = stored ? stored->shadow : ShadowPreset::none;
        popUp->setOptions(options, mixed ? QString() : QString::fromUtf8(label(current).data(), int(label(current).size())));
        const double playhead = m_state.playhead();
        diamond->setStatus(diamondStatus(stored, AnimatableProperty::shadow, playhead), playhead);
        diamond->setToolTip(QStringLiteral("Set keyframe at ") + QString::asprintf("%.2fs", playhead));
    });
}

NumberEdit* LayerEditor::sideField(const std::string& id) const
{
    for (const auto& [key, f] : m_sideFields)
        if (key == id)
            return f;
    return nullptr;
}

QToolButton* LayerEditor::alignmentSegment(const std::string& id, int index) const
{
    for (const auto& [key, buttons] : m_segments)
        if (key == id && index >= 0 && index < int(buttons.size()))
            return buttons[std::size_t(index)];
    return nullptr;
}

namespace {

// The text box grows with its text between 60 and 160 points; longer text scrolls inside it.
void fitTextBox(QPlainTextEdit* box)
{
    QTextDocument* doc = box->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    double content = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        content += layout->blockBoundingRect(b).height();
    const QMargins m = box->contentsMargins();
    const double h = content + 2 * doc->documentMargin() + m.top() + m.bottom() + 2 * box->frameWidth();
    const int fitted = std::clamp(int(std::ceil(h)), 60, 160);
    if (box->height() != fitted || box->minimumHeight() != fitted)
        box->setFixedHeight(fitted);
}

} // namespace

void LayerEditor::addTextRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(QStringLiteral("Text"));
    l->setFixedWidth(70);
    h->addWidget(l, 0, Qt::AlignTop);
    m_text = new QPlainTextEdit;
    m_text->setAccessibleName(QStringLiteral("Text"));
    m_text->setFixedHeight(60);
    m_text->setTabChangesFocus(true);
    m_text->installEventFilter(this);
    h->addWidget(m_text, 1);
    section->addRow(row);
    QPlainTextEdit* box = m_text;
    // Rewrapping at a new width changes the height the text needs.
    connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, box,
            [box] { fitTextBox(box); });
    // Every change is written at once (the box follows the typing); the focused editor's gate makes
    // the whole edit one "Edit Text" step. Only the layer shown changes.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        fitTextBox(m_text);
        if (!m_text->hasFocus())
            return;  // a refresh setting the text
        const std::string text = m_text->toPlainText().toStdString();
        const Uuid id = m_layerID;
        m_state.mutate("Edit Text", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, id, [&](Layer& layer) {
                    layer.text = text;
                    if (layer.nameFollowsText)
                        layer.name = derivedTextLayerName(text);
                });
            });
        });
    });
    // The box shows the stored text whenever it differs (an undo, an edit on the canvas), keeping
    // the caret where it was when the box is being typed in.
    m_updaters.push_back([this] {
        const Layer* l2 = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const QString text = QString::fromStdString(l2 ? l2->text : Layer().text);
        if (m_text->toPlainText() == text)
            return;
        const int caret = m_text->textCursor().position();
        const bool focused = m_text->hasFocus();
        {
            const QSignalBlocker block(m_text);
            m_text->setPlainText(text);
        }
        if (focused) {
            QTextCursor c = m_text->textCursor();
            c.setPosition(std::min(caret, int(text.size())));
            m_text->setTextCursor(c);
        }
        fitTextBox(m_text);
    });
}

void LayerEditor::addTextColorRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Color"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(QStringLiteral("Text Color"));
    h->addWidget(sw);
    m_harmonize = new QCheckBox(QStringLiteral("Harmonize"));
    const QString help = QStringLiteral("Harmonize: auto-derive text color as a darker shade of the fill.");
    m_harmonize->setToolTip(help);
    m_harmonize->setAccessibleName(help);
    h->addWidget(m_harmonize);
    h->addStretch(1);
    auto* diamond = new KeyframeDiamond;
    h->addWidget(diamond);
    section->addRow(row);
    m_swatches.emplace_back("textColor", sw);
    m_colorDiamonds.emplace_back("textColor", diamond);
    connect(sw, &ColorSwatch::colorPicked, this, [this](ColorRGBA c) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const double playhead = m_state.playhead();
        m_engine.colorEditBatch("Edit Color", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& l) { l.textColor = c; });
                upsertHelper(s.layers, selected, AnimatableProperty::textColor, KeyValue::color(c), playhead);
            });
            Interpolation::invalidate();
        });
    });
    // The text colour itself stays, so turning Harmonize off brings it back.
    QCheckBox* harmonize = m_harmonize;
    connect(harmonize, &QCheckBox::clicked, this, [this](bool on) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_engine.flush();
        m_state.mutate(on ? "Harmonize Text Color" : "Free Text Color", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [on](Layer& l) { l.textColorHarmonize = on; });
            });
        });
    });
    connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::textColor)); });
    m_updaters.push_back([this, sw, harmonize, diamond] {
        static const Layer fallback;
        const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer& l = stored ? *stored : fallback;
        const double playhead = m_state.playhead();
        sw->setColor(l.textColor);
        sw->setLocked(l.textColorHarmonize);
        // Offered only while the fill is visible at the playhead: the shade is derived from it.
        harmonize->setVisible(Interpolation::resolve(l, playhead).fill.a > 0.01);
        harmonize->setChecked(l.textColorHarmonize);
        diamond->setStatus(diamondStatus(stored, AnimatableProperty::textColor, playhead), playhead);
    });
}

void LayerEditor::addAlignmentRow(QWidget* sectionWidget, bool vertical)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(vertical ? QStringLiteral("V-Align") : QStringLiteral("Align"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->setSpacing(0);
    static const char* hIcons[] = {"format-justify-left", "format-justify-center", "format-justify-right"};
    static const char* vIcons[] = {"align-vertical-top", "align-vertical-center", "align-vertical-bottom"};
    static const char* hNames[] = {"Left", "Center", "Right"};
    static const char* vNames[] = {"Top", "Center", "Bottom"};
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton;
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setFixedHeight(22);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QString name = QString::fromLatin1(vertical ? vNames[i] : hNames[i]);
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(vertical ? vIcons[i] : hIcons[i]));
        if (icon.isNull())
            b->setText(name);
        else
            b->setIcon(icon);
        b->setToolTip(name);
        b->setAccessibleName(name);
        h->addWidget(b, 1);
        buttons.push_back(b);
        connect(b, &QToolButton::clicked, this, [this, vertical, i] {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            m_engine.flush();
            m_state.mutate(vertical ? "Set Vertical Alignment" : "Set Text Alignment", [&](TweenDocument& doc) {
                doc.modifyScene([&](TweenScene& s) {
                    writeToSelected(s.layers, selected, [&](Layer& l) {
                        if (vertical)
                            l.textVerticalAlignment = allCases<TextVerticalAlignment>()[std::size_t(i)];
                        else
                            l.textAlignment = allCases<TextAlignment>()[std::size_t(i)];
                    });
                });
            });
        });
    }
    section->addRow(row);
    m_segments.emplace_back(vertical ? "textVerticalAlignment" : "textAlignment", buttons);
    m_updaters.push_back([this, vertical, buttons] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer layer = l ? *l : Layer();
        const int current = vertical ? int(layer.textVerticalAlignment) : int(layer.textAlignment);
        for (int i = 0; i < int(buttons.size()); ++i)
            buttons[std::size_t(i)]->setChecked(i == current);
    });
}

void LayerEditor::addCursorBlinkRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Cursor Blink"));
    m_blink = new QCheckBox;
    m_blink->setAccessibleName(QStringLiteral("Cursor Blink"));
    static_cast<QHBoxLayout*>(row->layout())->addWidget(m_blink);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    section->addRow(row);
    connect(m_blink, &QCheckBox::clicked, this, [this](bool on) {
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_state.mutate("Toggle Cursor Blink", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [on](Layer& l) { l.textCursorBlinks = on; });
            });
        });
    });
    m_updaters.push_back([this] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        m_blink->setChecked(l ? l->textCursorBlinks : Layer().textCursorBlinks);
    });
}

namespace {

// The crop offset of a layer on one axis: the crop's minimum edge (0…1) times the size; 0 unless the
// layer is a manually cropped image or video.
double cropOffset(const Layer& l, bool isX)
{
    if (l.cropMode != CropMode::manual || (l.kind != LayerKind::image && l.kind != LayerKind::video))
        return 0;
    double edge = isX ? l.cropRect.x : l.cropRect.y;
    edge = std::isnan(edge) || edge >= 1 ? 1.0 : std::max(edge, 0.0);
    return edge * (isX ? l.size.width : l.size.height);
}

} // namespace

void LayerEditor::addCroppedRow(QWidget* sectionWidget, bool isX)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const QString label = isX ? QStringLiteral("X") : QStringLiteral("Y");
    const std::string name = label.toStdString();
    const NumberField field = isX ? NumberField::x : NumberField::y;
    const AnimatableProperty prop = isX ? AnimatableProperty::x : AnimatableProperty::y;
    auto* row = new NumberRow(&m_state, label, true);
    section->addRow(row);
    m_numberRows.emplace_back(isX ? "croppedX" : "croppedY", row);
    // No gate: each committed number and each step is its own undo step. Drags and steps move the
    // stored position; a typed value is the position of the visible (cropped) picture.
    NumberFieldSpec spec;
    spec.placeholder = QString();
    spec.mixedPlaceholder = QString();
    spec.gated = false;
    spec.value = [this, isX]() -> std::optional<double> {
        const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer l = stored ? *stored : Layer();
        return std::round((isX ? l.transform.x : l.transform.y) + cropOffset(l, isX));
    };
    m_engine.bindLayerNumber(spec, field, name, 1);
    spec.edit = [this, isX, prop, walk = spec.edit](TweenScene& s, const NumberInput& in) {
        if (in.kind != NumberInput::Kind::typed) {
            NumberInput step = in;
            step.shift = in.shift || (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
            walk(s, step);
            return;
        }
        const double v = in.value;
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const Uuid rowID = m_layerID;
        auto place = [&](Layer& l) { (isX ? l.transform.x : l.transform.y) = v - cropOffset(l, isX); };
        for (const Uuid& id : selected)
            mutateLayer(s.layers, id, place);
        const Layer* rowLayer = findLayerPtr(s.layers, rowID);
        const double rowOffset = rowLayer ? cropOffset(*rowLayer, isX) : 0;
        if (!selected.contains(rowID))
            mutateLayer(s.layers, rowID, place);
        upsertHelper(s.layers, selected, prop, KeyValue::number(v - rowOffset), m_state.playhead());
    };
    auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
    connect(row->diamond(), &QToolButton::clicked, this, [this, prop] { diamondClicked(int(prop)); });
    m_updaters.push_back([this, row, prop, binding] {
        const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
        binding->refresh();
        row->diamond()->setStatus(diamondStatus(stored, prop, m_state.playhead()), m_state.playhead());
    });
}

void LayerEditor::addResetImageSizeRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(QStringLiteral("Reset"));
    l->setFixedWidth(70);
    l->setForegroundRole(QPalette::PlaceholderText);
    h->addWidget(l);
    m_resetSize = new QToolButton;
    m_resetSize->setText(QStringLiteral("\u21BA  Original Size"));
    m_resetSize->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_resetSize->setFixedHeight(22);
    m_resetSize->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(m_resetSize, 1);
    section->addRow(row);
    // The pixel size of what draws, decoded once per image.
    auto decoded = std::make_shared<std::pair<const void*, QSize>>(nullptr, QSize());
    auto pixelSize = [this, decoded]() -> QSize {
        const Layer* layer = findLayerPtr(m_state.activeScene().layers, m_layerID);
        if (!layer || !layer->imageData)
            return {};
        if (decoded->first != layer->imageData.get()) {
            decoded->first = layer->imageData.get();
            decoded->second = media::decodeImageBytes(*layer->imageData).size();
        }
        return decoded->second;
    };
    connect(m_resetSize, &QToolButton::clicked, this, [this, pixelSize] {
        const QSize px = pixelSize();
        if (px.isEmpty())
            return;
        const Uuid id = m_layerID;
        m_state.mutate("Reset Image Size", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, id, [&](Layer& layer) {
                    layer.size = {double(px.width()), double(px.height())};
                    layer.cropRect = {0, 0, 1, 1};
                });
            });
        });
    });
    m_updaters.push_back([this, pixelSize] {
        const QSize px = pixelSize();
        m_resetSize->setEnabled(!px.isEmpty());
        const QString help = px.isEmpty()
                                 ? QStringLiteral("Original size unavailable \u2014 source image couldn't be decoded")
                                 : QStringLiteral("Reset width & height to the original %1 \u00D7 %2 pixels")
                                       .arg(px.width())
                                       .arg(px.height());
        m_resetSize->setToolTip(help);
        m_resetSize->setAccessibleName(help);
    });
}

namespace {

// One cell of the origin grid: a rounded square with a dot, bigger and accented when current.
class OriginCell : public QToolButton {
public:
    using QToolButton::QToolButton;
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.25f);
        p.setPen(QPen(edge, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(Qt::NoPen);
        QColor dot = palette().color(QPalette::WindowText);
        dot.setAlphaF(0.35f);
        p.setBrush(current ? palette().color(QPalette::Highlight) : dot);
        const double d = current ? 8 : 5;
        p.drawEllipse(r.center(), d / 2, d / 2);
    }
};

} // namespace

void LayerEditor::addOriginRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(QStringLiteral("Origin"));
    l->setFixedWidth(70);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->addWidget(l, 0, Qt::AlignTop);
    auto* grid = new QWidget;
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(3);
    static const char* rows[] = {"Top", "Center", "Bottom"};
    static const char* cols[] = {"Left", "Center", "Right"};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* cell = new OriginCell;
            cell->setFixedSize(16, 16);
            const QString help = c == 1 ? QString::fromLatin1(rows[r])
                                 : r == 1 ? QString::fromLatin1(cols[c])
                                          : QString::fromLatin1(rows[r]) + QLatin1Char(' ') + QString::fromLatin1(cols[c]);
            cell->setToolTip(help);
            cell->setAccessibleName(help);
            g->addWidget(cell, r, c);
            m_originCells.push_back(cell);
            connect(cell, &QToolButton::clicked, this, [this, c, r] {
                const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
                const Uuid rowLayer = m_layerID;
                m_engine.flush();
                m_state.mutate("Edit Origin", [&](TweenDocument& doc) {
                    doc.modifyScene([&](TweenScene& s) {
                        auto set = [&](const Uuid& id) {
                            mutateLayer(s.layers, id, [&](Layer& layer) {
                                const auto [ax, ay] = originCellAnchor(layer, c, r);
                                layer.transform.anchorX = ax;
                                layer.transform.anchorY = ay;
                            });
                        };
                        for (const Uuid& id : selected)
                            set(id);
                        if (!selected.contains(rowLayer))
                            set(rowLayer);
                    });
                });
            });
        }
    }
    h->addWidget(grid);
    h->addStretch(1);
    section->addRow(row);
    m_updaters.push_back([this] {
        const Layer* found = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer layer = found ? *found : Layer();
        for (int i = 0; i < int(m_originCells.size()); ++i) {
            auto* cell = static_cast<OriginCell*>(m_originCells[std::size_t(i)]);
            const auto [ax, ay] = originCellAnchor(layer, i % 3, i / 3);
            const bool current = std::abs(ax - layer.transform.anchorX) < 0.01 && std::abs(ay - layer.transform.anchorY) < 0.01;
            if (current != cell->current) {
                cell->current = current;
                cell->update();
            }
        }
    });
}

void LayerEditor::addFontRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Font"));
    m_fontButton = new QToolButton;
    m_fontButton->setAccessibleName(QStringLiteral("Font"));
    m_fontButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fontButton->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-font")));
    m_fontButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fontButton->setFixedHeight(22);
    m_fontDiamond = new KeyframeDiamond;
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(m_fontButton, 1);
    h->addWidget(m_fontDiamond);
    section->addRow(row);
    connect(m_fontButton, &QToolButton::clicked, this, [this] { openFontChooser(); });
    connect(m_fontDiamond, &QToolButton::clicked, this,
            [this] { diamondClicked(int(AnimatableProperty::fontName), true); });
    m_updaters.push_back([this] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const std::string name = l ? l->fontName : std::string();
        const QString title = fontRowTitle(name);
        const QFontMetrics fm(m_fontButton->font());
        const int room = std::max(20, m_fontButton->width() - 34);
        m_fontButton->setText(fm.elidedText(title, Qt::ElideRight, room));
        m_fontButton->setToolTip(title);
        const double playhead = m_state.playhead();
        m_fontDiamond->setStatus(diamondStatus(l, AnimatableProperty::fontName, playhead), playhead);
        m_fontDiamond->setToolTip(QStringLiteral("Set keyframe at ") + QString::asprintf("%.2fs", playhead));
    });
}

void LayerEditor::openFontChooser()
{
    m_engine.flush();
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const std::string name = l ? l->fontName : std::string();
    const double size = l ? l->fontSize : Layer().fontSize;
    // Bound to the layers selected now; dropped when this editor (and its window) goes.
    const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
    EditorState* state = &m_state;
    InspectorEngine* engine = &m_engine;
    FontChooser::shared().present(name, size, this, [state, engine, selected](const QString& ps, double pt) {
        engine->flush();
        const std::string font = ps.toStdString();
        state->mutate("Edit Font", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { applyFontPick(s, selected, font, pt, state->playhead()); });
        });
        Preferences::shared().setValue(QStringLiteral("kntLastUsedFontName"), ps);
    });
}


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
    auto stored = [this]() -> const Layer* { return findLayerPtr(m_state.activeScene().layers, m_layerID); };
    if (id == "lineShape") {
        addChoiceRow(section, id, QStringLiteral("Shape"),
                     [] {
                         QStringList out;
                         for (LineShape sh : lineShapePickerCases())
                             out << enumLabel(sh);
                         return out;
                     },
                     [stored] { return enumLabel(stored() ? stored()->lineShape : LineShape::freeform); },
                     [editPrimary](int i) {
                         const LineShape sh = lineShapePickerCases()[std::size_t(i)];
                         editPrimary("Edit Line Shape", [sh](Layer& l) { applyLineShape(l, sh); });
                     });
    } else if (id == "linePointCount") {
        addChoiceRow(section, id, QStringLiteral("Points"),
                     [] {
                         QStringList out;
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
    const Layer* l0 = findLayerPtr(m_state.activeScene().layers, m_layerID);
    const bool showCurve = l0 && l0->lineShape == LineShape::freeform;
    QWidget* row = labelledRow(showCurve ? QStringLiteral("Options") : QStringLiteral("Arrows"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto makeGroup = [&](const std::vector<std::pair<QString, QString>>& cells) {
        auto* group = new QFrame;
        group->setFrameShape(QFrame::StyledPanel);
        auto* g = new QHBoxLayout(group);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(0);
        for (const auto& [icon, text] : cells) {
            auto* cell = new QToolButton;
            cell->setCheckable(true);
            cell->setAutoRaise(true);
            cell->setFixedHeight(22);
            cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const bool themed = !icon.isEmpty() && QIcon::hasThemeIcon(icon);
            if (themed)
                cell->setIcon(QIcon::fromTheme(icon));
            // Without the theme's arrow the cell shows an arrow character.
            cell->setText(icon.isEmpty() || themed ? text
                          : text == QStringLiteral("Start Arrow") ? QStringLiteral("\u2190")
                                                                 : QStringLiteral("\u2192"));
            cell->setAccessibleName(text);
            cell->setToolTip(text);
            cell->setToolButtonStyle(themed ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
            g->addWidget(cell);
            m_lineCells.push_back(cell);
        }
        h->addWidget(group, 1);
    };
    makeGroup({{QStringLiteral("go-previous"), QStringLiteral("Start Arrow")},
               {QStringLiteral("go-next"), QStringLiteral("End Arrow")}});
    if (showCurve)
        makeGroup({{QString(), QStringLiteral("Str")}, {QString(), QStringLiteral("Curv")}});
    section->addRow(row);

    auto arrow = [this](bool start) {
        m_engine.flush();
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        if (!l)
            return;
        const bool value = !(start ? l->lineArrowStart : l->lineArrowEnd);
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const Uuid primary = m_layerID;
        m_state.mutate("Edit Line Arrows", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                setLineArrowForSelection(s.layers, selected, primary, start ? std::optional<bool>(value) : std::nullopt,
                                         start ? std::nullopt : std::optional<bool>(value));
            });
        });
    };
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
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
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
    const Spec spec = id == "lineArcBend"
                          ? Spec{LineSlider::arcBend, QStringLiteral("Bend"), AnimatableProperty::lineArcBend, "Edit Arc Bend"}
                      : id == "lineWaveFrequency"
                          ? Spec{LineSlider::waveFrequency, QStringLiteral("Frequency"),
                                 AnimatableProperty::lineWaveFrequency, "Edit Wave Frequency"}
                          : Spec{LineSlider::waveAmplitude, QStringLiteral("Amplitude"),
                                 AnimatableProperty::lineWaveAmplitude, "Edit Wave Amplitude"};
    const NumberField field = spec.slider == LineSlider::arcBend         ? NumberField::lineArcBend
                              : spec.slider == LineSlider::waveFrequency ? NumberField::lineWaveFrequency
                                                                         : NumberField::lineWaveAmplitude;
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
        const double v = limitLineValue(spec.slider, lo + (hi - lo) * double(step) / kSteps);
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const double playhead = m_state.playhead();
        m_engine.colorEditBatch(spec.undo, [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& l) { numberField(l, field) = v; });
                upsertHelper(s.layers, selected, spec.prop, KeyValue::number(v), playhead);
            });
        });
    });
    connect(diamond, &QToolButton::clicked, this, [this, prop = spec.prop] { diamondClicked(int(prop)); });
    m_updaters.push_back([this, slider, value, diamond, field, prop = spec.prop, lo, hi] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const double playhead = m_state.playhead();
        const double v = l ? numberField(Interpolation::resolve(*l, playhead), field) : 0.0;
        value->setText(QString::asprintf("%.2f", v));
        if (!slider->isSliderDown()) {
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * kSteps)));
        }
        diamond->setStatus(diamondStatus(l, prop, playhead), playhead);
        const bool keyed = l && keyframeExistsAtPlayhead(*l, prop, playhead);
        diamond->setToolTip((keyed ? QStringLiteral("Remove keyframe at ") : QStringLiteral("Set keyframe at ")) +
                            QString::asprintf("%.2fs", playhead));
    });
}

void LayerEditor::addTrimRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* block = new QWidget;
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QWidget* trimLine = labelledRow(QStringLiteral("Trim"));
    m_trim = new QCheckBox;
    m_trim->setAccessibleName(QStringLiteral("Trim"));
    auto* h = static_cast<QHBoxLayout*>(trimLine->layout());
    h->addWidget(m_trim);
    h->addWidget(new InfoTip(QStringLiteral("When on, the text layer's size is locked to its rendered text size plus the "
                                            "padding values below. Resizing snaps back to the trim size.")));
    h->addStretch(1);
    v->addWidget(trimLine);

    m_padLine = labelledRow(QStringLiteral("Padding"));
    auto* p = static_cast<QHBoxLayout*>(m_padLine->layout());
    m_padVLabel = new ScrubLabel(QStringLiteral("V"));
    m_padVLabel->setFixedWidth(12);
    m_padV = new NumberEdit(&m_state);
    m_padV->setAccessibleName(QStringLiteral("Pad V"));
    m_padHLabel = new ScrubLabel(QStringLiteral("H"));
    m_padHLabel->setFixedWidth(12);
    m_padH = new NumberEdit(&m_state);
    m_padH->setAccessibleName(QStringLiteral("Pad H"));
    p->addWidget(m_padVLabel);
    p->addWidget(m_padV, 1);
    p->addWidget(m_padHLabel);
    p->addWidget(m_padH, 1);
    p->addSpacing(20);  // where a keyframe diamond would stand
    v->addWidget(m_padLine);
    section->addRow(block);

    connect(m_trim, &QCheckBox::clicked, this, [this](bool on) {
        m_engine.flush();
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_state.mutate(on ? "Trim Text" : "Free-Size Text", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { setTextTrim(s.layers, selected, on); });
        });
    });
    const struct {
        ScrubLabel* label;
        NumberEdit* field;
        NumberField which;
        const char* scrubName;
        const char* editName;
    } pads[] = {{m_padVLabel, m_padV, NumberField::textPadY, "V", "Pad V"},
                {m_padHLabel, m_padH, NumberField::textPadX, "H", "Pad H"}};
    std::vector<NumberBinding*> bindings;
    for (const auto& pad : pads) {
        const NumberField field = pad.which;
        NumberFieldSpec spec;
        spec.placeholder = QString::fromLatin1(pad.editName);
        spec.value = layerNumberValue([field](const Layer& x) { return numberField(x, field); }, false);
        m_engine.bindLayerNumber(spec, field, pad.editName, 1);
        spec.scrubName = std::string("Scrub ") + pad.scrubName;
        bindings.push_back(new NumberBinding(m_state, m_engine, pad.field, pad.label, std::move(spec)));
    }
    m_updaters.push_back([this, bindings] {
        const Layer* stored = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer layer = stored ? *stored : Layer();
        m_trim->setChecked(layer.textAutoFit);
        m_padLine->setVisible(layer.textAutoFit);
        for (NumberBinding* b : bindings)
            b->refresh();
    });
}

void LayerEditor::addGradientSliderRow(QWidget* sectionWidget, bool warp)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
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
    connect(slider, &QSlider::valueChanged, this, [this, warp, hi](int step) {
        m_engine.flush();
        const double v = hi * double(step) / kSteps;
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_state.mutate(warp ? "Edit Warp Speed" : "Edit Pulse Depth", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [&](Layer& l) {
                    (warp ? l.gradientWarpSpeed : l.gradientPulseAmount) = v;
                });
            });
        });
    });
    m_updaters.push_back([this, slider, value, warp, hi] {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        const Layer shown = l ? *l : Layer();
        const double v = warp ? shown.gradientWarpSpeed : shown.gradientPulseAmount;
        value->setText(QString::asprintf(warp ? "%.1f" : "%.2f", v));
        if (!slider->isSliderDown() && std::isfinite(v)) {
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(std::clamp(v / hi, 0.0, 1.0) * kSteps)));
        }
    });
}

void LayerEditor::addCropRows(QWidget* sectionWidget, const std::string& id)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    if (id == "crop") {
        QWidget* row = labelledRow(QStringLiteral("Crop"));
        m_crop = new QCheckBox;
        m_crop->setAccessibleName(QStringLiteral("Crop"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        h->addWidget(m_crop);
        h->addWidget(new InfoTip(QStringLiteral(
            "Crop the source image or video to a chosen subrect. The editor sheet has handles to drag and an Auto "
            "button that detects screen-recorded window bounds (the old Mask feature).")));
        h->addStretch(1);
        section->addRow(row);
        auto showStored = [this] {
            const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
            const QSignalBlocker block(m_crop);
            m_crop->setChecked(l && l->cropMode != CropMode::none);
        };
        connect(m_crop, &QCheckBox::clicked, this, [this, showStored](bool on) {
            m_engine.flush();
            if (on) {
                // The switch was clicked in this window, so it is the one the editor opens in, also
                // when no window holds the focus any more (a closed dialog gives it back to nobody
                // without a window manager).
                if (!QApplication::activeWindow() && window()->isVisible())
                    QApplication::setActiveWindow(window());
                QVariantMap info;
                info.insert(QStringLiteral("layerID"), QVariant::fromValue(m_layerID));
                info.insert(QStringLiteral("freshToggle"), true);
                m_state.post(QString::fromLatin1(cmd::showCropEditor), info);
                // The switch shows the document: a crop editor that was cancelled leaves it off.
                if (m_crop)
                    showStored();
                return;
            }
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            m_state.mutate("Edit Crop", [&](TweenDocument& doc) {
                doc.modifyScene([&](TweenScene& s) {
                    writeToSelected(s.layers, selected, [](Layer& l) {
                        l.cropMode = CropMode::none;
                        l.blackKey = false;
                        l.cropRect = Rect{0, 0, 1, 1};
                    });
                });
            });
        });
        m_updaters.push_back(showStored);
    } else if (id == "region") {
        QWidget* row = labelledRow(QStringLiteral("Region"));
        m_editCrop = new QToolButton;
        m_editCrop->setText(QStringLiteral("Edit Crop…"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        h->addWidget(m_editCrop);
        h->addStretch(1);
        section->addRow(row);
        connect(m_editCrop, &QToolButton::clicked, this, [this] {
            m_engine.flush();
            QVariantMap info;
            info.insert(QStringLiteral("layerID"), QVariant::fromValue(m_layerID));
            m_state.post(QString::fromLatin1(cmd::showCropEditor), info);
        });
    } else if (id == "inset") {
        QWidget* row = labelledRow(QStringLiteral("Inset"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        for (bool isY : {false, true}) {
            const QString label = isY ? QStringLiteral("Y") : QStringLiteral("X");
            auto* scrub = new ScrubLabel(label);
            scrub->setFixedWidth(14);
            auto* field = new NumberEdit(&m_state);
            field->setAccessibleName(QStringLiteral("Inset ") + label);
            field->setFixedWidth(50);
            (isY ? m_insetYLabel : m_insetXLabel) = scrub;
            (isY ? m_insetY : m_insetX) = field;
            h->addWidget(scrub);
            h->addWidget(field);
            h->addSpacing(4);
            auto read = [isY](const Layer& l) { return isY ? l.blackKeyInsetY : l.blackKeyInsetX; };
            NumberFieldSpec spec;
            spec.placeholder = QString();
            spec.editName = "Edit Inset " + label.toStdString();
            spec.value = [this, read]() -> std::optional<double> {
                const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
                return l ? read(*l) : 0.0;
            };
            spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 0); };
            // Insets have no keyframes and no limits; every write goes to every selected layer.
            spec.edit = [this, isY, read](TweenScene& s, const NumberInput& in) {
                const Layer* now = findLayerPtr(s.layers, m_layerID);
                double v = in.value;
                if (in.kind == NumberInput::Kind::step) {
                    v = (now ? read(*now) : read(Layer())) + in.direction * (in.shift ? 10.0 : 1.0);
                } else if (in.kind == NumberInput::Kind::scrub) {
                    const Layer* base = in.baseline ? findLayerPtr(in.baseline->layers, m_layerID) : nullptr;
                    const double baseline = base ? read(*base) : now ? read(*now) : read(Layer());
                    v = baseline + in.dx * (in.shift ? 10.0 : 1.0);
                }
                writeToSelected(s.layers, m_state.selectedLayerIDs(),
                                [&](Layer& l) { (isY ? l.blackKeyInsetY : l.blackKeyInsetX) = v; });
            };
            auto* binding = new NumberBinding(m_state, m_engine, field, scrub, std::move(spec));
            m_updaters.push_back([binding] { binding->refresh(); });
        }
        h->addStretch(1);
        section->addRow(row);
    }
}

} // namespace knt::inspector
