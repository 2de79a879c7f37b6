/*
 * Builds the scene part of the inspector: a title or a name field, then Dimensions, Timing and
 * Background sections. Each numeric row is a SceneRow whose reader and writer are wrapped in one
 * NumberBinding edit, so typing, arrow steps and label drags all pass through the same clamp and
 * rounding. Discrete commands (a preset, a duration fit) flush the engine before their own mutate,
 * so an open scrub or colour batch closes as its own undo step first. refresh() reads the active
 * scene and pushes its values into every control, leaving a focused name field alone.
 */
#include "inspector/SceneEditor.h"

#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "editor/EditorState.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/InspectorModel.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Interpolation.h"
#include "widgets/FieldLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace knt::inspector {

namespace {

// Rounds to the nearest integer and caps at INT_MAX, so a huge typed frame rate still fits the
// integer cast. NaN becomes 1. For example, 29.6 gives 30 and 3e10 gives 2147483647.
double saturateInt(double v)
{
    if (std::isnan(v))
        return 1;
    return std::min<double>(std::round(v), double(INT_MAX));
}

// The label is at least 70 wide, or wider if its text needs it. Without stretch, a trailing
// stretch keeps the control at its own width on the left.
QWidget* labelledRow(const QString& label, QWidget* control, bool stretch = true)
{
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* l = new QLabel(label);
    l->setFixedWidth(std::max(70, l->fontMetrics().horizontalAdvance(label) + 4)); // "Duration (s)" fits
    box->addWidget(l);
    box->addWidget(control, stretch ? 1 : 0);
    if (!stretch)
        box->addStretch(1);
    return row;
}

} // namespace

