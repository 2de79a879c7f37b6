/*
 * Builds the inspector panel for one shown layer and keeps it in step with the document. setLayer
 * either refreshes or calls rebuild, which asks layerEditorLayout for sections and row ids,
 * destroys the old body and clears every widget pointer, then builds each row through an add
 * method chosen by its id and drops sections that built no rows. Each row leaves an updater
 * closure behind, and refresh runs them all under a SelectionRead snapshot, so the shown layer,
 * the mixed flags, the resolved layer, the shared name and the auto-layout check are each computed
 * at most once per pass. Edits flush the engine and then go through EditorState::mutate over the
 * selected layers.
 */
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
#include "model/LayerPath.h"
#include "model/LayerQueries.h"
#include "render/media/BlackKey.h"
#include "widgets/FieldLook.h"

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

namespace layerparts {

// The first matching case wins: no layer gives none, a wait at the playhead gives waiting even
// over a keyframe, then keyed, then animated. The diamond is told it can remove only when the
// property is keyed here and the caller did not ask for adds only.
void showDiamond(KeyframeDiamond* diamond, const Layer* layer, AnimatableProperty prop, double playhead, bool addsOnly)
{
    using Status = KeyframeDiamond::Status;
    const bool keyed = layer && keyframeExistsAtPlayhead(*layer, prop, playhead);
    const Status status = !layer                                         ? Status::none
        : isInWait(*layer, playhead, std::set<AnimatableProperty>{prop}) ? Status::waiting
        : keyed                                                          ? Status::keyed
        : isAnimated(*layer, prop)                                       ? Status::animated
                                                                         : Status::none;
    diamond->setStatus(status, playhead, keyed && !addsOnly);
}

// Prefers the layer as stored in the gesture's baseline scene, so a drag reads its starting
// values, then the current scene, and returns a default Layer when neither has the id; the result
// is a copy.
Layer gestureLayer(const NumberInput& in, const TweenScene& now, const Uuid& id)
{
    const Layer* base = in.baseline ? findLayerPtr(in.baseline->layers, id) : nullptr;
    if (!base)
        base = findLayerPtr(now.layers, id);
    return base ? *base : Layer();
}

// The returned row's layout is a QHBoxLayout, which callers cast to and append their controls to;
// labelOut, when not null, receives the label.
QWidget* labelledRow(const QString& label, QLabel** labelOut, bool fitLabel)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* l = new QLabel(label);
    // 70 points, or what a longer label ("Cursor Blink") needs so it neither clips nor touches.
    l->setFixedWidth(fitLabel ? std::max(70, l->fontMetrics().horizontalAdvance(label) + 4) : 70);
    h->addWidget(l);
    if (labelOut)
        *labelOut = l;
    return row;
}

} // namespace layerparts

using namespace layerparts;

