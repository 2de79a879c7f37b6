// The scene strip in one file: its chips, their drag to reorder, rename field, transition chip and
// the music bed control share the strip's one row layout and its undo steps, so they stay together.

#include "panels/SceneStrip.h"

#include "core/CommandNames.h"
#include "editor/DocumentAudioController.h"
#include "editor/EditorState.h"
#include "media/MediaImport.h"
#include "media/MediaPrompts.h"
#include "model/Enums.h"
#include "panels/SceneStripOps.h"
#include "widgets/NumberField.h"
#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace knt {

namespace {

constexpr int kChipHeight = 24;
constexpr int kRowHeight = 36; // 6 above and below the chips
constexpr int kSpacing = 4;
constexpr int kLeading = 12;

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SceneNameField

void SceneNameField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT commitRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SceneNameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isVisible())
        Q_EMIT commitRequested();
}

// ---------------------------------------------------------------------------------------------
// SceneChipRow

SceneChipRow::SceneChipRow(SceneStrip& strip) : m_strip(strip)
{
    setAcceptDrops(true);
    installPaintedAccessibility();
    setFixedHeight(kRowHeight);
}

std::vector<SceneChipRow::Part> SceneChipRow::parts() const
{
    std::vector<Part> out;
    const TweenDocument& doc = m_strip.m_state.document();
    const QFontMetrics fm(font());
    int x = kLeading;
    const int top = (kRowHeight - kChipHeight) / 2;
    const auto n = static_cast<int>(doc.scenes.size());
    for (int i = 0; i < n; ++i) {
        const auto& scene = doc.scenes[static_cast<std::size_t>(i)];
        int w = fm.horizontalAdvance(qs(scene.displayName(i))) + 20;
        if (m_strip.m_state.renamingSceneID() == scene.id)
            w = std::max(w, 60 + 20);
        out.push_back({PartKind::chip, i, QRect(x, top, w, kChipHeight)});
        x += w + kSpacing;
        if (i < n - 1) {
            out.push_back({PartKind::transition, i, QRect(x, (kRowHeight - 22) / 2, 22, 22)});
            x += 22 + kSpacing;
        }
    }
    x += 6 + 1 + 6 + kSpacing; // separator with its padding
    out.push_back({PartKind::addChip, -1, QRect(x, (kRowHeight - 22) / 2, 32, 22)});
    return out;
}

QRect SceneChipRow::chipRect(int index) const
{
    for (const Part& p : parts())
        if (p.kind == PartKind::chip && p.index == index)
            return p.rect;
    return {};
}

QRect SceneChipRow::transitionRect(int index) const
{
    for (const Part& p : parts())
        if (p.kind == PartKind::transition && p.index == index)
            return p.rect;
    return {};
}

QRect SceneChipRow::addChipRect() const
{
    return parts().back().rect;
}

QSize SceneChipRow::sizeHint() const
{
    return QSize(addChipRect().right() + kLeading, kRowHeight);
}

std::optional<SceneChipRow::Part> SceneChipRow::partAt(QPoint pos) const
{
    for (const Part& p : parts())
        if (p.rect.contains(pos))
            return p;
    return std::nullopt;
}

QString SceneChipRow::helpTextAt(QPoint pos) const
{
    const auto part = partAt(pos);
    if (!part)
        return {};
    const TweenDocument& doc = m_strip.m_state.document();
    switch (part->kind) {
    case PartKind::addChip:
        return tr("Add Scene");
    case PartKind::transition:
        if (part->index < 0 || part->index >= static_cast<int>(doc.scenes.size()))
            return {};
        return tr(scenestrip::transitionTooltip(doc.scenes[static_cast<std::size_t>(part->index)].transition).c_str());
    case PartKind::chip:
        break;
    }
    return {};
}

std::vector<PaintedControl> SceneChipRow::paintedControls() const
{
    std::vector<PaintedControl> out;
    const TweenDocument& doc = m_strip.m_state.document();
    for (const Part& part : parts()) {
        if (part.kind == PartKind::chip) {
            if (part.index >= 0 && part.index < static_cast<int>(doc.scenes.size()))
                out.push_back({part.rect, qs(doc.scenes[static_cast<std::size_t>(part.index)].displayName(part.index)),
                               QAccessible::PageTab});
        } else if (const QString help = helpTextAt(part.rect.center()); !help.isEmpty()) {
            out.push_back({part.rect, help});
        }
    }
    return out;
}

