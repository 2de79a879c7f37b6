/*
 * Builds the Move and Dilate dialogs that retime the selected timeline items. Both sit on a shared
 * base dialog that lays out a header (symbol, title, ripple picker, Cancel, confirm), a controls
 * row each subclass fills, before/after mini-timeline previews, and a number field with a scrub
 * grip. The field reaches the sheet only through the fieldValue, acceptValue, stepValue, gripBegin
 * and gripDelta hooks, and each write is followed by refresh. A subclass constructor calls
 * buildFrame first, then fills m_controlsRow and offers its ripples, and calls finish last. Ripple
 * choices go into the preference store as soon as they are made, and the base dialog writes back
 * the pair it read at construction unless the sheet was accepted.
 */
#include "sheets/MoveDilateSheets.h"

#include "editor/EditorState.h"
#include "sheets/RetimeWidgets.h"
#include "widgets/NumberField.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace knt {

namespace {

QString qs(std::string_view s)
{
    // The size is passed explicitly because a string_view need not be null-terminated, so exactly
    // the viewed bytes are converted.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor secondary(const QWidget* w)
{
    // Secondary text is the palette's window-text colour at 60% alpha, so it follows light and
    // dark palettes alike.
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text.toUpper(), parent);
    QFont f = l->font();
    // One and a half points under the widget font, but never below 7: a 13 pt font gives 11.5 pt,
    // and an 8 pt font gives 7 pt.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1.5));
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, secondary(parent));
    l->setPalette(pal);
    return l;
}

QPushButton* segment(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    // The minimum width is the label's size hint plus 12, so a segment keeps that margin around
    // its text when the row is squeezed.
    b->setMinimumWidth(b->sizeHint().width() + 12);
    return b;
}

} // namespace

RetimeRipple readRipplePreferences(const PreferenceStore& prefs)
{
    // Each missing key reads as false, so with no stored pair the ripple is whatever
    // rippleFromPreferences makes of (false, false).
    return rippleFromPreferences(prefs.boolValue(editorprefs::ripplePushBefore, false),
                                 prefs.boolValue(editorprefs::ripplePushAfter, false));
}

void writeRipplePreferences(PreferenceStore& prefs, RetimeRipple ripple)
{
    // The inverse of readRipplePreferences, writing the two booleans under their two keys.
    const RipplePreferencePair pair = preferencesForRipple(ripple);
    prefs.setValue(editorprefs::ripplePushBefore, PreferenceValue(pair.pushBefore));
    prefs.setValue(editorprefs::ripplePushAfter, PreferenceValue(pair.pushAfter));
}

// ---- common frame -------------------------------------------------------------------------------

TimelineSelectionSheet::TimelineSelectionSheet(const TweenScene& scene, SelectionMoveTargets targets,
                                               PreferenceStore& prefs, QWidget* parent)
    : QDialog(parent), m_scene(scene), m_targets(std::move(targets)), m_prefs(prefs)
{
    // The pair is captured before any setRipple writes to the store, so a cancelled sheet can put
    // back what was there on opening.
    m_initial = {prefs.boolValue(editorprefs::ripplePushBefore, false),
                 prefs.boolValue(editorprefs::ripplePushAfter, false)};
}

TimelineSelectionSheet::~TimelineSelectionSheet()
{
    // A sheet destroyed without ever being accepted rolls its ripple writes back, even if done was
    // never called.
    if (!m_confirmed)
        restorePreferences();
}

void TimelineSelectionSheet::restorePreferences()
{
    // Both done and the destructor can reach this, so the flag makes the write-back happen at most
    // once.
    if (m_restored)
        return;
    m_restored = true;
    m_prefs.setValue(editorprefs::ripplePushBefore, PreferenceValue(m_initial.pushBefore));
    m_prefs.setValue(editorprefs::ripplePushAfter, PreferenceValue(m_initial.pushAfter));
}

void TimelineSelectionSheet::done(int result)
{
    // Once accepted, the sheet is confirmed for good: a later non-accepted done no longer restores
    // the preferences.
    if (result == QDialog::Accepted) {
        m_confirmed = true;
    } else if (!m_confirmed) {
        restorePreferences();
    }
    QDialog::done(result);
}