namespace {

// Maps the row ids that are plain number fields; for example "groupWidth" gives
// NumberField::width. An unknown id returns false and leaves out untouched, so rebuild goes on to
// the other row kinds.
bool fieldFor(const std::string& id, NumberField& out)
{
    static const std::map<std::string, NumberField> table = {
        {"x", NumberField::x},
        {"y", NumberField::y},
        {"rotation", NumberField::rotation},
        {"corner", NumberField::cornerRadius},
        {"fontSize", NumberField::fontSize},
        {"groupGap", NumberField::groupGap},
        {"groupWidth", NumberField::width},
        {"groupHeight", NumberField::height},
    };
    auto it = table.find(id);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

} // namespace

// The body widget that rebuild creates is the only child this layout ever holds.
LayerEditor::LayerEditor(EditorState& state, InspectorEngine& engine, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// Same layer with a body already built only refreshes; a new id, or the first call when m_body is
// still null, builds the whole panel.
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

// Linear scan that returns the first row registered under id, or nullptr.
NumberRow* LayerEditor::numberRow(const std::string& id) const
{
    for (const auto& [key, row] : m_numberRows)
        if (key == id)
            return row;
    return nullptr;
}

// True while the user is in the middle of an edit. refresh uses it to hold off a rebuild that
// would delete the widget being typed in or dragged. Pointers that this layout did not build are
// null and are skipped.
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

// Flattens a layout into the list refresh compares. A section "Position" with rows x and y gives
// {"section:Position", "x", "y"}, so a change to any title or row id forces a rebuild.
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
    // With no layer found, a default Layer still yields a layout, so the panel is never left
    // without a body.
    const Layer* found = shownLayer();
    const Layer layer = found ? *found : Layer();
    const auto layout = layerEditorLayout(layer);
    m_builtIDs = idsOf(layout);

    // Deleting the body destroys every row widget. The updaters, lookup tables and raw pointers
    // below all refer to those widgets, so each must be cleared or nulled here before anything can
    // run them again.
    delete m_body;
    m_numberRows.clear();
    m_updaters.clear();
    m_mixedFields.clear();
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
    m_textNote = nullptr;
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
    // The new body takes the place of the deleted one as the only child of this editor's layout.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_body);

    for (const LayoutSection& s : layout) {
        // An untitled section stands for the name row, which sits directly in the body with no
        // InspectorSection around it.
        if (s.title.empty()) {
            addNameRow();
            continue;
        }
        auto* section = new InspectorSection(QString::fromStdString(s.title));
        int shown = 0;
        for (const LayoutRow& r : s.rows) {
            // Rows are counted before and after each dispatch, because an id that no branch knows,
            // or an add method that decides to build nothing, adds no rows.
            const int before = section->rows()->count();
            NumberField f;
            // The number-field table is checked first, so its ids never reach the branches below.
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
            else if (r.id == "zoomHelp")
                addZoomHelpRow(section);
            shown += section->rows()->count() - before;
        }
        if (shown == 0) {
            delete section; // none of its rows is built yet
            continue;
        }
        box->addWidget(section);
    }
    m_body->show(); // now, not on the next turn: the panel's height counts it at once
    // The ids now equal m_builtIDs, so this refresh only runs the updaters that fill in the new
    // rows.
    refresh();
}

void LayerEditor::addNameRow()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    m_name = new QLineEdit;
    dressAsField(m_name);
    m_name->setFixedHeight(22);
    QFont headline = m_name->font();
    headline.setWeight(QFont::DemiBold);
    m_name->setFont(headline);
    m_name->setAccessibleName(QStringLiteral("Name"));
    // The filter lets Escape throw away a typed name, as handled in eventFilter.
    m_name->installEventFilter(this);
    h->addWidget(m_name, 1);
    auto* key = new QToolButton;
    key->setAutoRaise(true);
    key->setFixedSize(22, 22);
    key->setText(QStringLiteral("\u25C6"));
    key->setToolTip(QStringLiteral("Add Keyframes at Playhead (Ctrl+K)"));
    key->setAccessibleName(key->toolTip());
    // The button posts the addKeyframe command through CommandHub instead of editing the layers
    // itself.
    connect(key, &QToolButton::clicked, this,
            [] { CommandHub::shared()->post(QString::fromLatin1(cmd::addKeyframe)); });
    h->addWidget(key);
    static_cast<QVBoxLayout*>(m_body->layout())->addWidget(row);

    // The draft is compared with the name the field would show, which is empty when the names
    // differ. Any text equal to that returns at once, so a repeated call after the name is stored
    // adds no edit. With several layers selected every one of them is renamed; otherwise only the
    // shown layer is.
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
            return; // an untouched "Multiple" field never wipes the names
        const bool several = selected.size() > 1;
        std::vector<Uuid> targets =
            several ? std::vector<Uuid>(selected.begin(), selected.end()) : std::vector<Uuid>{m_layerID};
        m_state.mutate(several ? "Rename Layers" : "Rename Layer", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                for (const Uuid& id : targets)
                    mutateLayer(s.layers, id, [&](Layer& target) { renameLayer(target, text); });
            });
        });
    };
    // Return commits and drops focus. Losing focus can fire editingFinished, and the early return
    // in commit turns that second call into a no-op.
    connect(m_name, &QLineEdit::returnPressed, this, [this, commit] {
        commit();
        m_name->clearFocus();
    });
    connect(m_name, &QLineEdit::editingFinished, this, commit);
    // Never overwrites the field while it has focus, so typing is not undone by a refresh.
    // Differing names show empty text under a "Multiple" placeholder. setText runs only on a real
    // change, which keeps the cursor where it is.
    m_updaters.push_back([this] {
        if (m_name->hasFocus())
            return;
        const bool shared = selectionSharesName();
        const Layer* l = shownLayer();
        m_name->setPlaceholderText(shared ? QStringLiteral("Name") : QStringLiteral("Multiple"));
        const QString text = shared ? QString::fromStdString(l ? l->name : Layer().name) : QString();
        if (m_name->text() != text)
            m_name->setText(text);
    });
}

