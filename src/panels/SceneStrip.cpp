// The scene strip under the canvas: its layout (the chip row in a scroll area, the music chip), the
// in-place rename field, the scene actions the chips, menus and popovers call (switch, rename,
// duplicate, delete, add, transitions, the chip drag's one step) and the music bed chip.

#include "panels/SceneStrip.h"

#include "core/CommandNames.h"
#include "editor/DocumentAudioController.h"
#include "editor/EditorState.h"
#include "media/MediaPrompts.h"
#include "model/Enums.h"
#include "panels/SceneStripOps.h"
#include "panels/SceneStripParts.h"
#include "render/media/FileBookmark.h"
#include "render/paint/Blur.h"
#include "widgets/SchemeColors.h"
#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace knt {

using namespace scenestrip;

// ---------------------------------------------------------------------------------------------
// SceneNameField

void SceneNameField::keyPressEvent(QKeyEvent* event)
{
    // Both the main Return key and the keypad Enter end the rename. The key is not passed on to
    // QLineEdit, so its own Return handling never runs. The field is hidden later, when refresh
    // reaches positionNameField after endRename.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT commitRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The base handler runs first. A hidden field emits nothing, so hiding the field when a rename
// ends asks for no second end. Even if it did, endRename does nothing once no scene is being
// renamed.
void SceneNameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The field's own context menu takes the focus for a while: the rename goes on.
    if (isVisible() && event->reason() != Qt::PopupFocusReason)
        Q_EMIT commitRequested();
}

// ---------------------------------------------------------------------------------------------
// SceneStrip

SceneStrip::SceneStrip(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // The strip owns its default prompts. m_prompts starts out pointing at them, and
    // setMediaPrompts may point it elsewhere while m_ownPrompts stays alive.
    m_ownPrompts = std::make_unique<WidgetMediaPrompts>(this, state.preferences());
    m_prompts = m_ownPrompts.get();
    // The default chooser returns nullopt when the dialog gives no file or an empty first path.
    // Otherwise it returns only the first file.
    m_chooseAudio = [this]() -> std::optional<QString> {
        const QStringList files = m_prompts->chooseFiles(
            tr("Choose a music file. It will play through every scene and fade out at the end of the final scene."),
            tr("Audio (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.aifc)"), false);
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        return files.first();
    };

    // The default bookmark maker. setBookmarkMaker may replace it, and pickAudioFile stores no
    // bookmark when it is empty.
    m_makeBookmark = [](const std::string& path) { return media::makeBookmark(path); };

    auto* row = new QHBoxLayout(this);
    const QMargins shadow = shadowMargins();
    // The shadow margins keep the chips inside the painted bar. The right side gets 12 extra
    // pixels, so with the default margins it is 18 + 12 = 30.
    row->setContentsMargins(shadow.left(), shadow.top(), shadow.right() + 12, shadow.bottom());
    row->setSpacing(0);
    m_row = new SceneChipRow(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_row);
    // The row is not resized to the viewport. refresh sizes it to its own sizeHint, so a row wider
    // than the viewport scrolls. With both bars off, only the wheel and showActiveChip move it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(kRowHeight);
    // The bar shows through the row (no style sheet: one would take over the name field's colours).
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    // A stretch of 1 gives the scroll area all the width the music chip does not take at its
    // natural size.
    row->addWidget(m_scroll, 1);
    row->addSpacing(8);
    m_music = new QToolButton(this);
    m_music->setAutoRaise(true);
    m_music->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_music->setIcon(symbolIcon("music.note"));
    row->addWidget(m_music, 0, Qt::AlignVCenter);

    // The field is a child of the row, so its geometry uses the same coordinates as chipRect and
    // it scrolls with the chips.
    m_nameField = new SceneNameField(m_row);
    m_nameField->setFrame(false);
    m_nameField->setAutoFillBackground(false);
    m_nameField->hide();
    // textEdited fires only on user typing, not on setText. Opening the field therefore writes
    // nothing. The scene is looked up by ID on each keystroke, so a reorder during the rename
    // still writes to the right scene.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        const auto id = m_state.renamingSceneID();
        if (!id)
            return;
        const auto index = m_state.document().indexOfScene(*id);
        if (!index)
            return;
        const std::string raw = text.toStdString();
        write([&](TweenDocument& doc) { scenestrip::storeSceneName(doc, static_cast<std::int64_t>(*index), raw); });
    });
    // Return or focus loss ends the rename. The undo step itself is made later, in
    // finishRenameStep.
    connect(m_nameField, &SceneNameField::commitRequested, this, &SceneStrip::endRename);

    connect(&m_state, &EditorState::documentChanged, this, &SceneStrip::refresh);
    connect(&m_state, &EditorState::activeSceneChanged, this, &SceneStrip::refresh);
    connect(&m_state, &EditorState::renamingSceneChanged, this, &SceneStrip::refresh);
    setAttribute(Qt::WA_TranslucentBackground, false);
    refresh();
}