bool SceneChipRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // An empty text hides the tip.
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), helpTextAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void SceneChipRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TweenDocument& doc = m_strip.m_state.document();
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = withAlpha(primary, 0.55);
    const auto partsList = parts();
    for (const Part& part : partsList) {
        const QRectF r = QRectF(part.rect).adjusted(0.25, 0.25, -0.25, -0.25);
        const qreal radius = r.height() / 2;
        switch (part.kind) {
        case PartKind::chip: {
            const auto& scene = doc.scenes[static_cast<std::size_t>(part.index)];
            const bool active = part.index == doc.activeSceneIndex;
            p.setPen(active ? Qt::NoPen : QPen(withAlpha(primary, 0.1), 0.5));
            p.setBrush(active ? accent : withAlpha(primary, 0.06));
            p.drawRoundedRect(r, radius, radius);
            if (m_strip.m_state.renamingSceneID() == scene.id)
                break;
            p.setPen(active ? QColor(Qt::white) : primary);
            p.drawText(part.rect.adjusted(10, 0, -10, 0), Qt::AlignCenter, qs(scene.displayName(part.index)));
            break;
        }
        case PartKind::transition: {
            const auto& t = doc.scenes[static_cast<std::size_t>(part.index)].transition;
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary, 0.05));
            p.drawEllipse(r);
            const QColor ink = t ? accent : secondary;
            if (!t) {
                p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(r.center().x() - 4, r.center().y()), QPointF(r.center().x() + 4, r.center().y()));
            } else {
                // The kind's initial in the accent colour; the icon theme has no close match for all five.
                QFont f = font();
                f.setPointSizeF(f.pointSizeF() * 0.8);
                f.setBold(true);
                p.setFont(f);
                p.setPen(ink);
                const std::string_view name = label(t->kind);
                QString glyph;
                switch (t->kind) {
                case SceneTransitionKind::fade:
                    glyph = QStringLiteral("F");
                    break;
                case SceneTransitionKind::slideL:
                    glyph = QStringLiteral("\u2190");
                    break;
                case SceneTransitionKind::slideR:
                    glyph = QStringLiteral("\u2192");
                    break;
                case SceneTransitionKind::push:
                    glyph = QStringLiteral("\u21E4");
                    break;
                case SceneTransitionKind::zoom:
                    glyph = QStringLiteral("+");
                    break;
                }
                (void)name;
                p.drawText(part.rect, Qt::AlignCenter, glyph);
                p.setFont(font());
            }
            break;
        }
        case PartKind::addChip: {
            const int sx = part.rect.left() - kSpacing - 6 - 1;
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary, 0.18));
            p.drawRect(QRectF(sx, (kRowHeight - 14) / 2.0, 0.5, 14));
            p.setPen(QPen(withAlpha(primary, 0.18), 0.5));
            p.setBrush(withAlpha(primary, 0.06));
            p.drawRoundedRect(r, radius, radius);
            p.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = r.center();
            p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
            break;
        }
        }
    }
}

void SceneChipRow::mousePressEvent(QMouseEvent* event)
{
    m_pressChip.reset();
    if (event->button() != Qt::LeftButton)
        return;
    const auto part = partAt(event->position().toPoint());
    if (!part)
        return;
    switch (part->kind) {
    case PartKind::chip:
        m_pressChip = part->index;
        m_pressPos = event->position().toPoint();
        break;
    case PartKind::transition:
        m_strip.openTransitionPopover(part->index);
        break;
    case PartKind::addChip: {
        QMenu* menu = m_strip.addSceneMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(part->rect.bottomLeft() + QPoint(0, 4)));
        break;
    }
    }
}

void SceneChipRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressChip || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const TweenDocument& doc = m_strip.m_state.document();
    const int index = *m_pressChip;
    m_pressChip.reset();
    if (index < 0 || index >= static_cast<int>(doc.scenes.size()))
        return;
    const Uuid id = doc.scenes[static_cast<std::size_t>(index)].id;
    m_strip.beginChipDrag(id);
    auto* mime = new QMimeData;
    mime->setText(qs(id.toString()));
    QPointer<SceneChipRow> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The marker names only a chip being dragged: cleared however the drag ended.
    if (self)
        m_strip.endChipDrag();
}

void SceneChipRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressChip && event->button() == Qt::LeftButton)
        m_strip.selectScene(*m_pressChip);
    m_pressChip.reset();
}

void SceneChipRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto part = partAt(event->position().toPoint());
    if (part && part->kind == PartKind::chip)
        m_strip.beginRename(part->index);
    else if (part && part->kind == PartKind::transition)
        m_strip.openTransitionPopover(part->index);
}

void SceneChipRow::contextMenuEvent(QContextMenuEvent* event)
{
    const auto part = partAt(event->pos());
    if (!part || part->kind != PartKind::chip)
        return;
    QMenu* menu = m_strip.chipMenu(part->index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SceneChipRow::dragEnterEvent(QDragEnterEvent* event)
{
    // Files dragged in from elsewhere (their paths come as text as well) go on to the window.
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    enterChipAt(event->position().toPoint());
}

void SceneChipRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    enterChipAt(event->position().toPoint());
}

void SceneChipRow::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragOverScene.reset();
}

void SceneChipRow::enterChipAt(QPoint pos)
{
    // Only entering a chip reorders (once per chip), so chips of different widths do not swap
    // back and forth under a resting pointer.
    std::optional<Uuid> over;
    const auto part = partAt(pos);
    const TweenDocument& doc = m_strip.m_state.document();
    if (part && part->kind == PartKind::chip && part->index < static_cast<int>(doc.scenes.size()))
        over = doc.scenes[static_cast<std::size_t>(part->index)].id;
    if (over == m_dragOverScene)
        return;
    m_dragOverScene = over;
    if (over)
        m_strip.chipDragEntered(part->index);
    // After a move the chip under the pointer is another one; remember that one instead.
    const auto now = partAt(pos);
    if (now && now->kind == PartKind::chip && now->index < static_cast<int>(doc.scenes.size()))
        m_dragOverScene = doc.scenes[static_cast<std::size_t>(now->index)].id;
}

void SceneChipRow::dropEvent(QDropEvent* event)
{
    m_dragOverScene.reset();
    const auto part = partAt(event->position().toPoint());
    if (!part || part->kind != PartKind::chip || event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    if (m_strip.chipDropped(part->index)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---------------------------------------------------------------------------------------------
// TransitionPopover

TransitionPopover::TransitionPopover(SceneStrip& strip, std::int64_t index, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_strip(strip), m_index(index)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(220);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(tr("Transition").toUpper(), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 0.85);
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(hf);
    column->addWidget(heading);

    auto addRow = [&](const QString& text, std::string_view symbol, std::optional<SceneTransitionKind> kind) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setIcon(symbolIcon(symbol));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, kind] {
            m_strip.setTransitionKind(m_index, kind);
            refresh();
        });
        column->addWidget(b);
        m_rows.push_back(b);
    };
    addRow(tr("None"), "minus", std::nullopt);
    for (SceneTransitionKind k : allCases<SceneTransitionKind>())
        addRow(qs(label(k)), iconName(k), k);

    m_durationRow = new QWidget(this);
    auto* line = new QHBoxLayout(m_durationRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new QLabel(tr("Duration"), m_durationRow));
    line->addStretch(1);
    m_duration = new NumberField(m_durationRow);
    m_duration->setFixedWidth(60);
    m_duration->setAccessibleName(tr("Duration"));
    bindDuration();
    line->addWidget(m_duration);
    auto* unit = new QLabel(QStringLiteral("s"), m_durationRow);
    line->addWidget(unit);
    column->addWidget(m_durationRow);
    refresh();
}

