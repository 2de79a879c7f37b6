// The rows of the span editor: one effect, one blink range.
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

// ---- effect row ----

SpanEffectRow::SpanEffectRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& effectID)
    : m_editor(editor), m_state(state), m_engine(engine), m_effectID(effectID)
{
    // The row lays out, from left to right: the kind pop-up (the only stretching widget), the
    // duration field, its "s" scrub label, the direction toggle and the trash button.
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    m_kind = new InspectorPopUp;
    m_kind->setAccessibleName(QStringLiteral("Effect"));
    m_duration = new NumberEdit;
    m_duration->setFixedWidth(50);
    m_duration->setAccessibleName(QStringLiteral("Duration"));
    m_scrub = smallScrubLabel(QStringLiteral("s"));
    m_kind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_kind->setMinimumContentsLength(6);
    m_direction = new QToolButton;
    m_direction->setAutoRaise(true);
    m_remove = trashButton();
    box->addWidget(m_kind, 1);
    box->addWidget(m_duration);
    box->addWidget(m_scrub);
    box->addWidget(m_direction);
    box->addWidget(m_remove);

    connect(m_kind, &InspectorPopUp::chosen, this, [this](int i) {
        // Only a real option picks a kind; the blank entry of a mixed slot changes nothing.
        if (i < 0 || i >= int(m_options.size()))
            return;
        // The kind is read from m_options, the list built by the last refresh, so index i matches
        // the option on screen. The slot (intro or outro, plus the position in that bucket) is
        // copied before the edit. Other selected spans are matched by that slot, and
        // normalizeSpanEffects runs on the layer after each kind change.
        const SpanEffectKind k = m_options[std::size_t(i)];
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        m_editor.editSpans("Edit Effect", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
            applyToSelectedSpanEffects(layers, ids, intro, bucket, true, k,
                                       [&](Layer& l, std::size_t si, std::size_t ei) {
                                           l.spans[si].effects[ei].kind = k;
                                           normalizeSpanEffects(l);
                                       });
        });
    });
    NumberFieldSpec spec = committedFieldSpec("Edit Effect Duration", "Scrub Effect Duration");
    // Shows the duration only when the effect in this slot has the same duration on every selected
    // span. A differing value, a missing span or a missing effect gives nullopt.
    spec.value = [this]() -> std::optional<double> {
        const TimeSpan* span = m_editor.span();
        const auto slot = span ? effectSlot(*span, m_effectID) : std::nullopt;
        if (!slot)
            return std::nullopt;
        for (const SpanEffect& e : span->effects) {
            if (e.id != m_effectID)
                continue;
            const bool shared = selectedSpansShareEffectValue(
                m_state.activeScene(), m_state.timelineSelection(), slot->first, slot->second, span->id, e,
                [](const SpanEffect& a, const SpanEffect& b) { return a.duration == b.duration; });
            return shared ? std::optional<double>(e.duration) : std::nullopt;
        }
        return std::nullopt;
    };
    // Durations are shown with two decimals, formatted by the engine's locale.
    spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
    // The row's slot on every selected span: steps of 0.05 s (0.5 s with Shift), a drag 0.05 s per
    // point from the row's duration at the drag's start.
    spec.edit = [this](TweenScene& s, const NumberInput& in) {
        // A scrub first puts the layers back to the drag's baseline. Each sample then applies the
        // full dx from the drag's start, instead of adding to the previous sample.
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        double v = in.value;
        // Typed input uses in.value unchanged. A step or scrub starts from m_value and then takes
        // the duration found in scene s for this span's effect, if it exists. Example: current
        // 0.40 with one step up gives 0.45; with Shift it gives 0.90.
        if (in.kind != NumberInput::Kind::typed) {
            double current = m_value;
            if (const Layer* l = findLayerPtr(s.layers, m_editor.layerID()))
                for (const TimeSpan& span : l->spans)
                    if (span.id == m_editor.spanID())
                        for (const SpanEffect& e : span.effects)
                            if (e.id == m_effectID)
                                current = e.duration;
            v = in.kind == NumberInput::Kind::step ? current + in.direction * (in.shift ? 0.5 : 0.05)
                                                   : current + scrubDelta(0.05, in.dx, in.shift, in.alt);
        }
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        // The id set is built here because this edit runs inside the binding's scene change, not
        // through editSpans. Each span's value passes through clampedEffectDuration, so one input
        // can leave different durations on different spans.
        const std::set<Uuid> ids = selectedSpanIDs(m_editor.spanID(), m_state.timelineSelection());
        applyToSelectedSpanEffects(s.layers, ids, intro, bucket, false, SpanEffectKind::fadeIn,
                                   [&](Layer& l, std::size_t si, std::size_t ei) {
                                       TimeSpan& span = l.spans[si];
                                       span.effects[ei].duration = clampedEffectDuration(v, span, span.effects[ei].id);
                                       normalizeSpanEffects(l);
                                   });
    };
    m_durationBinding = new NumberBinding(m_state, m_engine, m_duration, m_scrub, std::move(spec));
    // The new direction is the opposite of this row's m_reversed. That same value is written to
    // the matching slot on every selected span, so spans that differed before all end up equal.
    connect(m_direction, &QToolButton::clicked, this, [this] {
        const bool r = !m_reversed;
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        m_editor.editSpans("Edit Effect Direction", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
            applyToSelectedSpanEffects(
                layers, ids, intro, bucket, false, SpanEffectKind::fadeIn,
                [&](Layer& l, std::size_t si, std::size_t ei) { l.spans[si].effects[ei].reversed = r; });
        });
    });
    // Removal goes by slot, not by id. Each selected span loses the effect at position bucket
    // among its intro or outro effects. A span with fewer effects in that bucket is left alone;
    // for example, bucket 1 on a span with only one outro effect removes nothing.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        m_editor.editSpans("Remove Effect", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
            applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) {
                TimeSpan& s = l.spans[si];
                const auto idx = bucketIndices(s, intro);
                if (bucket < idx.size())
                    s.effects.erase(s.effects.begin() + std::ptrdiff_t(idx[bucket]));
            });
        });
    });
}