SceneStrip::~SceneStrip()
{
    // The application-wide filter may still be installed if the strip is destroyed while a name
    // field is open.
    qApp->removeEventFilter(this);
}

int SceneStrip::preferredHeight() const
{
    return kRowHeight;
}

QSize SceneStrip::sizeHint() const
{
    // A width of 600 plus the shadow margins, for example 600 + 36 = 636 wide and kRowHeight + 38
    // tall.
    return QSize(600, preferredHeight()).grownBy(shadowMargins());
}

QColor SceneStrip::panelTintColor() const
{
    return materialTint(palette());
}

void SceneStrip::paintEvent(QPaintEvent*)
{
    // The bar is the widget minus its shadow margins. A radius of half its height makes both ends
    // semicircles.
    const QRectF bar = QRectF(rect() - shadowMargins());
    const qreal radius = bar.height() / 2;
    // One shadow for the whole bar (black 0.32, blur 14, 6 down), blurred again only when the
    // strip's size changes.
    if (m_shadow.size() != size()) {
        QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter s(&shape);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        s.setBrush(Qt::black);
        // The shadow shape is the bar itself, drawn 6 px lower, before blurring.
        s.drawRoundedRect(bar.translated(0, 6), radius, radius);
        s.end();
        m_shadow = blurredTint(shape, blurSigmaForRadius(14), QColor::fromRgbF(0, 0, 0, 0.32f));
    }
    QPainter p(this);
    // The shadow is painted first, so the capsule covers it and only the blurred edges show around
    // the bar.
    p.drawImage(0, 0, m_shadow);
    // The material, the scheme's tint over it and the outline.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, radius, radius);
    // The window colour at 0.85 alpha, then the scheme tint, then a 0.5 px outline in WindowText
    // at 0.12 alpha.
    p.fillPath(capsule, withAlpha(palette().color(QPalette::Window), 0.85));
    p.fillPath(capsule, panelTintColor());
    p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.12), 0.5));
    p.drawPath(capsule);
}

void SceneStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size can change the viewport's width, so the active chip is brought into view again.
    showActiveChip();
}

void SceneStrip::wheelEvent(QWheelEvent* event)
{
    // A turn anywhere on the strip scrolls the chip row the same way a turn over the row does.
    scrollChips(event);
}

void SceneStrip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Told once the pointer has left (the strip no longer counts as under it).
    QPointer<SceneStrip> self(this);
    // The check waits one turn of the event loop and then asks underMouse. QPointer keeps the
    // deferred call from touching a strip that was destroyed meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->underMouse())
            Q_EMIT self->pointerLeft();
    });
}

void SceneStrip::scrollChips(QWheelEvent* event)
{
    // Vertical, Shift+vertical and horizontal turns all move the one row: the larger of the two
    // deltas, a turn down or right moving on to the later chips.
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // The axis with the larger magnitude wins; a tie goes to the vertical delta.
    auto larger = [](QPoint d) { return std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y(); };
    int delta = larger(event->pixelDelta());
    // Without a pixel delta, the angle delta (120 per notch) is scaled by lines per notch and the
    // bar's step. For example, one notch down gives -120 * 3 * 20 / 120 = -60. Multiplying before
    // dividing keeps small trackpad angles from rounding to zero.
    if (delta == 0)
        delta = larger(event->angleDelta()) * QApplication::wheelScrollLines() * bar->singleStep() / 120;
    // Subtracting makes a negative delta (a turn down) raise the value, moving toward later chips.
    // QScrollBar clamps the value to its range.
    bar->setValue(bar->value() - delta);
    // The event is accepted so it does not go on to the strip's parent.
    event->accept();
}