void TransitionPopover::refresh()
{
    const TweenDocument& doc = m_strip.state().document();
    if (m_index < 0 || m_index >= static_cast<std::int64_t>(doc.scenes.size())) {
        // The scene is gone: nothing to edit any more.
        setEnabled(false);
        return;
    }
    const auto& t = doc.scenes[static_cast<std::size_t>(m_index)].transition;
    m_rows[0]->setChecked(!t);
    const auto kinds = allCases<SceneTransitionKind>();
    for (std::size_t k = 0; k < kinds.size(); ++k)
        m_rows[k + 1]->setChecked(t && t->kind == kinds[k]);
    m_durationRow->setVisible(t.has_value());
    m_durationBinding->refresh();
    adjustSize();
    if (m_anchor)
        move(std::max(0, m_anchor->x() - width() / 2), std::max(0, m_anchor->y() - height() - 4));
}

void TransitionPopover::setAnchor(QPoint globalTopCentre)
{
    m_anchor = globalTopCentre;
    refresh();
}

std::optional<SceneTransition> TransitionPopover::transition() const
{
    const TweenDocument& doc = m_strip.state().document();
    if (m_index < 0 || m_index >= static_cast<std::int64_t>(doc.scenes.size()))
        return std::nullopt;
    return doc.scenes[static_cast<std::size_t>(m_index)].transition;
}

void TransitionPopover::putTransition(const std::optional<SceneTransition>& transition)
{
    const std::int64_t index = m_index;
    m_strip.state().liveWrite([&](TweenDocument& doc) {
        if (index >= 0 && index < static_cast<std::int64_t>(doc.scenes.size()))
            doc.scenes[static_cast<std::size_t>(index)].transition = transition;
    });
}

void TransitionPopover::bindDuration()
{
    // The duration is written live while the field has focus and recorded as one step when the
    // focus leaves it; Escape puts back the transition it had when the field took focus.
    auto target = std::make_unique<NumberTargetFunctions>();
    target->readValue = [this]() -> std::optional<double> {
        const TweenDocument& doc = m_strip.state().document();
        if (m_index < 0 || m_index >= static_cast<std::int64_t>(doc.scenes.size()))
            return std::nullopt;
        const auto& t = doc.scenes[static_cast<std::size_t>(m_index)].transition;
        return t ? t->duration : SceneTransition{}.duration;
    };
    target->onBegin = [this](NumberGesture g) {
        if (g == NumberGesture::focus)
            m_focusTransition = transition();
    };
    target->onWrite = [this](const NumberChange& c) {
        const std::int64_t index = m_index;
        const double now = SceneTransition{}.duration;
        const auto t = transition();
        const double value = c.kind == NumberChange::Kind::typed ? c.value : (t ? t->duration : now) + c.offset;
        m_strip.state().liveWrite([&](TweenDocument& doc) { scenestrip::setTransitionDuration(doc, index, value); });
        if (!m_focusTransition)
            recordDuration(t); // a write outside a focus is its own step
    };
    target->onCommit = [this](NumberGesture g) {
        if (g != NumberGesture::focus || !m_focusTransition)
            return;
        const std::optional<SceneTransition> before = *m_focusTransition;
        m_focusTransition.reset();
        recordDuration(before);
    };
    target->onCancel = [this](NumberGesture g) {
        if (g != NumberGesture::focus || !m_focusTransition)
            return;
        putTransition(*m_focusTransition);
        m_focusTransition.reset();
    };
    NumberFieldRules rules;
    rules.decimals = 2;
    rules.placeholder = tr("Duration");
    rules.step = 0.1;
    rules.shiftFactor = 1; // a step is always 0.1 s
    rules.commitOnFinish = true;
    m_durationBinding = new NumberFieldBinding(std::move(target), m_duration, nullptr, std::move(rules));
}

void TransitionPopover::recordDuration(const std::optional<SceneTransition>& before)
{
    const std::optional<SceneTransition> after = transition();
    if (after == before)
        return;
    // One step from the transition as it was to the one the field left.
    putTransition(before);
    const std::int64_t index = m_index;
    m_strip.state().mutate(
        "Transition Duration",
        [&](TweenDocument& doc) {
            if (index >= 0 && index < static_cast<std::int64_t>(doc.scenes.size()))
                doc.scenes[static_cast<std::size_t>(index)].transition = after;
        },
        EditorState::EditReach::document);
}

// ---------------------------------------------------------------------------------------------
// SceneStrip