void TimelineSelectionSheet::buildFrame(const QString& symbol, const QString& title, const QString& confirmTitle,
                                        const QString& emptyMessage)
{
    setWindowTitle(title);
    setMinimumWidth(540);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(16, 16, 16, 16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(symbol, this);
    QFont big = icon->font();
    // The symbol is drawn 5 points larger than the default font, and the title reuses that size at
    // DemiBold weight.
    big.setPointSizeF(big.pointSizeF() + 5);
    icon->setFont(big);
    QPalette accent = icon->palette();
    accent.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    icon->setPalette(accent);
    header->addWidget(icon);
    auto* titleLabel = new QLabel(title, this);
    QFont tf = big;
    tf.setWeight(QFont::DemiBold);
    titleLabel->setFont(tf);
    header->addWidget(titleLabel);
    header->addStretch(1);
    header->addWidget(new QLabel(QStringLiteral("Ripple"), this));
    m_ripplePicker = new QComboBox(this);
    m_ripplePicker->setFocusPolicy(Qt::TabFocus);
    header->addWidget(m_ripplePicker);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    header->addWidget(m_cancel);
    m_confirm = new QPushButton(confirmTitle, this);
    // Confirm is the default button. Cancel has autoDefault off so that focusing it does not take
    // the default role from confirm.
    m_confirm->setDefault(true);
    header->addWidget(m_confirm);
    column->addLayout(header);

    m_controlsRow = new QHBoxLayout;
    m_controlsRow->setSpacing(10);
    column->addLayout(m_controlsRow);

    m_preview = new QStackedWidget(this);
    m_message = new QLabel(emptyMessage, m_preview);
    QPalette mp = m_message->palette();
    mp.setColor(QPalette::WindowText, secondary(this));
    m_message->setPalette(mp);
    auto* previews = new QWidget(m_preview);
    auto* pv = new QVBoxLayout(previews);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(6);
    pv->addWidget(caption(QStringLiteral("Before"), previews));
    m_beforeTimeline = new RetimeMiniTimeline(previews);
    pv->addWidget(m_beforeTimeline);
    pv->addWidget(caption(QStringLiteral("After"), previews));
    m_afterTimeline = new RetimeMiniTimeline(previews);
    pv->addWidget(m_afterTimeline);
    m_preview->addWidget(m_message);
    m_preview->addWidget(previews);
    // Page 0 is the empty-selection message and page 1 is the before/after previews.
    m_preview->setCurrentIndex(m_targets.empty() ? 0 : 1);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // A stacked widget sizes to its largest page, so the height is fixed to the page actually
    // shown. Without this, a message-only sheet would keep room for two timelines.
    m_preview->setFixedHeight(m_targets.empty() ? m_message->sizeHint().height() : previews->sizeHint().height());
    column->addWidget(m_preview);

    m_grip = new RetimeScrubGrip(this);
    m_field = new NumberField(this);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_readout = new QLabel(this);
    QFont rf = m_readout->font();
    rf.setPointSizeF(std::max(7.0, rf.pointSizeF() - 1.5));
    rf.setStyleHint(QFont::Monospace);
    m_readout->setFont(rf);
    QPalette rp = m_readout->palette();
    rp.setColor(QPalette::WindowText, secondary(this));
    m_readout->setPalette(rp);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    // The field edits the sheet's value: typed text as it is typed (text that is no number takes the
    // typing back), steps and grip drags; Escape puts back the value held at focus and closes the
    // sheet, Return confirms it.
    auto target = std::make_unique<NumberTargetFunctions>();
    target->readValue = [this] { return std::optional<double>(fieldValue()); };
    // Focus and typing save their starting values in separate slots, so cancelling either gesture
    // puts back its own value. A scrub instead records its start through gripBegin.
    target->onBegin = [this](NumberGesture g) {
        if (g == NumberGesture::scrub)
            gripBegin();
        else
            (g == NumberGesture::focus ? m_focusValue : m_typingValue) = fieldValue();
    };
    target->onWrite = [this](const NumberChange& c) {
        switch (c.kind) {
        case NumberChange::Kind::typed:
            acceptValue(c.value);
            break;
        case NumberChange::Kind::step:
            stepValue(c.offset);
            break;
        case NumberChange::Kind::scrub:
            gripDelta(c.offset);
            break;
        }
        // Every kind of write refreshes the field text, the readout and the after preview.
        refresh();
    };
    target->onCancel = [this](NumberGesture g) {
        // A cancelled scrub leaves the value where the drag left it.
        if (g == NumberGesture::scrub)
            return;
        acceptValue(g == NumberGesture::focus ? m_focusValue : m_typingValue);
        refresh();
    };
    NumberFieldRules rules;
    // The field shows two decimals and steps by 0.05, so a scale of 1.00 steps to 1.05 or 0.95.
    rules.decimals = 2;
    rules.step = 0.05;
    rules.scrub = kRetimeGripScrub;
    rules.returnLetsGo = false;
    // Return and Escape pass on to the dialog, where Return reaches the default confirm button.
    rules.returnPasses = true;
    rules.escapePasses = true;
    m_binding = new NumberFieldBinding(std::move(target), m_field, m_grip, std::move(rules));
    connect(m_ripplePicker, &QComboBox::activated, this, [this](int index) {
        // The combo's items mirror m_offered one for one, so an index inside its bounds names the
        // ripple directly.
        if (index >= 0 && index < static_cast<int>(m_offered.size()))
            setRipple(m_offered[static_cast<std::size_t>(index)]);
    });
}

void TimelineSelectionSheet::finish()
{
    // On appear: the choice the preference pair holds, written straight back.
    setRipple(readRipplePreferences(m_prefs));
    refresh();
    adjustSize();
}

void TimelineSelectionSheet::offerRipples(const std::vector<RetimeRipple>& choices)
{
    std::vector<RetimeRipple> offered = choices;
    // The current ripple is always kept in the list, even when the given choices exclude it, so
    // the picker can still show it.
    if (std::find(offered.begin(), offered.end(), m_ripple) == offered.end())
        offered.push_back(m_ripple);
    // If the list is unchanged, only the selection is updated and the combo is not rebuilt.
    if (offered == m_offered) {
        const auto it = std::find(m_offered.begin(), m_offered.end(), m_ripple);
        m_ripplePicker->setCurrentIndex(static_cast<int>(it - m_offered.begin()));
        return;
    }
    m_offered = offered;
    // Blocking signals keeps clear and addItem from emitting index changes while the items are
    // replaced.
    const QSignalBlocker block(m_ripplePicker);
    m_ripplePicker->clear();
    for (RetimeRipple r : m_offered)
        m_ripplePicker->addItem(qs(label(r)));
    const auto it = std::find(m_offered.begin(), m_offered.end(), m_ripple);
    m_ripplePicker->setCurrentIndex(static_cast<int>(it - m_offered.begin()));
}

void TimelineSelectionSheet::setRipple(RetimeRipple ripple)
{
    m_ripple = ripple;
    // Written at once, so the store follows the picker while the sheet is open; the snapshot taken
    // at construction undoes this on cancel.
    writeRipplePreferences(m_prefs, ripple);
    refresh();
}

void TimelineSelectionSheet::showFieldValue()
{
    // The binding exists only once buildFrame has run to its end.
    if (m_binding)
        m_binding->refresh();
}

// ---- Move ---------------------------------------------------------------------------------------

MoveItemsSheet::MoveItemsSheet(const TweenScene& scene, SelectionMoveTargets targets, PreferenceStore& prefs,
                               QWidget* parent)
    : TimelineSelectionSheet(scene, std::move(targets), prefs, parent)
{
    buildFrame(QStringLiteral("\u2194"), QStringLiteral("Move"), QStringLiteral("Move"),
               QStringLiteral("No timeline items are selected."));
    // The absolute target starts at the earliest start among the targets when that is finite.
    if (std::isfinite(m_targets.minStart))
        m_absolute = m_targets.minStart;

    m_modes = new QButtonGroup(this);
    auto* seg = new QHBoxLayout;
    seg->setSpacing(0);
    for (MoveMode m : allCases<MoveMode>()) {
        auto* b = segment(qs(label(m)), this);
        m_modes->addButton(b, static_cast<int>(m));
        seg->addWidget(b);
    }
    // The button with id 0 is checked at the start.
    m_modes->button(0)->setChecked(true);
    m_controlsRow->addLayout(seg);
    m_controlsRow->addStretch(1);
    m_controlsRow->addWidget(m_grip);
    m_field->setFixedWidth(90);
    m_controlsRow->addWidget(m_field);
    m_controlsRow->addWidget(m_readout);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(static_cast<MoveMode>(id)); });
    // Move can be confirmed whenever there are targets, even with a zero delta.
    m_confirm->setEnabled(!m_targets.empty());
    // The picker lists the ripples in this order, and a picker index maps back through m_offered.
    offerRipples({RetimeRipple::off, RetimeRipple::after, RetimeRipple::before, RetimeRipple::both});
    finish();
}