bool LayerEditor::eventFilter(QObject* watched, QEvent* event)
{
    // In the text box, Ctrl+Return or Ctrl+Enter is consumed here and only clears focus.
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

// Toggles a keyframe: removes the keyframe at the playhead when the shown layer has one and
// addOnly is false, and adds one otherwise. The whole selection is edited when it contains the
// shown layer; otherwise only the shown layer is.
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
    // Pending engine edits are flushed first, so they land before this keyframe change.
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
                        // The new keyframe takes the value the layer resolves to at the playhead,
                        // that is, the value shown now.
                        const KeyValue v = resolvedKeyValue(prop, Interpolation::resolve(l, playhead));
                        addKeyframe(l, prop, v, playhead);
                        ensureZoomLinkedSiblings(l, playhead, prop);
                    });
            });
        });
    }
}

// Registers read as a mixed field and returns a getter. The getter yields none when the selection
// disagrees on that value; otherwise it reads the resolved layer at the playhead when resolved is
// set, else the stored layer or a default Layer.
std::function<std::optional<double>()> LayerEditor::layerNumberValue(std::function<double(const Layer&)> read,
                                                                     bool resolved)
{
    const std::size_t field = addMixedField(read);
    return [this, read = std::move(read), resolved, field]() -> std::optional<double> {
        if (mixedField(field))
            return std::nullopt;
        if (resolved)
            return read(shownResolved());
        const Layer* stored = shownLayer();
        return stored ? read(*stored) : read(Layer());
    };
}

// The index is the field's slot in the mixed flags. rebuild clears the list, so the indices start
// again at 0 with each build.
std::size_t LayerEditor::addMixedField(std::function<double(const Layer&)> read)
{
    m_mixedFields.push_back(std::move(read));
    return m_mixedFields.size() - 1;
}

// The snapshot counts only inside runUpdaters and only while the change count, scene address and
// selection size are all unchanged. If an updater changes the document, later reads fall back to
// direct lookups.
bool LayerEditor::readValid() const
{
    return m_read.active && m_read.changeCount == m_state.changeCount() && m_read.scene == &m_state.activeScene() &&
        m_read.selectionSize == m_state.selectedLayerIDs().size();
}

void LayerEditor::runUpdaters()
{
    const TweenScene& scene = m_state.activeScene();
    const OrderedSet<Uuid>& selection = m_state.selectedLayerIDs();
    // Starting from an empty snapshot drops any cached resolved layer, shared-name result or
    // auto-layout result left from an earlier pass.
    m_read = SelectionRead();
    m_read.changeCount = m_state.changeCount();
    m_read.scene = &scene;
    m_read.selectionSize = selection.size();
    // A single selected layer that is the shown one skips the search through the selection.
    m_read.shown = findLayerRemembering(scene.layers, m_layerID, m_shownPath);
    // One layer selected, the one shown (a click): no lookup by id at all.
    if (selection.size() == 1 && selection.first() == m_layerID) {
        if (m_read.shown)
            m_read.selected = {m_read.shown};
    } else {
        m_read.selected = selectedLayersInTree(scene.layers, selection);
    }
    // The mixed flag of every registered field is computed once here. mixedField then only indexes
    // into the result.
    m_read.mixed = fieldsMixedAcross(m_read.selected, m_mixedFields);
    m_read.active = true;
    for (auto& u : m_updaters)
        u();
    // The snapshot is cleared after the pass, so calls made outside an update never read stale
    // values.
    m_read = SelectionRead();
}

// An index past the registered fields counts as not mixed.
bool LayerEditor::mixedField(std::size_t index)
{
    if (readValid())
        return index < m_read.mixed.size() && m_read.mixed[index];
    const TweenScene& scene = m_state.activeScene();
    return index < m_mixedFields.size() &&
        isMixedAcrossSelection(scene.layers, m_state.selectedLayerIDs(), m_mixedFields[index]);
}

const Layer* LayerEditor::shownLayer()
{
    if (readValid())
        return m_read.shown;
    return findLayerRemembering(m_state.activeScene().layers, m_layerID, m_shownPath);
}