SceneStrip::SceneStrip(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    m_ownPrompts = std::make_unique<WidgetMediaPrompts>(this, state.preferences());
    m_prompts = m_ownPrompts.get();
    m_chooseAudio = [this]() -> std::optional<QString> {
        const QStringList files = m_prompts->chooseFiles(
            tr("Choose a music file. It will play through every scene and fade out at the end of the final scene."),
            tr("Audio (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.aifc)"), false);
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        return files.first();
    };

    m_makeBookmark = [](const std::string& path) { return MediaImport::makeBookmark(path); };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);
    m_row = new SceneChipRow(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_row);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(kRowHeight);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);
    row->addSpacing(8);
    m_music = new QToolButton(this);
    m_music->setAutoRaise(true);
    m_music->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_music->setIcon(symbolIcon("music.note"));
    row->addWidget(m_music, 0, Qt::AlignVCenter);

    m_nameField = new SceneNameField(m_row);
    m_nameField->setFrame(false);
    m_nameField->hide();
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
    connect(m_nameField, &SceneNameField::commitRequested, this, &SceneStrip::endRename);

    connect(&m_state, &EditorState::documentChanged, this, &SceneStrip::refresh);
    connect(&m_state, &EditorState::activeSceneChanged, this, &SceneStrip::refresh);
    connect(&m_state, &EditorState::renamingSceneChanged, this, &SceneStrip::refresh);
    setAttribute(Qt::WA_TranslucentBackground, false);
    refresh();
}

SceneStrip::~SceneStrip() = default;

int SceneStrip::preferredHeight() const
{
    return kRowHeight + 8;
}

QSize SceneStrip::sizeHint() const
{
    return QSize(600, preferredHeight());
}

void SceneStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 2, -1, -4);
    // Shadow, then the tinted capsule and its outline.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(r.translated(0, i * 0.8).adjusted(-i * 0.4, 0, i * 0.4, i * 0.2), r.height() / 2,
                          r.height() / 2);
    }
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.12), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void SceneStrip::refresh()
{
    m_row->resize(m_row->sizeHint());
    m_row->update();
    positionNameField();
    updateMusicChip();
    if (m_popover)
        m_popover->refresh();
}

void SceneStrip::write(const std::function<void(TweenDocument&)>& change)
{
    m_state.liveWrite(change);
}

void SceneStrip::resetSelectionAfterSwitch()
{
    m_state.setSelectedLayerIDs({});
    m_state.setSelectedKeyframeID(std::nullopt);
    m_state.setSelectedSpanID(std::nullopt);
    m_state.setPlayhead(0);
    m_state.setPlaying(false);
}

void SceneStrip::selectScene(std::int64_t index)
{
    const TweenDocument& doc = m_state.document();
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
    refresh();
}

void SceneStrip::endRename()
{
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
    m_renameBefore.reset();
    // The step holds the scene's old name and nothing else, whatever happened meanwhile.
    const TweenScene* now = m_state.document().findScene(sceneID);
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
        m_nameField->hide();
        m_fieldSceneID.reset();
        finishRenameStep();
        return;
    }
    const TweenDocument& doc = m_state.document();
    if (m_fieldSceneID != *id) {
        // Renaming began (here or elsewhere): the field opens on the name, all selected. The letters
        // typed are written as they come and make one step when the rename ends.
        finishRenameStep();
        m_renameBefore.emplace(*id, doc.scenes[*index].name);
        m_fieldSceneID = *id;
        m_nameField->setText(qs(scenestrip::nameFieldText(doc.scenes[*index], static_cast<std::int64_t>(*index))));
        m_nameField->show();
        m_nameField->setFocus(Qt::OtherFocusReason);
        m_nameField->selectAll();
    }
    const bool active = static_cast<std::int64_t>(*index) == doc.activeSceneIndex;
    QPalette pal = m_nameField->palette();
    pal.setColor(QPalette::Text, active ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    pal.setColor(QPalette::Base, Qt::transparent);
    m_nameField->setPalette(pal);
    m_nameField->setGeometry(m_row->chipRect(static_cast<int>(*index)).adjusted(10, 3, -8, -3));
}