QPushButton* MoveItemsSheet::modeButton(MoveMode mode) const
{
    return qobject_cast<QPushButton*>(m_modes->button(static_cast<int>(mode)));
}

void MoveItemsSheet::setMode(MoveMode mode)
{
    m_mode = mode;
    m_modes->button(static_cast<int>(mode))->setChecked(true);
    refresh();
}

TimelineRippleMode MoveItemsSheet::rippleMode() const
{
    // Absolute mode never ripples, whatever the picker holds; refresh also disables the picker in
    // that mode.
    return m_mode == MoveMode::absolute ? TimelineRippleMode::none : toTimelineRippleMode(m_ripple);
}

void MoveItemsSheet::setValue(double v)
{
    // A non-finite input is ignored and the current value is kept.
    if (!std::isfinite(v))
        return;
    // The value is clamped for the current mode against the targets and scene duration, then
    // stored in that mode's slot. The other mode's value is left alone, so switching back shows it
    // again.
    const double clamped = clampMoveValue(m_mode, v, m_targets, m_scene.duration);
    (m_mode == MoveMode::delta ? m_delta : m_absolute) = clamped;
}

void MoveItemsSheet::stepBy(double seconds)
{
    setValue(value() + seconds);
    refresh();
}

double MoveItemsSheet::fieldValue() const
{
    return value();
}