// Caches the layer resolved at the playhead in the snapshot, keyed by the playhead. Outside a
// valid snapshot the result goes into m_unreadResolved, which keeps the returned reference alive
// until the next such call.
const Layer& LayerEditor::shownResolved()
{
    const double playhead = m_state.playhead();
    if (readValid() && m_read.resolved && m_read.resolvedAt == playhead)
        return *m_read.resolved;
    const Layer* stored = shownLayer();
    auto resolved = std::make_shared<const Layer>(Interpolation::resolve(stored ? *stored : Layer(), playhead));
    if (!readValid()) {
        m_unreadResolved = std::move(resolved);
        return *m_unreadResolved;
    }
    m_read.resolved = std::move(resolved);
    m_read.resolvedAt = playhead;
    return *m_read.resolved;
}

// Inside a pass the answer is computed from the snapshot's selected layers once and then reused.
bool LayerEditor::selectionSharesName()
{
    if (!readValid())
        return layersAllShareName(m_state.activeScene().layers, m_state.selectedLayerIDs());
    if (!m_read.sharesName)
        m_read.sharesName = layersShareName(m_read.selected);
    return *m_read.sharesName;
}

// True only when the shown layer's direct parent is a group whose layout is not freeform. A
// top-level layer has a path of length 1 and no parent, so the answer is false.
bool LayerEditor::shownInAutoLayout()
{
    if (!readValid())
        return isInAutoLayout(m_state.activeScene().layers, m_layerID);
    if (!m_read.inAutoLayout) {
        // The group holding the shown layer is the one on its path, one level up: no walk of the tree.
        const Layer* parent = nullptr;
        if (m_read.shown && m_shownPath.size() >= 2) {
            const std::vector<Layer>* level = &m_state.activeScene().layers;
            // Walks every path index but the last. For the path {2, 0, 3}, parent ends at
            // layers[2].children[0], and the shown layer is that parent's children[3].
            for (std::size_t k = 0; k + 1 < m_shownPath.size(); ++k) {
                parent = &(*level)[m_shownPath[k]];
                level = &parent->children;
            }
        }
        m_read.inAutoLayout =
            parent && parent->kind == LayerKind::group && parent->groupLayout != GroupLayout::freeform;
    }
    return *m_read.inAutoLayout;
}

void LayerEditor::editSelected(const std::string& name,
                               const std::function<void(TweenScene&, const OrderedSet<Uuid>&)>& edit)
{
    // The selection is copied by value, so the edit works on the set of layers chosen before the
    // flush and mutate.
    const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
    m_engine.flush();
    m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { edit(s, selected); }); });
}

// Routes the edit through the engine's color batch instead of mutate and fixes the playhead at
// call time. Interpolation::invalidate runs after the scene changes, so resolved values are
// computed again.
void LayerEditor::batchSelected(const std::string& name,
                                const std::function<void(TweenScene&, const OrderedSet<Uuid>&, double)>& edit)
{
    const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
    const double playhead = m_state.playhead();
    m_engine.colorEditBatch(name, [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) { edit(s, selected, playhead); });
        Interpolation::invalidate();
    });
}

// Applies change to each selected layer through writeToSelected, as one named edit.
void LayerEditor::writeSelected(const std::string& name, const std::function<void(Layer&)>& change)
{
    editSelected(name,
                 [&](TweenScene& s, const OrderedSet<Uuid>& selected) { writeToSelected(s.layers, selected, change); });
}

// Registers the row under id, which is how numberRow finds it and busy checks it.
NumberRow* LayerEditor::makeNumberRow(const std::string& id, const QString& label, bool keyed)
{
    auto* row = new NumberRow(&m_state, label, keyed);
    m_numberRows.emplace_back(id, row);
    return row;
}

// A row with a diamond and a property toggles that property's keyframe on click. Each refresh
// reloads the value and then the diamond's status from the stored layer.
NumberBinding* LayerEditor::bindNumberRow(NumberRow* row, NumberFieldSpec spec, std::optional<AnimatableProperty> prop)
{
    auto* binding = new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
    if (row->diamond() && prop)
        connect(row->diamond(), &QToolButton::clicked, this, [this, p = *prop] { diamondClicked(int(p)); });
    m_updaters.push_back([this, row, prop, binding] {
        const Layer* stored = shownLayer();
        const double playhead = m_state.playhead();
        binding->refresh();
        if (row->diamond() && prop)
            showDiamond(row->diamond(), stored, *prop, playhead);
    });
    return binding;
}