void SceneStrip::duplicateScene(std::int64_t index)
{
    bool done = false;
    m_state.mutate(
        "Duplicate Scene", [&](TweenDocument& doc) { done = scenestrip::duplicateSceneAt(doc, index); },
        EditorState::EditReach::document);
    if (!done)
        return;
    resetSelectionAfterSwitch();
    m_state.post(QString::fromLatin1(cmd::sceneCreated));
}

void SceneStrip::deleteScene(std::int64_t index)
{
    if (!scenestrip::canDeleteScene(m_state.document()))
        return;
    m_state.mutate(
        "Delete Scene", [&](TweenDocument& doc) { scenestrip::deleteSceneAt(doc, index); },
        EditorState::EditReach::document);
    resetSelectionAfterSwitch();
}

void SceneStrip::addNewScene()
{
    m_state.mutate(
        "New Scene", [](TweenDocument& doc) { doc.addScene(); }, EditorState::EditReach::document);
    resetSelectionAfterSwitch();
    QPointer<SceneStrip> self(this);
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
    m_draggingSceneID = sceneID;
    std::vector<Uuid> order;
    for (const TweenScene& scene : m_state.document().scenes)
        order.push_back(scene.id);
    m_dragBefore = std::move(order);
}

void SceneStrip::endChipDrag()
{
    m_draggingSceneID.reset();
    if (!m_dragBefore)
        return;
    const std::vector<Uuid> order = std::move(*m_dragBefore);
    m_dragBefore.reset();
    // The step holds the order the drag began with, and nothing else of the document.
    TweenDocument before = m_state.document();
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
    const Uuid active = before.scenes[before.clampedActiveIndex()].id;
    before.scenes = std::move(reordered);
    before.activeSceneIndex = static_cast<std::int64_t>(*before.indexOfScene(active));
    m_state.commit("Move Scene", before);
}

void SceneStrip::chipDragEntered(std::int64_t index)
{
    const TweenDocument& doc = m_state.document();
    if (!m_draggingSceneID || index < 0 || index >= static_cast<std::int64_t>(doc.scenes.size()))
        return;
    const Uuid destination = doc.scenes[static_cast<std::size_t>(index)].id;
    if (*m_draggingSceneID == destination || !doc.indexOfScene(*m_draggingSceneID))
        return;
    write([&](TweenDocument& d) { scenestrip::dragEnter(d, m_draggingSceneID, destination, index); });
}

bool SceneStrip::chipDropped(std::int64_t index)
{
    if (!m_draggingSceneID)
        return false;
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
    endChipDrag();
    return ok;
}

QMenu* SceneStrip::chipMenu(std::int64_t index, QWidget* parent)
{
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
    popover->setAnchor(m_row->mapToGlobal(QPoint(anchor.center().x(), anchor.top())));
    popover->show();
    return popover;
}

void SceneStrip::updateMusicChip()
{
    const TweenDocument& doc = m_state.document();
    const QColor accent = palette().color(QPalette::Highlight);
    auto capsule = [](QColor fill, double fillAlpha, QColor line, double lineAlpha) {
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
        disconnect(m_music, &QToolButton::clicked, nullptr, nullptr);
        connect(m_music, &QToolButton::clicked, this, &SceneStrip::pickAudioFile);
        return;
    }
    disconnect(m_music, &QToolButton::clicked, nullptr, nullptr);
    m_music->setStyleSheet(capsule(accent, 0.14, accent, 0.35));
    const QString name = qs(scenestrip::musicDisplayName(*doc.audio));
    m_music->setText(m_music->fontMetrics().elidedText(name, Qt::ElideMiddle, 140));
    m_music->setToolTip(tr("Document audio bed \u2014 plays through every scene"));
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
    if (!m_chooseAudio)
        return;
    const auto path = m_chooseAudio();
    if (!path || path->isEmpty())
        return;
    DocumentAudio audio;
    audio.urlString = path->toStdString();
    audio.bookmark = m_makeBookmark ? m_makeBookmark(audio.urlString) : nullptr;
    audio.volume = 1.0;
    audio.displayName = QFileInfo(*path).fileName().toStdString();
    write([&](TweenDocument& doc) { doc.audio = audio; });
}

void SceneStrip::removeMusic()
{
    m_state.audio().pause();
    m_state.audio().unload();
    write([](TweenDocument& doc) { doc.audio.reset(); });
}

} // namespace knt