void MoveItemsSheet::acceptValue(double typed)
{
    setValue(typed);
}

void MoveItemsSheet::stepValue(double offset)
{
    setValue(value() + offset);
}

void MoveItemsSheet::gripBegin()
{
    // A drag is measured from the value at its start, so each delta replaces the last one instead
    // of adding to it.
    m_gripStart = value();
}

void MoveItemsSheet::gripDelta(double d)
{
    setValue(m_gripStart + d);
}

std::vector<RetimeRow> MoveItemsSheet::shiftedRows() const
{
    return moveShiftedRows(m_targets.retimeRows, m_mode, m_delta, m_absolute, m_scene.duration);
}

void MoveItemsSheet::refresh()
{
    // Calls that arrive before buildFrame has created the field return here.
    if (!m_field)
        return;
    showFieldValue();
    m_readout->setText(QString::fromStdString(moveFramesReadout(m_mode, value(), m_scene.fps)));
    const bool absolute = m_mode == MoveMode::absolute;
    m_ripplePicker->setEnabled(!absolute);
    const QString help = absolute
        ? QStringLiteral("Absolute mode collapses each item onto one time \u2014 per-item ripple would be ambiguous.")
        : QStringLiteral("Ripple mode applied to the move: Push After / Before / Both / Off.");
    m_ripplePicker->setToolTip(help);
    m_ripplePicker->setAccessibleName(help);
    const auto it = std::find(m_offered.begin(), m_offered.end(), m_ripple);
    // The ripple may have changed through setRipple, so the picker's selection is set to match it.
    if (it != m_offered.end())
        m_ripplePicker->setCurrentIndex(static_cast<int>(it - m_offered.begin()));
    // The before preview always shows the original rows; the after preview is recomputed on every
    // refresh.
    m_beforeTimeline->setContent(m_scene.duration, m_targets.retimeRows);
    m_afterTimeline->setContent(m_scene.duration, shiftedRows());
}

// ---- Dilate -------------------------------------------------------------------------------------