void SpanEffectRow::refresh(const TimeSpan& span, LayerKind layerKind)
{
    // Does nothing if the effect is no longer on the span. Otherwise it stores the slot, the
    // duration and the direction that the handlers above read.
    const auto slot = effectSlot(span, m_effectID);
    if (!slot)
        return;
    m_intro = slot->first;
    m_bucket = slot->second;
    const SpanEffect* e = nullptr;
    for (const SpanEffect& x : span.effects)
        if (x.id == m_effectID)
            e = &x;
    m_value = e->duration;
    m_reversed = e->reversed;
    const TweenScene& scene = m_state.activeScene();
    const auto& sel = m_state.timelineSelection();
    // The pop-up options come from kindOptions for this slot, the layer kind and the current kind.
    // The current kind is shown only when every selected span has the same kind in this slot.
    m_options = kindOptions(m_intro, layerKind, e->kind);
    QStringList options;
    for (SpanEffectKind k : m_options)
        options << qs(label(k));
    const bool kindShared =
        selectedSpansShareEffectValue(scene, sel, m_intro, m_bucket, span.id, *e,
                                      [](const SpanEffect& a, const SpanEffect& b) { return a.kind == b.kind; });
    m_kind->setOptions(options, kindShared ? qs(label(e->kind)) : QString());
    m_durationBinding->refresh();
    // The direction toggle appears only for drawOn and eraseOff. Its icon, its checked state and
    // its tooltip all follow the reversed flag.
    const bool line = e->kind == SpanEffectKind::drawOn || e->kind == SpanEffectKind::eraseOff;
    m_direction->setVisible(line);
    if (line) {
        const QString help = e->reversed
            ? QStringLiteral(
                  "Reversed direction \u2014 animation trims from the line's end. Click to switch to default.")
            : QStringLiteral("Default direction \u2014 animation trims from the line's start. Click to reverse.");
        m_direction->setToolTip(help);
        m_direction->setAccessibleName(help);
        m_direction->setIcon(e->reversed ? themeIcon("go-previous", QStyle::SP_ArrowLeft)
                                         : themeIcon("go-next", QStyle::SP_ArrowRight));
        m_direction->setCheckable(true);
        m_direction->setChecked(e->reversed);
    }
}

// ---- blink range row ----