void SceneStrip::showActiveChip()
{
    const TweenDocument& doc = m_state.document();
    // With no scenes or an out-of-range index, the remembered ID is cleared. The next refresh with
    // a valid index then scrolls again.
    if (doc.activeSceneIndex < 0 || doc.activeSceneIndex >= static_cast<std::int64_t>(doc.scenes.size())) {
        m_shownActiveID.reset();
        return;
    }
    m_shownActiveID = doc.scenes[static_cast<std::size_t>(doc.activeSceneIndex)].id;
    const QRect chip = m_row->chipRect(static_cast<int>(doc.activeSceneIndex));
    // The x margin of half the chip's width plus kLeading keeps the whole chip visible with
    // kLeading to spare on each side.
    m_scroll->ensureVisible(chip.center().x(), chip.center().y(), chip.width() / 2 + kLeading, 0);
}

void SceneStrip::refresh()
{
    // Because the scroll area does not resize its widget, the row's size has to follow the scene
    // count and names here.
    m_row->resize(m_row->sizeHint());
    m_row->update();
    // The name field follows its chip on every refresh, since renames, reorders and scrolls move
    // chip rectangles.
    positionNameField();
    updateMusicChip();
    // m_popover is a QPointer, so a closed and deleted popover is skipped.
    if (m_popover)
        m_popover->refresh();
    // Another scene became active: its chip comes into view (a scroll of the row otherwise stays).
    const TweenDocument& doc = m_state.document();
    const bool inRange =
        doc.activeSceneIndex >= 0 && doc.activeSceneIndex < static_cast<std::int64_t>(doc.scenes.size());
    // Comparing IDs, not indexes, means a reorder that moves the active scene to a new index does
    // not scroll the row.
    if (!inRange || m_shownActiveID != doc.scenes[static_cast<std::size_t>(doc.activeSceneIndex)].id)
        showActiveChip();
}

bool SceneStrip::eventFilter(QObject* watched, QEvent* event)
{
    // While a name is edited, a press anywhere but in the field (the canvas too, which may leave the
    // focus where it is) ends the rename; a press in a popup (the field's own menu) does not.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_nameField->isVisible()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_nameField && !m_nameField->isAncestorOf(widget) && widget->window()->windowType() != Qt::Popup)
            endRename();
    }
    // Always returning false lets the press still reach its widget after the rename ends.
    return false;
}

void SceneStrip::write(const std::function<void(TweenDocument&)>& change)
{
    // Live writes are given no step name here. The rename and the chip drag later pass a before
    // state to commit to make their single step.
    m_state.liveWrite(change);
}

void SceneStrip::resetSelectionAfterSwitch()
{
    // Layer, keyframe and span selections belong to the scene that was left. They are cleared, the
    // playhead goes back to 0 and playback stops.
    m_state.setSelectedLayerIDs({});
    m_state.setSelectedKeyframeID(std::nullopt);
    m_state.setSelectedSpanID(std::nullopt);
    m_state.setPlayhead(0);
    m_state.setPlaying(false);
}

void SceneStrip::selectScene(std::int64_t index)
{
    const TweenDocument& doc = m_state.document();
    // Clicking the chip that is already active keeps the selection and playhead, because nothing
    // runs for the same index.
    if (index == doc.activeSceneIndex || index < 0 || index >= static_cast<std::int64_t>(doc.scenes.size()))
        return;
    m_state.setActiveSceneIndex(index);
    resetSelectionAfterSwitch();
}

void SceneStrip::beginRename(std::int64_t index)
{
    const TweenDocument& doc = m_state.document();
    if (index < 0 || index >= static_cast<std::int64_t>(doc.scenes.size()))
        return;
    m_state.setRenamingSceneID(doc.scenes[static_cast<std::size_t>(index)].id);
    // The renamingSceneChanged connection may run refresh again. positionNameField only opens the
    // field when the scene differs from m_fieldSceneID, so a second run does not reset the text.
    refresh();
}

void SceneStrip::endRename()
{
    // Return followed by focus loss can both request an end. Only the first one does anything.
    if (!m_state.renamingSceneID())
        return;
    m_state.setRenamingSceneID(std::nullopt);
    refresh();
}

void SceneStrip::finishRenameStep()
{
    if (!m_renameBefore)
        return;
    const auto [sceneID, oldName] = std::move(*m_renameBefore);
    // The pending step is cleared before commit. A refresh that commit may trigger then finds
    // nothing to commit a second time.
    m_renameBefore.reset();
    // The step holds the scene's old name and nothing else, whatever happened meanwhile.
    const TweenScene* now = m_state.document().findScene(sceneID);
    // No step when the scene is gone or its name is back where it began. For example, "Intro" to
    // "Intro 2" and back to "Intro" makes no step.
    if (!now || now->name == oldName)
        return;
    TweenScene before = *now;
    before.name = oldName;
    m_state.commit("Rename Scene", before);
}