DilateItemsSheet::DilateItemsSheet(const TweenScene& scene, SelectionMoveTargets targets, PreferenceStore& prefs,
                                   QWidget* parent)
    : TimelineSelectionSheet(scene, std::move(targets), prefs, parent)
{
    buildFrame(QStringLiteral("\u21D4"), QStringLiteral("Dilate"), QStringLiteral("Dilate"),
               QStringLiteral("Need at least two selected items to dilate spacing."));
    m_anchors = new QButtonGroup(this);
    auto* seg = new QHBoxLayout;
    seg->setSpacing(0);
    for (DilateAnchor a : allCases<DilateAnchor>()) {
        auto* b = segment(qs(dilateAnchorLabel(a)), this);
        m_anchors->addButton(b, static_cast<int>(a));
        seg->addWidget(b);
    }
    m_anchors->button(0)->setChecked(true);
    m_controlsRow->addLayout(seg);
    m_controlsRow->addStretch(1);
    m_controlsRow->addWidget(m_grip);
    m_field->setFixedWidth(80);
    m_controlsRow->addWidget(m_field);
    m_controlsRow->addWidget(m_readout);
    connect(m_anchors, &QButtonGroup::idClicked, this, [this](int id) { setAnchor(static_cast<DilateAnchor>(id)); });
    m_ripplePicker->setToolTip(
        QStringLiteral("Ripple shifts unselected items past the affected side(s) by the dilated boundary delta."));
    m_ripplePicker->setAccessibleName(m_ripplePicker->toolTip());
    // Which ripples are offered depends on the anchor.
    offerRipples(allowedRipples(m_anchor));
    finish();
}

QPushButton* DilateItemsSheet::anchorButton(DilateAnchor anchor) const
{
    return qobject_cast<QPushButton*>(m_anchors->button(static_cast<int>(anchor)));
}

double DilateItemsSheet::maxScale() const
{
    return dilateMaxScale(m_anchor, m_targets, m_scene.duration);
}

void DilateItemsSheet::setAnchor(DilateAnchor anchor)
{
    m_anchor = anchor;
    m_anchors->button(static_cast<int>(anchor))->setChecked(true);
    // The field, the button, the preview and Dilate all read one clamped scale.
    m_scale = clampDilateScale(m_scale, maxScale());
    const std::vector<RetimeRipple> allowed = allowedRipples(anchor);
    // If the new anchor does not allow the current ripple, it falls back to off, and that change
    // is written to the store too.
    if (std::find(allowed.begin(), allowed.end(), m_ripple) == allowed.end())
        setRipple(RetimeRipple::off);
    refresh();
}

void DilateItemsSheet::setScale(double scale)
{
    if (!std::isfinite(scale))
        return;
    m_scale = clampDilateScale(scale, maxScale());
    refresh();
}

double DilateItemsSheet::fieldValue() const
{
    return m_scale;
}

void DilateItemsSheet::acceptValue(double typed)
{
    setScale(typed);
}

void DilateItemsSheet::stepValue(double offset)
{
    setScale(m_scale + offset);
}

void DilateItemsSheet::gripBegin()
{
    m_gripStart = m_scale;
}

void DilateItemsSheet::gripDelta(double d)
{
    // The dragged scale comes from dilateGripScale, given the starting scale, the drag offset and
    // the cap.
    m_scale = dilateGripScale(m_gripStart, d, maxScale());
    refresh();
}

std::vector<RetimeRow> DilateItemsSheet::shiftedRows() const
{
    return dilateShiftedRows(m_targets.retimeRows, anchorTime(), m_scale, m_scene.duration);
}

void DilateItemsSheet::refresh()
{
    // m_anchors is created after buildFrame, so refreshes triggered earlier in construction return
    // here.
    if (!m_anchors)
        return;
    showFieldValue();
    m_readout->setText(QString::fromStdString(dilateCapCaption(maxScale())));
    // The ripple list is offered again on each refresh so the picker follows the anchor.
    offerRipples(allowedRipples(m_anchor));
    // Dilate is enabled only with targets and a scale at least 0.0001 away from 1: for example,
    // 1.00005 leaves it disabled and 1.05 enables it.
    m_confirm->setEnabled(!m_targets.empty() && std::abs(m_scale - 1) >= 0.0001);
    m_beforeTimeline->setContent(m_scene.duration, m_targets.retimeRows);
    m_afterTimeline->setContent(m_scene.duration, shiftedRows());
}

} // namespace knt