BlinkRangeRow::BlinkRangeRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& rangeID)
    : m_editor(editor), m_state(state), m_engine(engine), m_rangeID(rangeID)
{
    // The row lays out: "From", the start field, "→", the end field, "s", a stretch, then the
    // trash button.
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    const QString texts[3] = {QStringLiteral("From"), QStringLiteral("\u2192"), QStringLiteral("s")};
    for (int i = 0; i < 3; ++i)
        m_labels[i] = smallScrubLabel(texts[i]);
    m_start = new NumberEdit;
    m_end = new NumberEdit;
    m_start->setAccessibleName(QStringLiteral("From"));
    m_end->setAccessibleName(QStringLiteral("To"));
    for (NumberEdit* f : {m_start, m_end})
        f->setFixedWidth(56);
    m_remove = trashButton();
    box->addWidget(m_labels[0]);
    box->addWidget(m_start);
    box->addWidget(m_labels[1]);
    box->addWidget(m_end);
    box->addWidget(m_labels[2]);
    box->addStretch(1);
    box->addWidget(m_remove);

    // "From" edits the start, "s" the end, each through its field's binding; "→" drags both.
    connect(m_labels[1], &ScrubLabel::scrubbed, this,
            [this](double dx, Qt::KeyboardModifiers m) { scrub(dx, m, true, true); });
    // Ends the engine scrub that scrub() begins on each drag sample of the arrow label.
    connect(m_labels[1], &ScrubLabel::scrubEnded, this, [this] { m_engine.scrubEnd(); });
    for (bool isStart : {true, false}) {
        NumberFieldSpec spec = committedFieldSpec("Edit Cursor Blink Range", "Scrub Cursor Blink Range");
        // Each binding reads its end of the range by id from the editor's current span. It gives
        // nullopt if the span or the range is gone.
        spec.value = [this, isStart]() -> std::optional<double> {
            if (const TimeSpan* span = m_editor.span())
                for (const BlinkRange& r : span->cursorBlinkRanges)
                    if (r.id == m_rangeID)
                        return isStart ? r.start : r.end;
            return std::nullopt;
        };
        spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
        // Typed input writes in.value. A step or scrub adds to the current value found in scene s,
        // after a scrub has put the layers back to the baseline. Only the edited end reaches
        // writeBlinkRange; the other end is passed as nullopt. Example: a start of 1.00 with Shift
        // and one step up gives 1.50.
        spec.edit = [this, isStart](TweenScene& s, const NumberInput& in) {
            if (in.kind == NumberInput::Kind::scrub)
                restoreLayers(s, in.baseline);
            // The span is addressed by spanIndex(), which SpanEditor::refresh keeps matched to the
            // span id. An index past the end of the spans leaves the layer unchanged.
            const std::size_t si = m_editor.spanIndex();
            const Uuid rangeID = m_rangeID;
            mutateLayer(s.layers, m_editor.layerID(), [&](Layer& layer) {
                if (si >= layer.spans.size())
                    return;
                for (const BlinkRange& r : layer.spans[si].cursorBlinkRanges) {
                    if (r.id != rangeID)
                        continue;
                    const double current = isStart ? r.start : r.end;
                    double v = in.value;
                    if (in.kind == NumberInput::Kind::step)
                        v = current + in.direction * (in.shift ? 0.5 : 0.05);
                    else if (in.kind == NumberInput::Kind::scrub)
                        v = current + scrubDelta(0.05, in.dx, in.shift, in.alt);
                    writeBlinkRange(layer, si, rangeID, isStart ? std::optional<double>(v) : std::nullopt,
                                    isStart ? std::nullopt : std::optional<double>(v));
                    return;
                }
            });
        };
        (isStart ? m_startBinding : m_endBinding) =
            new NumberBinding(m_state, m_engine, isStart ? m_start : m_end, m_labels[isStart ? 0 : 2], std::move(spec));
    }
    // Erases the range with this id from the span at the editor's index. Nothing happens if that
    // index is past the end of the spans.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        const Uuid rangeID = m_rangeID;
        const std::size_t si = m_editor.spanIndex();
        editLayer(m_state, "Remove Cursor Blink Range", m_editor.layerID(), [&](Layer& l) {
            if (si < l.spans.size())
                std::erase_if(l.spans[si].cursorBlinkRanges, [&](const BlinkRange& r) { return r.id == rangeID; });
        });
    });
}

void BlinkRangeRow::scrub(double dx, Qt::KeyboardModifiers m, bool editStart, bool editEnd)
{
    // The delta is always applied to the values in the scrub snapshot, never to the live scene. If
    // there is no snapshot, or the range is not in it, nothing is written.
    m_engine.scrubBegin("Scrub Cursor Blink Range");
    const TweenScene* snap = m_engine.scrubSnapshot();
    if (!snap)
        return;
    const Layer* l = findLayerPtr(snap->layers, m_editor.layerID());
    const std::size_t si = m_editor.spanIndex();
    const BlinkRange* base = nullptr;
    if (l && si < l->spans.size())
        for (const BlinkRange& r : l->spans[si].cursorBlinkRanges)
            if (r.id == m_rangeID) {
                base = &r;
                break;
            }
    if (!base)
        return;
    // When both ends are edited, the range moves and keeps its length. Example: a range of 1.00 to
    // 2.00 with a delta of 0.25 becomes 1.25 to 2.25.
    const double delta = scrubDelta(0.05, dx, shift(m), alt(m));
    std::optional<double> ns, ne;
    if (editStart)
        ns = base->start + delta;
    if (editEnd)
        ne = base->end + delta;
    const Uuid layerID = m_editor.layerID(), rangeID = m_rangeID;
    // Each sample restores the snapshot layers before writing, so repeated samples do not add up
    // on top of each other.
    m_state.liveWrite([&](TweenScene& s) {
        restoreLayers(s, snap);
        mutateLayer(s.layers, layerID, [&](Layer& layer) { writeBlinkRange(layer, si, rangeID, ns, ne); });
    });
}

void BlinkRangeRow::refresh(const TimeSpan& span)
{
    // Stores the range's two values and refreshes both bindings only when the range is still on
    // the span. Otherwise the row keeps what it showed last.
    for (const BlinkRange& r : span.cursorBlinkRanges) {
        if (r.id != m_rangeID)
            continue;
        m_startValue = r.start;
        m_endValue = r.end;
        m_startBinding->refresh();
        m_endBinding->refresh();
        return;
    }
}

} // namespace knt::inspector
