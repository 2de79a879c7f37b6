// The transition popover of the scene strip: the kind of transition into the next scene ("None" or
// one of the five) and its duration, a number field written live and recorded as one step.

#include "panels/TransitionPopover.h"

#include "editor/EditorState.h"
#include "model/Enums.h"
#include "panels/SceneStrip.h"
#include "panels/SceneStripOps.h"
#include "panels/SceneStripParts.h"
#include "widgets/NumberField.h"
#include "widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace knt {

using namespace scenestrip;

TransitionPopover::TransitionPopover(SceneStrip& strip, std::int64_t index, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_strip(strip), m_index(index)
{
    // A Qt::Popup frame closes when the user clicks outside it, and WA_DeleteOnClose then deletes
    // it, so each opening builds a new popover for one scene index.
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

    // Rows are pushed with None first, then in allCases order; refresh checks m_rows[k + 1]
    // against kinds[k], so the two orders must match.
    auto addRow = [&](const QString& text, std::string_view symbol, std::optional<SceneTransitionKind> kind) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setIcon(symbolIcon(symbol));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click toggles the checkable button by itself; refresh afterwards sets every row's
        // check from the stored transition, so clicking the already checked row leaves it checked.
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
    // Showing or hiding the duration row changes the height, so the size is recomputed before
    // placing: anchor (100, 500) with a 220 × 300 frame moves to (0, 196), with x clamped up from
    // −10.
    adjustSize();
    if (m_anchor)
        move(std::max(0, m_anchor->x() - width() / 2), std::max(0, m_anchor->y() - height() - 4));
}

void TransitionPopover::setAnchor(QPoint globalTopCentre)
{
    m_anchor = globalTopCentre;
    refresh();
}

// Returns nullopt both when the scene is gone and when the scene has no transition.
std::optional<SceneTransition> TransitionPopover::transition() const
{
    const TweenDocument& doc = m_strip.state().document();
    if (m_index < 0 || m_index >= static_cast<std::int64_t>(doc.scenes.size()))
        return std::nullopt;
    return doc.scenes[static_cast<std::size_t>(m_index)].transition;
}

void TransitionPopover::putTransition(const std::optional<SceneTransition>& transition)
{
    // The index is copied, then checked again against the document handed to the callback before
    // it is written.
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
    // Engaging m_focusTransition, even with an empty transition inside, marks that a focus gesture
    // is under way; onWrite, onCommit and onCancel test that outer optional.
    target->onBegin = [this](NumberGesture g) {
        if (g == NumberGesture::focus)
            m_focusTransition = transition();
    };
    target->onWrite = [this](const NumberChange& c) {
        const std::int64_t index = m_index;
        const double now = SceneTransition{}.duration;
        const auto t = transition();
        // Typed input replaces the duration; other changes add their offset to the current one, so
        // a stored 0.5 plus 0.1 gives 0.6. A scene without a transition starts from the default,
        // and setTransitionDuration then clamps and rounds.
        const double value = c.kind == NumberChange::Kind::typed ? c.value : (t ? t->duration : now) + c.offset;
        m_strip.state().liveWrite([&](TweenDocument& doc) { scenestrip::setTransitionDuration(doc, index, value); });
        if (!m_focusTransition)
            recordDuration(t); // a write outside a focus is its own step
    };
    target->onCommit = [this](NumberGesture g) {
        if (g != NumberGesture::focus || !m_focusTransition)
            return;
        // The snapshot is copied out and cleared before recording, so later writes count as
        // unfocused until the field takes focus again.
        const std::optional<SceneTransition> before = *m_focusTransition;
        m_focusTransition.reset();
        recordDuration(before);
    };
    target->onCancel = [this](NumberGesture g) {
        if (g != NumberGesture::focus || !m_focusTransition)
            return;
        // Escape restores the snapshot by a live write only and records no step.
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
    // When before and after are equal, for example a commit with no change or a clamped value that
    // matches the old one, nothing is recorded.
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

} // namespace knt