void SceneStrip::positionNameField()
{
    const auto id = m_state.renamingSceneID();
    const auto index = id ? m_state.document().indexOfScene(*id) : std::nullopt;
    if (!index) {
        // The field is hidden before anything else, so its focus loss asks for no further end.
        m_nameField->hide();
        qApp->removeEventFilter(this);
        m_fieldSceneID.reset();
        finishRenameStep();
        return;
    }
    const TweenDocument& doc = m_state.document();
    // On later refreshes of the same rename, only colours and geometry are updated. The typed text
    // stays.
    if (m_fieldSceneID != *id) {
        // Renaming began (here or elsewhere): the field opens on the name, all selected. The letters
        // typed are written as they come and make one step when the rename ends.
        finishRenameStep();
        m_renameBefore.emplace(*id, doc.scenes[*index].name);
        m_fieldSceneID = *id;
        m_nameField->setText(qs(scenestrip::nameFieldText(doc.scenes[*index], static_cast<std::int64_t>(*index))));
        m_nameField->show();
        m_nameField->setFocus(Qt::OtherFocusReason);
        // Focus comes before selectAll, so the first letter typed replaces the whole name.
        m_nameField->selectAll();
        qApp->installEventFilter(this);
    }
    const bool active = static_cast<std::int64_t>(*index) == doc.activeSceneIndex;
    QPalette pal = m_nameField->palette();
    // White text on the active chip and WindowText on the others. A transparent base lets the chip
    // show through the field.
    pal.setColor(QPalette::Text, active ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    pal.setColor(QPalette::Base, Qt::transparent);
    m_nameField->setPalette(pal);
    // The field is inset into its chip by 10 left, 3 top, 8 right and 3 bottom. A 120 × 28 chip
    // gives a 102 × 22 field.
    m_nameField->setGeometry(m_row->chipRect(static_cast<int>(*index)).adjusted(10, 3, -8, -3));
}

void SceneStrip::duplicateScene(std::int64_t index)
{
    bool done = false;
    m_state.mutate(
        "Duplicate Scene", [&](TweenDocument& doc) { done = scenestrip::duplicateSceneAt(doc, index); },
        EditorState::EditReach::document);
    // The selection is reset and sceneCreated posted only when duplicateSceneAt reports it made a
    // copy. Here the post is immediate; addNewScene and duplicateCurrentScene post on the next
    // event-loop turn.
    if (!done)
        return;
    resetSelectionAfterSwitch();
    m_state.post(QString::fromLatin1(cmd::sceneCreated));
}

void SceneStrip::deleteScene(std::int64_t index)
{
    // Nothing happens when canDeleteScene refuses. The chip menu disables Delete on the same test.
    if (!scenestrip::canDeleteScene(m_state.document()))
        return;
    m_state.mutate(
        "Delete Scene", [&](TweenDocument& doc) { scenestrip::deleteSceneAt(doc, index); },
        EditorState::EditReach::document);
    // Deleting may change which scene is active, so the old scene's selection is dropped.
    resetSelectionAfterSwitch();
}

void SceneStrip::addNewScene()
{
    m_state.mutate(
        "New Scene", [](TweenDocument& doc) { doc.addScene(); }, EditorState::EditReach::document);
    resetSelectionAfterSwitch();
    QPointer<SceneStrip> self(this);
    // The post is deferred one event-loop turn. QPointer skips it if the strip is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state.post(QString::fromLatin1(cmd::sceneCreated));
    });
}

void SceneStrip::duplicateCurrentScene()
{
    m_state.mutate(
        "Duplicate Scene", [](TweenDocument& doc) { doc.duplicateActiveScene(); }, EditorState::EditReach::document);
    resetSelectionAfterSwitch();
    QPointer<SceneStrip> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state.post(QString::fromLatin1(cmd::sceneCreated));
    });
}

void SceneStrip::setTransitionKind(std::int64_t index, std::optional<SceneTransitionKind> kind)
{
    // Each transition edit is its own named step, made through mutate at document reach.
    m_state.mutate(
        "Transition", [&](TweenDocument& doc) { scenestrip::setTransitionKind(doc, index, kind); },
        EditorState::EditReach::document);
}

void SceneStrip::setTransitionDuration(std::int64_t index, double seconds)
{
    m_state.mutate(
        "Transition Duration", [&](TweenDocument& doc) { scenestrip::setTransitionDuration(doc, index, seconds); },
        EditorState::EditReach::document);
}