SceneEditor::SceneEditor(EditorState& state, InspectorEngine& engine, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);

    m_title = new QLabel(QStringLiteral("Scene"));
    QFont tf = m_title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    box->addWidget(m_title);
    m_nameField = new QLineEdit;
    m_nameField->setPlaceholderText(QStringLiteral("Scene"));
    m_nameField->setAccessibleName(QStringLiteral("Scene"));
    dressAsField(m_nameField);
    m_nameField->setFixedHeight(22);
    QFont nf = m_nameField->font();
    nf.setWeight(QFont::DemiBold);
    m_nameField->setFont(nf);
    box->addWidget(m_nameField);
    // Each keystroke renames the scene the field was showing (by id), without an undo step.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The id is taken at each keystroke; if findScene no longer finds that scene, nothing is
        // written.
        const Uuid sceneID = m_state.activeScene().id;
        const auto name = sceneNameFromField(text.toStdString());
        m_state.liveWrite([&](TweenDocument& doc) {
            if (TweenScene* s = doc.findScene(sceneID))
                s->name = name;
        });
    });
    // An editor whose window is not the active one ignores the command, so only the window where
    // the scene was made moves focus.
    CommandHub::shared()->subscribe(this, QString::fromLatin1(cmd::sceneCreated), [this](const QVariantMap&) {
        if (!window() || !window()->isActiveWindow())
            return;
        // After the refresh that shows the field.
        QTimer::singleShot(0, this, [this] {
            // refresh() runs first because the name field is visible only once the document has
            // two or more scenes.
            refresh();
            if (m_nameField->isVisible()) {
                m_nameField->setFocus(Qt::OtherFocusReason);
                m_nameField->selectAll(); // typing replaces the default name
            }
        });
    });

    auto* dims = new InspectorSection(QStringLiteral("Dimensions"));
    m_preset = new InspectorPopUp;
    // The preset names are long ("Portrait 4:5 — 1080×1350"): a smaller face shows them whole.
    QFont presetFont = m_preset->font();
    presetFont.setPointSizeF(presetFont.pointSizeF() * 0.86);
    m_preset->setFont(presetFont);
    dims->addRow(labelledRow(QStringLiteral("Preset"), m_preset));
    connect(m_preset, &InspectorPopUp::chosen, this, [this](int i) {
        const auto& presets = canvasPresets();
        // Guards against a -1 or stale index from the popup before indexing the preset list.
        if (i < 0 || i >= int(presets.size()))
            return;
        const CanvasPreset p = presets[std::size_t(i)];
        // Closes any open scrub or colour batch so the preset becomes a separate undo step.
        m_engine.flush();
        m_state.mutate("Apply Canvas Preset", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                s.width = p.width;
                s.height = p.height;
            });
        });
    });
    // Five rows follow: Width and Height, then FPS, Duration and End Pause.
    m_rows.reserve(5);
    // The row fields are the label, the undo name, the minimum, the arrow step, whether it is an
    // integer, the reader and the writer. Width therefore never drops below 1.
    addSceneRow(dims,
                {QStringLiteral("Width"), "Edit Scene Width", 1, 1, false, [](const TweenScene& s) { return s.width; },
                 [](TweenScene& s, double v) { s.width = v; }});
    addSceneRow(dims,
                {QStringLiteral("Height"), "Edit Scene Height", 1, 1, false,
                 [](const TweenScene& s) { return s.height; }, [](TweenScene& s, double v) { s.height = v; }});
    box->addWidget(dims);

    auto* timing = new InspectorSection(QStringLiteral("Timing"));
    // FPS is the only integer row, so Alt does not give tenths when dragging it, and every value
    // passes saturateInt before the int64 cast.
    addSceneRow(timing,
                {QStringLiteral("FPS"), "Edit FPS", 1, 1, true, [](const TweenScene& s) { return double(s.fps); },
                 [](TweenScene& s, double v) { s.fps = std::int64_t(saturateInt(v)); }});
    addSceneRow(timing,
                {QStringLiteral("Duration (s)"), "Edit Duration", 0.1, 0.1, false,
                 [](const TweenScene& s) { return s.duration; },
                 [](TweenScene& s, double v) { setSceneDuration(s, v); }});
    addSceneRow(timing,
                {QStringLiteral("End Pause"), "Edit End Pause", 0, 0.1, false,
                 [](const TweenScene& s) { return s.endPause; }, [](TweenScene& s, double v) { s.endPause = v; }});
    m_fit = new QToolButton;
    m_fit->setText(QStringLiteral("Fit Duration\u2026"));
    m_fit->setPopupMode(QToolButton::InstantPopup);
    m_fit->setAutoRaise(true);
    auto* menu = new QMenu(m_fit);
    QAction* toContent = menu->addAction(QStringLiteral("Fit Duration to Content"));
    QAction* toPlayhead = menu->addAction(QStringLiteral("Fit to Current Playhead"));
    m_fit->setMenu(menu);
    // Enablement is recomputed each time the menu opens, so it follows the current scene and
    // playhead without any refresh.
    connect(menu, &QMenu::aboutToShow, this, [this, toContent, toPlayhead] {
        toContent->setEnabled(contentFitAvailable(m_state.activeScene()));
        toPlayhead->setEnabled(playheadFitAvailable(m_state.activeScene(), m_state.playhead()));
    });
    connect(toContent, &QAction::triggered, this, [this] {
        const auto latest = latestContentEndTime(m_state.activeScene());
        // An empty result or a non-positive end leaves the duration untouched.
        if (!latest || *latest <= 0)
            return;
        m_engine.flush();
        m_state.mutate("Fit Duration to Content", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { setSceneDuration(s, roundThousandth(*latest)); });
        });
    });
    connect(toPlayhead, &QAction::triggered, this, [this] {
        const double p = m_state.playhead();
        // Written as !(p > 0) so a NaN playhead is rejected as well as zero and negatives.
        if (!(p > 0))
            return;
        m_engine.flush();
        m_state.mutate("Fit Duration to Playhead", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { setSceneDuration(s, roundThousandth(p)); });
        });
    });
    auto* fitRow = new QWidget;
    auto* fitBox = new QHBoxLayout(fitRow);
    // 76 is the minimum label width of 70 plus the row spacing of 6, which lines the button up
    // under the row controls.
    fitBox->setContentsMargins(76, 0, 0, 0);
    fitBox->addWidget(m_fit);
    fitBox->addStretch(1);
    timing->addRow(fitRow);
    box->addWidget(timing);

    auto* bg = new InspectorSection(QStringLiteral("Background"));
    m_background = new ColorSwatch;
    m_background->setAccessibleName(QStringLiteral("Background"));
    bg->addRow(labelledRow(QStringLiteral("Color"), m_background, false));
    connect(m_background, &ColorSwatch::colorPicked, this, [this](ColorRGBA c) {
        // The swatch's picks go through the engine's colour batch instead of a plain mutate, so
        // the engine controls how they are grouped into undo steps.
        m_engine.colorEditBatch("Edit Background", [c](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { s.background = c; });
            Interpolation::invalidate();
        });
    });
    box->addWidget(bg);
    refresh();
}