NumberBinding* LayerEditor::bindNumberField(NumberEdit* field, ScrubLabel* label, NumberFieldSpec spec)
{
    auto* binding = new NumberBinding(m_state, m_engine, field, label, std::move(spec));
    m_updaters.push_back([binding] { binding->refresh(); });
    return binding;
}

void LayerEditor::addNumberRow(QWidget* sectionWidget, const std::string& id, const QString& label, int fieldIndex)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const NumberField field = NumberField(fieldIndex);
    const auto prop = propertyOf(field);
    const Layer* l = shownLayer();
    // X and Y of a zoom layer are built without a keyframe diamond, even though they have a
    // property.
    const bool zoomFrame = l && l->kind == LayerKind::zoom && (field == NumberField::x || field == NumberField::y);
    auto* row = makeNumberRow(id, label, prop && !zoomFrame);
    section->addRow(row);
    NumberFieldSpec spec;
    spec.placeholder = label;
    spec.value = layerNumberValue([field](const Layer& x) { return numberField(x, field); });
    m_engine.bindLayerNumber(spec, field, label.toStdString(), 1);
    bindNumberRow(row, std::move(spec), prop);
    // X and Y of a layer in an auto-layout group and keyed fields in move-path mode are read-only.
    m_updaters.push_back([this, row, field, prop, label] {
        const Layer* stored = shownLayer();
        const double playhead = m_state.playhead();
        const bool autoLock = (field == NumberField::x || field == NumberField::y) && shownInAutoLayout();
        // Locks a field whose property has a keyframe at the playhead while keyframe-at-playhead
        // mode is off.
        const bool pathLock =
            prop && !m_state.keyframeAtPlayhead() && stored && keyframeExistsAtPlayhead(*stored, *prop, playhead);
        // The lock is not changed while the row is being edited. Auto-layout takes priority over
        // move-path for the message.
        if (!row->busy())
            row->setLocked(
                autoLock || pathLock,
                autoLock ? label + QStringLiteral(" is controlled by the parent group's layout")
                    : pathLock
                    ? QStringLiteral("Move-path mode is on. Switch to keyframe-at-playhead to edit this property.")
                    : QString(),
                pathLock);
    });
}

// A changed layout rebuilds the panel unless an edit is under way. Until then the updaters keep
// refreshing the old rows, and a later refresh does the rebuild.
void LayerEditor::refresh()
{
    const Layer* found = shownLayer();
    const auto ids = idsOf(layerEditorLayout(found ? *found : Layer()));
    if (ids != m_builtIDs && !busy()) {
        rebuild();
        return;
    }
    runUpdaters();
}

InspectorPopUp* LayerEditor::popUp(const std::string& id) const
{
    for (const auto& [key, p] : m_popUps)
        if (key == id)
            return p;
    return nullptr;
}

// The origin cells form a 3 by 3 grid stored row by row, so column 2 of row 1 is index 5. An index
// outside the list gives nullptr.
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
    QWidget* row = labelledRow(label, nullptr, false);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* popUp = new InspectorPopUp;
    popUp->setAccessibleName(label);
    h->addWidget(popUp, 1);
    section->addRow(row);
    m_popUps.emplace_back(id, popUp);
    // The options are read again when a choice arrives, so an index that no longer fits the list
    // is ignored. Pending engine edits are flushed before choose runs.
    connect(popUp, &InspectorPopUp::chosen, this, [this, options, choose](int index) {
        if (index < 0 || index >= options().size())
            return; // an index outside the list changes nothing
        m_engine.flush();
        choose(index);
    });
    // Each refresh reloads both the option list and the current choice.
    m_updaters.push_back([popUp, options, current] { popUp->setOptions(options(), current()); });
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

NumberEdit* LayerEditor::sideField(const std::string& id) const
{
    for (const auto& [key, f] : m_sideFields)
        if (key == id)
            return f;
    return nullptr;
}

// Returns nullptr for an unknown id or an index outside that id's buttons.
QToolButton* LayerEditor::alignmentSegment(const std::string& id, int index) const
{
    for (const auto& [key, buttons] : m_segments)
        if (key == id && index >= 0 && index < int(buttons.size()))
            return buttons[std::size_t(index)];
    return nullptr;
}

} // namespace knt::inspector