void SceneStrip::stepTransitionDuration(std::int64_t index, int step)
{
    m_state.mutate(
        "Transition Duration", [&](TweenDocument& doc) { scenestrip::stepTransitionDuration(doc, index, step); },
        EditorState::EditReach::document);
}

void SceneStrip::beginChipDrag(const Uuid& sceneID)
{
    // The full scene order is kept so endChipDrag can give the step the order the drag started
    // from.
    m_draggingSceneID = sceneID;
    std::vector<Uuid> order;
    for (const TweenScene& scene : m_state.document().scenes)
        order.push_back(scene.id);
    m_dragBefore = std::move(order);
}

void SceneStrip::endChipDrag()
{
    // The dragged ID is cleared first, so later chipDragEntered calls do nothing even when no step
    // is made below.
    m_draggingSceneID.reset();
    if (!m_dragBefore)
        return;
    const std::vector<Uuid> order = std::move(*m_dragBefore);
    m_dragBefore.reset();
    // The step holds the order the drag began with, and nothing else of the document.
    TweenDocument before = m_state.document();
    // A scene added or removed during the drag, or any ID no longer found, means no step. The live
    // moves already made stay in the document.
    if (before.scenes.size() != order.size())
        return;
    std::vector<TweenScene> reordered;
    reordered.reserve(order.size());
    for (const Uuid& id : order) {
        const TweenScene* scene = before.findScene(id);
        if (!scene)
            return;
        reordered.push_back(*scene);
    }
    // The active scene keeps its identity. If A, B, C became B, C, A with A active at index 2, the
    // before state is A, B, C with active index 0.
    const Uuid active = before.scenes[before.clampedActiveIndex()].id;
    before.scenes = std::move(reordered);
    before.activeSceneIndex = static_cast<std::int64_t>(*before.indexOfScene(active));
    m_state.commit("Move Scene", before);
}

void SceneStrip::chipDragEntered(std::int64_t index)
{
    const TweenDocument& doc = m_state.document();
    // No drag in progress or an index outside the scenes: nothing moves.
    if (!m_draggingSceneID || index < 0 || index >= static_cast<std::int64_t>(doc.scenes.size()))
        return;
    const Uuid destination = doc.scenes[static_cast<std::size_t>(index)].id;
    // Entering the dragged chip's own place, or a drag whose scene has been deleted, writes
    // nothing.
    if (*m_draggingSceneID == destination || !doc.indexOfScene(*m_draggingSceneID))
        return;
    write([&](TweenDocument& d) { scenestrip::dragEnter(d, m_draggingSceneID, destination, index); });
}

bool SceneStrip::chipDropped(std::int64_t index)
{
    if (!m_draggingSceneID)
        return false;
    // The dragged scene was deleted. endChipDrag ends the drag, and makes no step since the scene
    // count changed.
    if (!m_state.document().indexOfScene(*m_draggingSceneID)) {
        endChipDrag();
        return false;
    }
    bool ok = false;
    const auto from = m_state.document().indexOfScene(*m_draggingSceneID);
    if (from && static_cast<std::int64_t>(*from) == index) {
        // Released over its own place: nothing more moves.
        endChipDrag();
        return true;
    }
    write([&](TweenDocument& d) { ok = scenestrip::performDrop(d, m_draggingSceneID, index); });
    // The drag ends after the drop's write, so the step includes the drop's move too.
    endChipDrag();
    return ok;
}

QMenu* SceneStrip::chipMenu(std::int64_t index, QWidget* parent)
{
    // The menu is parented to `parent`. Each action captures the index the menu was built for, and
    // QPointer checks that the strip still exists.
    auto* menu = new QMenu(parent);
    QPointer<SceneStrip> self(this);
    menu->addAction(tr("Rename"), this, [self, index] {
        if (self)
            self->beginRename(index);
    });
    menu->addAction(tr("Duplicate"), this, [self, index] {
        if (self)
            self->duplicateScene(index);
    });
    menu->addSeparator();
    QAction* del = menu->addAction(tr("Delete"), this, [self, index] {
        if (self)
            self->deleteScene(index);
    });
    // Delete stays in the menu but is disabled when the document allows no deletion.
    del->setEnabled(scenestrip::canDeleteScene(m_state.document()));
    return menu;
}