void SceneEditor::addSceneRow(QWidget* section, SceneRow r)
{
    r.row = new NumberRow(&m_state, r.label, false);
    static_cast<InspectorSection*>(section)->addRow(r.row);
    NumberFieldSpec spec;
    spec.placeholder = r.label;
    spec.editName = r.action; // a drag carries the same name
    spec.commitOnFinish = true;
    spec.value = [this, read = r.read] { return std::optional<double>(read(m_state.activeScene())); };
    // Every gesture reduces to one value that is clamped and then written. A typed value is
    // rounded on integer rows. A step adds stepOffset to the current value. A drag adds its offset
    // to the drag-start value. For example, typing 0 into Width writes 1, and typing 29.6 into FPS
    // writes 30.
    spec.edit = [r](TweenScene& s, const NumberInput& in) {
        double value = 0;
        switch (in.kind) {
        case NumberInput::Kind::typed:
            value = r.integer ? saturateInt(in.value) : in.value;
            break;
        case NumberInput::Kind::step:
            value = r.read(s) + stepOffset(r.step, in.direction, in.shift);
            break;
        case NumberInput::Kind::scrub: {
            // One point of drag is one unit (a tenth with Alt, not for the frame rate), from the
            // scene as it was when the drag began: going back undoes the way.
            const double change = scrubOffset(ScrubRule{1, 1, true}, in.dx, in.shift, in.alt && !r.integer);
            // The scene is restored to the drag-start copy only when the ids match, so a baseline
            // from another scene is never copied over this one.
            if (in.baseline && in.baseline->id == s.id)
                s = *in.baseline;
            value = r.read(s) + change;
            break;
        }
        }
        // The lower bound applies to every gesture; for example, dragging End Pause left past zero
        // writes 0.
        value = std::max(r.minValue, value);
        r.write(s, r.integer ? saturateInt(value) : value);
    };
    // The header has the binding live as a child of the field, so it goes when the row does.
    r.binding = new NumberBinding(m_state, m_engine, r.row->field(), r.row->label(), std::move(spec));
    // The row is stored only after its binding exists, because row(), busy() and refresh() walk
    // m_rows and use both.
    m_rows.push_back(std::move(r));
}

NumberRow* SceneEditor::row(const QString& label) const
{
    // Matches on the visible label text and returns the first match, or null when no row has that
    // label.
    for (const SceneRow& r : m_rows)
        if (r.label == label)
            return r.row;
    return nullptr;
}

bool SceneEditor::busy() const
{
    // Counts as busy when the name field has focus or any row has a focused field or a running
    // drag.
    if (m_nameField->hasFocus())
        return true;
    for (const SceneRow& r : m_rows)
        if (r.row->busy())
            return true;
    return false;
}

void SceneEditor::refresh()
{
    const TweenDocument& doc = m_state.document();
    const TweenScene& scene = m_state.activeScene();
    // With a single scene the static title shows; with two or more, the editable name field
    // replaces it.
    const bool several = doc.scenes.size() >= 2;
    m_title->setVisible(!several);
    m_nameField->setVisible(several);
    // A focused field keeps the user's text. Otherwise the text is set only when it differs, so an
    // unchanged name is not rewritten.
    if (several && !m_nameField->hasFocus()) {
        const QString shown =
            QString::fromStdString(scene.name ? *scene.name : scene.displayName(m_state.activeSceneIndex()));
        if (m_nameField->text() != shown)
            m_nameField->setText(shown);
    }
    QStringList options;
    for (const CanvasPreset& p : canvasPresets())
        options << QString::fromUtf8(p.label);
    // The popup's current choice is the label currentPresetLabel gives for the scene's size.
    m_preset->setOptions(options, QString::fromStdString(currentPresetLabel(scene.width, scene.height)));
    // Each binding shows the document's value but leaves text being typed in place.
    for (const SceneRow& r : m_rows)
        r.binding->refresh();
    m_background->setColor(scene.background);
}

} // namespace knt::inspector