QMenu* SceneStrip::addSceneMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setMinimumWidth(220);
    QPointer<SceneStrip> self(this);
    menu->addAction(symbolIcon("rectangle.badge.plus"), tr("New Scene"), this, [self] {
        if (self)
            self->addNewScene();
    });
    menu->addAction(symbolIcon("plus.square.on.square"), tr("Duplicate Current Scene"), this, [self] {
        if (self)
            self->duplicateCurrentScene();
    });
    return menu;
}

TransitionPopover* SceneStrip::openTransitionPopover(std::int64_t index)
{
    if (m_popover)
        m_popover->close();
    auto* popover = new TransitionPopover(*this, index, this);
    m_popover = popover;
    const QRect anchor = m_row->transitionRect(static_cast<int>(index));
    // The popover is anchored at the top centre of the transition button, in global coordinates.
    popover->setAnchor(m_row->mapToGlobal(QPoint(anchor.center().x(), anchor.top())));
    popover->show();
    return popover;
}

void SceneStrip::updateMusicChip()
{
    const TweenDocument& doc = m_state.document();
    const QColor accent = palette().color(QPalette::Highlight);
    auto capsule = [](QColor fill, double fillAlpha, QColor line, double lineAlpha) {
        // The style sheet builds the chip as a capsule from two colours and their alphas, each
        // scaled to 0–255 and truncated. For example, 0.06 gives 15 and 0.2 gives 51. The menu
        // arrow is hidden.
        return QStringLiteral("QToolButton { border-radius: 11px; padding: 2px 10px; background: rgba(%1,%2,%3,%4);"
                              " border: 1px solid rgba(%5,%6,%7,%8); }"
                              "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(int(fillAlpha * 255))
            .arg(line.red())
            .arg(line.green())
            .arg(line.blue())
            .arg(int(lineAlpha * 255));
    };
    const QColor ink = palette().color(QPalette::WindowText);
    if (!scenestrip::hasMusic(doc)) {
        m_music->setStyleSheet(capsule(ink, 0.06, ink, 0.2));
        m_music->setMenu(nullptr);
        m_music->setPopupMode(QToolButton::DelayedPopup);
        m_music->setText(tr("+ Music"));
        m_music->setToolTip(tr("Add background music \u2014 plays through every scene, fades out at the end"));
        // refresh runs this on every document change. Dropping the earlier click connections first
        // keeps a single pickAudioFile per click.
        disconnect(m_music, &QToolButton::clicked, nullptr, nullptr);
        connect(m_music, &QToolButton::clicked, this, &SceneStrip::pickAudioFile);
        return;
    }
    // With music set, a click no longer picks a file. InstantPopup opens the Replace/Remove menu
    // instead.
    disconnect(m_music, &QToolButton::clicked, nullptr, nullptr);
    m_music->setStyleSheet(capsule(accent, 0.14, accent, 0.35));
    const QString name = qs(scenestrip::musicDisplayName(*doc.audio));
    // The name is elided in the middle to 140 px, so both the start and the extension stay
    // readable.
    m_music->setText(m_music->fontMetrics().elidedText(name, Qt::ElideMiddle, 140));
    m_music->setToolTip(tr("Document audio bed \u2014 plays through every scene"));
    // The menu is built only when the button has none. Removing the music sets the menu to null,
    // so the next bed builds a new one.
    if (!m_music->menu()) {
        auto* menu = new QMenu(m_music);
        menu->addAction(tr("Replace\u2026"), this, &SceneStrip::pickAudioFile);
        menu->addAction(tr("Remove"), this, &SceneStrip::removeMusic);
        m_music->setMenu(menu);
    }
    m_music->setPopupMode(QToolButton::InstantPopup);
}

void SceneStrip::pickAudioFile()
{
    // setAudioFileChooser may have set an empty chooser, and then nothing happens.
    if (!m_chooseAudio)
        return;
    const auto path = m_chooseAudio();
    if (!path || path->isEmpty())
        return;
    // The new bed replaces any earlier one whole, at full volume, and shows only the file's name.
    DocumentAudio audio;
    audio.urlString = path->toStdString();
    audio.bookmark = m_makeBookmark ? m_makeBookmark(audio.urlString) : nullptr;
    audio.volume = 1.0;
    audio.displayName = QFileInfo(*path).fileName().toStdString();
    write([&](TweenDocument& doc) { doc.audio = audio; });
}

void SceneStrip::removeMusic()
{
    // The player is paused and unloaded before the bed is cleared. The refresh that follows turns
    // the chip back into "+ Music".
    m_state.audio().pause();
    m_state.audio().unload();
    write([](TweenDocument& doc) { doc.audio.reset(); });
}

} // namespace knt
