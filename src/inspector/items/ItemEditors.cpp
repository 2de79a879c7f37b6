#include "inspector/items/ItemEditors.h"

#include "editor/EditorState.h"
#include "inspector/InspectorControls.h"
#include "inspector/InspectorEdits.h"
#include "inspector/InspectorEngine.h"
#include "inspector/NumberBinding.h"
#include "inspector/items/ItemEdits.h"
#include "model/Enums.h"
#include "model/LayerLookup.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace knt::inspector {

namespace {

std::function<void()>& pillSuppressor()
{
    static std::function<void()> f;
    return f;
}

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString secs(double v)
{
    return QString::asprintf("%.2fs", v);
}

QLabel* secondaryLabel(const QString& text, bool small = true)
{
    auto* l = new QLabel(text);
    l->setForegroundRole(QPalette::PlaceholderText);
    if (small) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
    }
    return l;
}

QLabel* helpText(const QString& text)
{
    auto* l = secondaryLabel(text);
    l->setWordWrap(true);
    return l;
}

QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QToolButton* trashButton()
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(themeIcon("user-trash", QStyle::SP_TrashIcon));
    b->setAccessibleName(QStringLiteral("Remove"));
    return b;
}

// A scrub label as wide as its text (the row labels are 70 wide).
ScrubLabel* smallScrubLabel(const QString& text)
{
    auto* l = new ScrubLabel(text);
    l->setForegroundRole(QPalette::PlaceholderText);
    l->setFixedWidth(l->fontMetrics().horizontalAdvance(text) + 8);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* hbox(std::initializer_list<QWidget*> widgets, int stretchIndex = -1)
{
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    int i = 0;
    for (QWidget* w : widgets) {
        if (w)
            box->addWidget(w, i == stretchIndex ? 1 : 0);
        ++i;
    }
    return row;
}

void restoreLayers(TweenScene& scene, const TweenScene* snapshot)
{
    if (snapshot && snapshot->id == scene.id)
        scene.layers = snapshot->layers;
}

bool shift(Qt::KeyboardModifiers m) { return m & Qt::ShiftModifier; }
bool alt(Qt::KeyboardModifiers m) { return m & Qt::AltModifier; }

} // namespace

void setWaitEditPillSuppressor(std::function<void()> suppress)
{
    pillSuppressor() = std::move(suppress);
}

QWidget* makeItemEditor(const InspectorTarget& t, EditorState& state, InspectorEngine& engine, QWidget* parent)
{
    const Layer* l = findLayerPtr(state.activeScene().layers, t.layerID);
    if (!l)
        return nullptr;
    switch (t.kind) {
    case InspectorTarget::Kind::keyframe:
        if (t.index < l->keyframes.size())
            return new KeyframeEditor(state, engine, t.layerID, t.index, parent);
        return nullptr;
    case InspectorTarget::Kind::span:
        if (t.index < l->spans.size())
            return new SpanEditor(state, engine, t.layerID, t.index, parent);
        return nullptr;
    case InspectorTarget::Kind::pulse:
        if (t.index < l->pulses.size())
            return new PulseEditor(state, engine, t.layerID, t.index, parent);
        return nullptr;
    case InspectorTarget::Kind::videoClip: return new VideoClipEditor(state, engine, t.layerID, parent);
    default: return nullptr;
    }
}

// ---- header ----

ItemEditorHeader::ItemEditorHeader(bool diamond, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    m_back = new QToolButton;
    m_back->setAutoRaise(true);
    m_back->setIcon(themeIcon("go-previous", QStyle::SP_ArrowBack));
    m_back->setToolTip(QStringLiteral("Back to layer properties"));
    m_back->setAccessibleName(QStringLiteral("Back to layer properties"));
    connect(m_back, &QToolButton::clicked, this, &ItemEditorHeader::back);
    QLabel* mark = nullptr;
    if (diamond) {
        mark = new QLabel(QStringLiteral("\u25C6"));
        QPalette p = mark->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
        mark->setPalette(p);
    }
    m_title = new QLabel;
    QFont f = m_title->font();
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(20);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* top = hbox({m_back, mark, m_title}, 2);
    box->addWidget(top);
    m_caption = secondaryLabel(QString());
    box->addWidget(m_caption);
    m_banner = new QLabel;
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setForegroundRole(QPalette::PlaceholderText);
    // The symbol sits in the banner's left padding, 6 points before the text (a theme icon: the
    // fonts may lack a glyph for it).
    m_banner->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(10,132,255,31); border-radius: 6px; padding: 6px 10px 6px 30px; }"));
    auto* symbol = new QLabel(m_banner);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("edit-duplicate")).pixmap(14, 14));
    symbol->setStyleSheet(QStringLiteral("QLabel { background: transparent; padding: 0; }"));
    symbol->setGeometry(10, 7, 14, 14);
    m_banner->hide();
    box->addWidget(m_banner);
}

void ItemEditorHeader::setTitle(const QString& title)
{
    m_fullTitle = title;
    m_title->setAccessibleName(title);
    elide();
}

void ItemEditorHeader::elide()
{
    const int w = std::max(20, m_title->width());
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, w));
}

void ItemEditorHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void ItemEditorHeader::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

void ItemEditorHeader::setBanner(const QString& banner)
{
    m_banner->setText(banner);
    m_banner->setVisible(!banner.isEmpty());
    m_caption->setVisible(banner.isEmpty());
}

// ---- base ----

ItemEditor::ItemEditor(EditorState& state, InspectorEngine& engine, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    auto refreshLater = [this] { refresh(); };
    connect(&state, &EditorState::documentChanged, this, refreshLater);
    connect(&state, &EditorState::timelineSelectionChanged, this, refreshLater);
    connect(&state, &EditorState::inspectedItemChanged, this, refreshLater);
}

// ---- keyframe ----

KeyframeEditor::KeyframeEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t kfIdx,
                               QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_kfIdx(kfIdx)
{
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && kfIdx < l->keyframes.size())
        m_kfID = l->keyframes[kfIdx].id;
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    m_header = new ItemEditorHeader(true);
    box->addWidget(m_header);
    connect(m_header, &ItemEditorHeader::back, this, [this] {
        OrderedSet<TimelineItemRef> kept;
        for (const TimelineItemRef& r : m_state.timelineSelection())
            if (r.kind != TimelineItemRef::Kind::keyframe && r.kind != TimelineItemRef::Kind::waitTail)
                kept.insert(r);
        m_state.setTimelineSelection(kept);
        m_state.setSelectedKeyframeID(std::nullopt);
    });

    auto* timing = new InspectorSection(QStringLiteral("Timing"));
    m_time = new NumberRow(&state, QStringLiteral("Time"), false);
    m_wait = new NumberRow(&state, QStringLiteral("Wait"), false);
    for (NumberRow* r : {m_time, m_wait}) {
        r->label()->setFixedWidth(70);
        static_cast<QHBoxLayout*>(r->layout())->addWidget(secondaryLabel(QStringLiteral("s"), false));
        timing->addRow(r);
    }
    wireRow(m_time, true);
    wireRow(m_wait, false);
    box->addWidget(timing);

    auto* easing = new InspectorSection(QStringLiteral("Easing"));
    auto* easingLabel = new QLabel(QStringLiteral("Easing"));
    easingLabel->setFixedWidth(70);
    m_easing = new InspectorPopUp;
    m_easing->setAccessibleName(QStringLiteral("Easing"));
    easing->addRow(hbox({easingLabel, m_easing}, 1));
    connect(m_easing, &InspectorPopUp::chosen, this, [this](int i) {
        const auto& items = easingPresetItems();
        if (i < 0 || i >= int(items.size()))
            return;
        const auto targets = easingTargets(m_state.activeScene(), m_state.timelineSelection(), m_layerID, m_kfIdx);
        const EasingPreset preset = items[std::size_t(i)].first;
        m_state.mutate(easingActionName(targets.size()), [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { writeEasing(s, targets, preset); });
        });
    });
    box->addWidget(easing);

    m_delete = new QPushButton(QStringLiteral("Delete Keyframe"));
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const Uuid layerID = m_layerID, kfID = m_kfID;
        m_state.mutate("Delete Keyframe", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, layerID, [&](Layer& l) {
                    std::erase_if(l.keyframes, [&](const Keyframe& k) { return k.id == kfID; });
                });
            });
        });
        m_state.setSelectedKeyframeID(std::nullopt);
    });
    box->addWidget(m_delete, 0, Qt::AlignLeft);
    refresh();
}

void KeyframeEditor::wireRow(NumberRow* row, bool isTime)
{
    NumberFieldSpec spec;
    spec.placeholder = isTime ? QStringLiteral("Time") : QStringLiteral("Wait");
    spec.editName = isTime ? "Edit Keyframe Time" : "Edit Keyframe Wait";
    spec.commitOnFinish = true;
    spec.value = [this, isTime]() -> std::optional<double> {
        const Keyframe* k = findKeyframe(m_state.activeScene().layers, m_layerID, m_kfID);
        return k ? std::optional<double>(isTime ? k->time : k->wait) : std::nullopt;
    };
    // The time stays within the scene, the wait within what is left of it after the key; steps move
    // 0.1 s (1 s with Shift), drags 0.1 s (time) or 0.01 s (wait) per point from the drag's start.
    spec.edit = [this, isTime](TweenScene& s, const NumberInput& in) {
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        const Keyframe* k = findKeyframe(s.layers, m_layerID, m_kfID);
        if (!k)
            return;
        const double current = isTime ? k->time : k->wait;
        const double max = isTime ? s.duration : std::max(0.0, s.duration - k->time);
        double v = in.value;
        if (in.kind == NumberInput::Kind::step)
            v = current + (in.shift ? 10.0 : 1.0) * 0.1 * in.direction;
        else if (in.kind == NumberInput::Kind::scrub)
            v = current + scrubDelta(isTime ? 0.1 : 0.01, in.dx, in.shift, in.alt);
        v = std::max(std::min(v, max), 0.0);
        const auto selection = m_state.timelineSelection();
        const TimelineRippleMode mode = m_state.rippleMode();
        if (isTime)
            applyKeyframeTime(s, selection, m_layerID, m_kfID, v, mode);
        else
            applyKeyframeWait(s, selection, m_layerID, m_kfID, v, mode, pillSuppressor());
    };
    (isTime ? m_timeBinding : m_waitBinding) =
        new NumberBinding(m_state, m_engine, row->field(), row->label(), std::move(spec));
}

void KeyframeEditor::refresh()
{
    const TweenScene& s = m_state.activeScene();
    const Layer* l = findLayerPtr(s.layers, m_layerID);
    const Keyframe* k = findKeyframe(s.layers, m_layerID, m_kfID);
    if (!l || !k)
        return;
    for (std::size_t i = 0; i < l->keyframes.size(); ++i)
        if (l->keyframes[i].id == m_kfID)
            m_kfIdx = i;
    m_header->setTitle(qs(displayName(k->property)) + QStringLiteral(" on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(k->time));
    // A focused field keeps its text; it shows the stored value again when it lets go.
    m_timeBinding->refresh();
    m_waitBinding->refresh();
    QStringList options;
    for (const auto& [p, label] : easingPresetItems())
        options << QString::fromStdString(label);
    const auto targets = easingTargets(s, m_state.timelineSelection(), m_layerID, m_kfIdx);
    const EasingPreset shown = shownEasingPreset(s, targets);
    QString current;
    for (const auto& [p, label] : easingPresetItems())
        if (p == shown)
            current = QString::fromStdString(label);
    m_easing->setOptions(options, current);
}

// ---- pulse ----

PulseEditor::PulseEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t pulseIdx,
                         QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_index(pulseIdx)
{
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && pulseIdx < l->pulses.size())
        m_pulseID = l->pulses[pulseIdx].id;
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    m_header = new ItemEditorHeader(false);
    box->addWidget(m_header);
    connect(m_header, &ItemEditorHeader::back, this, [this] {
        OrderedSet<TimelineItemRef> sel = m_state.timelineSelection();
        sel.erase(TimelineItemRef::pulse(m_layerID, m_pulseID));
        m_state.setTimelineSelection(sel);
    });
    auto* section = new InspectorSection(QStringLiteral("Effects"));
    const auto kinds = allCases<PulseEffect>();
    for (int i = 0; i < 3; ++i) {
        const PulseEffect kind = kinds[std::size_t(i)];
        m_toggles[i] = new QCheckBox(qs(label(kind)));
        section->addRow(m_toggles[i]);
        connect(m_toggles[i], &QCheckBox::clicked, this, [this, kind] {
            const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
            const bool on = l && m_index < l->pulses.size() && l->pulses[m_index].plays(kind);
            const std::size_t index = m_index;
            const Uuid layerID = m_layerID;
            m_state.mutate(on ? "Disable Pulse Effect" : "Enable Pulse Effect", [&](TweenDocument& doc) {
                doc.modifyScene([&](TweenScene& s) {
                    mutateLayer(s.layers, layerID, [&](Layer& layer) { togglePulseEffect(layer, index, kind); });
                });
            });
            refresh();
        });
    }
    box->addWidget(section);
    refresh();
}

void PulseEditor::refresh()
{
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    if (!l)
        return;
    for (std::size_t i = 0; i < l->pulses.size(); ++i)
        if (l->pulses[i].id == m_pulseID)
            m_index = i;
    if (m_index >= l->pulses.size())
        return;
    const Pulse& p = l->pulses[m_index];
    m_header->setTitle(QStringLiteral("Pulse on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(p.time));
    const auto kinds = allCases<PulseEffect>();
    for (int i = 0; i < 3; ++i)
        m_toggles[i]->setChecked(p.plays(kinds[std::size_t(i)]));
}

// ---- video clip ----

VideoClipEditor::VideoClipEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    m_header = new ItemEditorHeader(false);
    box->addWidget(m_header);
    connect(m_header, &ItemEditorHeader::back, this, [this] {
        OrderedSet<TimelineItemRef> sel = m_state.timelineSelection();
        sel.erase(TimelineItemRef::videoClip(m_layerID));
        m_state.setTimelineSelection(sel);
    });
    auto* section = new InspectorSection(QStringLiteral("End Behavior"));
    auto* whenLabel = new QLabel(QStringLiteral("When clip ends"));
    whenLabel->setFixedWidth(120);
    m_behavior = new InspectorPopUp;
    m_behavior->setAccessibleName(QStringLiteral("When clip ends"));
    section->addRow(hbox({whenLabel, m_behavior}, 1));
    connect(m_behavior, &InspectorPopUp::chosen, this, [this](int i) {
        if (i < 0 || i > 2)
            return;
        const Uuid id = m_layerID;
        m_state.mutate("Edit End Behavior", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) { mutateLayer(s.layers, id, [&](Layer& l) { setEndBehavior(l, i); }); });
        });
    });
    section->addRow(helpText(QStringLiteral("Drag the clip's right edge past the source's natural length to extend the tail.")));

    m_trimRow = new QWidget;
    auto* trimBox = new QVBoxLayout(m_trimRow);
    trimBox->setContentsMargins(0, 0, 0, 0);
    trimBox->setSpacing(6);
    m_trimLabel = new ScrubLabel(QStringLiteral("Trim"));
    m_trimLabel->setFixedWidth(120);
    m_trimField = new NumberEdit(&state);
    m_trimField->setFixedWidth(60);
    m_trimField->setAccessibleName(QStringLiteral("Trim"));
    trimBox->addWidget(hbox({m_trimLabel, m_trimField, secondaryLabel(QStringLiteral("s"))}));
    trimBox->itemAt(0)->widget()->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    trimBox->addWidget(helpText(QStringLiteral(
        "Source plays for this many seconds, then loop / freeze fills the rest of the clip. Adjusting trim while an "
        "end state is active moves the boundary; the clip's tail extends past it.")));
    section->addRow(m_trimRow);
    box->addWidget(section);

    NumberFieldSpec spec;
    spec.placeholder = QString();
    spec.mixedPlaceholder = QString();
    spec.editName = "Edit Trim";
    spec.commitOnFinish = true;
    spec.value = [this]() -> std::optional<double> {
        const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
        return l ? std::optional<double>(currentTrim(l->videoClip)) : std::nullopt;
    };
    spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
    // Steps of 0.05 s (0.5 s with Shift); a drag 0.05 s per point from the drag's start.
    spec.edit = [this](TweenScene& s, const NumberInput& in) {
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        mutateLayer(s.layers, m_layerID, [&](Layer& l) {
            const double current = currentTrim(l.videoClip);
            switch (in.kind) {
            case NumberInput::Kind::typed:
                setTrim(l, in.value);
                break;
            case NumberInput::Kind::step:
                setTrim(l, current + in.direction * (in.shift ? 0.5 : 0.05));
                break;
            case NumberInput::Kind::scrub:
                setTrim(l, current + scrubDelta(0.05, in.dx, in.shift, in.alt));
                break;
            }
        });
    };
    m_trimBinding = new NumberBinding(m_state, m_engine, m_trimField, m_trimLabel, std::move(spec));
    refresh();
}

void VideoClipEditor::refresh()
{
    const Layer* l = findLayerPtr(m_state.activeScene().layers, m_layerID);
    if (!l)
        return;
    const VideoClip& c = l->videoClip;
    m_header->setTitle(QStringLiteral("Video clip on ") + QString::fromStdString(l->name));
    m_header->setCaption(secs(c.sceneStart) + QStringLiteral(" \u2192 ") + secs(c.sceneEnd));
    QStringList options;
    for (auto b : allCases<VideoEndBehavior>())
        options << qs(label(b));
    m_behavior->setOptions(options, qs(label(c.endBehavior)));
    m_trimRow->setVisible(c.endBehavior != VideoEndBehavior::end);
    m_trimBinding->refresh();
}

// ---- span editor ----

SpanEditor::SpanEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t spanIdx,
                       QWidget* parent)
    : ItemEditor(state, engine, parent), m_layerID(layerID), m_spanIdx(spanIdx)
{
    if (const Layer* l = findLayerPtr(state.activeScene().layers, layerID); l && spanIdx < l->spans.size()) {
        m_spanID = l->spans[spanIdx].id;
        m_kind = l->kind;
    }
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    m_header = new ItemEditorHeader(false);
    box->addWidget(m_header);
    connect(m_header, &ItemEditorHeader::back, this, [this] {
        OrderedSet<TimelineItemRef> kept;
        for (const TimelineItemRef& r : m_state.timelineSelection())
            if (r.kind != TimelineItemRef::Kind::span)
                kept.insert(r);
        m_state.setTimelineSelection(kept);
        m_state.setSelectedSpanID(std::nullopt);
    });

    if (m_kind == LayerKind::zoom) {
        for (bool start : {true, false}) {
            auto* section = new InspectorSection(start ? QStringLiteral("Start") : QStringLiteral("End"));
            auto* label = new QLabel(QStringLiteral("Effect"));
            label->setFixedWidth(70);
            auto* popUp = new InspectorPopUp;
            popUp->setAccessibleName(QStringLiteral("Effect"));
            (start ? m_zoomStart : m_zoomEnd) = popUp;
            section->addRow(hbox({label, popUp}, 1));
            connect(popUp, &InspectorPopUp::chosen, this, [this, start](int i) {
                if (i < 0 || i > 2)
                    return;
                const ZoomTransition t = allCases<ZoomTransition>()[std::size_t(i)];
                editSpans("Edit Zoom Transition", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                    applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) {
                        (start ? l.spans[si].zoomStart : l.spans[si].zoomEnd) = t;
                    });
                });
            });
            box->addWidget(section);
        }
    } else {
        for (int list = 0; list < 2; ++list) {
            const bool intro = list == 0;
            auto* section = new InspectorSection(intro ? QStringLiteral("Start") : QStringLiteral("End"));
            m_empty[list] = secondaryLabel(intro ? QStringLiteral("No intro effects.") : QStringLiteral("No outro effects."));
            section->addRow(m_empty[list]);
            auto* rows = new QWidget;
            m_lists[list] = new QVBoxLayout(rows);
            m_lists[list]->setContentsMargins(0, 0, 0, 0);
            m_lists[list]->setSpacing(6);
            section->addRow(rows);
            section->addRow(hbox({makeAddButton(intro)}));
            static_cast<QHBoxLayout*>(section->rows()->itemAt(2)->widget()->layout())->addStretch(1);
            box->addWidget(section);
        }
        if (m_kind == LayerKind::text) {
            auto* section = new InspectorSection(QStringLiteral("Cursor"));
            m_empty[2] = secondaryLabel(QStringLiteral("No blink ranges."));
            section->addRow(m_empty[2]);
            auto* rows = new QWidget;
            m_lists[2] = new QVBoxLayout(rows);
            m_lists[2]->setContentsMargins(0, 0, 0, 0);
            m_lists[2]->setSpacing(6);
            section->addRow(rows);
            m_addBlink = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add Blink Range"));
            m_addBlink->setFlat(true);
            connect(m_addBlink, &QPushButton::clicked, this, [this] {
                editSpans("Add Cursor Blink Range", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                    applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) { addBlinkRanges(l.spans[si]); });
                });
            });
            section->addRow(hbox({m_addBlink}));
            static_cast<QHBoxLayout*>(section->rows()->itemAt(2)->widget()->layout())->addStretch(1);
            box->addWidget(section);
        }
    }
    refresh();
}

QToolButton* SpanEditor::makeAddButton(bool intro)
{
    auto* b = new QToolButton;
    b->setText(intro ? QStringLiteral("Add Intro Effect") : QStringLiteral("Add Outro Effect"));
    b->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(new QMenu(b));
    rebuildAddMenu(b, intro);
    (intro ? m_addIntro : m_addOutro) = b;
    return b;
}

void SpanEditor::rebuildAddMenu(QToolButton* button, bool intro)
{
    QMenu* menu = button->menu();
    menu->clear();
    auto add = [this](QMenu* m, SpanEffectKind k) {
        QAction* a = m->addAction(qs(label(k)));
        connect(a, &QAction::triggered, this, [this, k] {
            editSpans("Add Span Effect", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
                applyToSelectedSpans(layers, ids, [&](Layer& l, std::size_t si) { addSpanEffect(l, si, k); });
            });
        });
    };
    for (const EffectMenuEntry& e : effectMenu(intro, m_kind)) {
        if (e.kind) {
            add(menu, *e.kind);
            continue;
        }
        QMenu* sub = menu->addMenu(QString::fromStdString(e.submenu));
        for (SpanEffectKind k : e.group)
            add(sub, k);
    }
}

const Layer* SpanEditor::layer() const
{
    return findLayerPtr(m_state.activeScene().layers, m_layerID);
}

const TimeSpan* SpanEditor::span() const
{
    const Layer* l = layer();
    if (!l)
        return nullptr;
    for (const TimeSpan& s : l->spans)
        if (s.id == m_spanID)
            return &s;
    return nullptr;
}

void SpanEditor::editSpans(const std::string& name,
                           const std::function<void(std::vector<Layer>&, const std::set<Uuid>&)>& edit)
{
    const std::set<Uuid> ids = selectedSpanIDs(m_spanID, m_state.timelineSelection());
    m_state.mutate(name, [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { edit(s.layers, ids); }); });
}

void SpanEditor::scrubSpans(const std::string& name,
                            const std::function<void(std::vector<Layer>&, const std::set<Uuid>&)>& edit)
{
    m_engine.scrubBegin(name);
    const std::set<Uuid> ids = selectedSpanIDs(m_spanID, m_state.timelineSelection());
    const TweenScene* snap = m_engine.scrubSnapshot();
    m_state.liveWriteScene([&](TweenScene& s) {
        restoreLayers(s, snap);
        edit(s.layers, ids);
    });
}

SpanEffectRow* SpanEditor::effectRow(const Uuid& id) const
{
    for (const auto& rows : m_effectRows)
        if (auto it = rows.find(id); it != rows.end())
            return it->second;
    return nullptr;
}

BlinkRangeRow* SpanEditor::blinkRow(const Uuid& id) const
{
    auto it = m_blinkRows.find(id);
    return it == m_blinkRows.end() ? nullptr : it->second;
}

namespace {

// Keeps one row per id in `layout`, in the given order: new ids get rows, gone ids lose theirs,
// the others keep their widgets.
template <typename Row, typename Make>
void syncRows(QVBoxLayout* layout, std::map<Uuid, Row*>& rows, const std::vector<Uuid>& ids, Make make)
{
    for (auto it = rows.begin(); it != rows.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
            layout->removeWidget(it->second);
            it->second->hide();
            it->second->deleteLater();
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    bool ordered = layout->count() == int(ids.size());
    for (std::size_t i = 0; ordered && i < ids.size(); ++i)
        ordered = rows.count(ids[i]) && layout->itemAt(int(i))->widget() == rows[ids[i]];
    if (ordered)
        return;
    for (const Uuid& id : ids)
        if (!rows.count(id))
            rows[id] = make(id);
    for (const Uuid& id : ids)
        layout->removeWidget(rows[id]);
    for (const Uuid& id : ids) {
        layout->addWidget(rows[id]);
        rows[id]->show();
    }
}

} // namespace

void SpanEditor::refresh()
{
    const Layer* l = layer();
    const TimeSpan* s = span();
    if (!l || !s)
        return;
    for (std::size_t i = 0; i < l->spans.size(); ++i)
        if (l->spans[i].id == m_spanID)
            m_spanIdx = i;
    int count = 0;
    for (const TimelineItemRef& r : m_state.timelineSelection())
        if (r.kind == TimelineItemRef::Kind::span)
            ++count;
    count = std::max(count, 1);
    if (count < 2) {
        m_header->setTitle(QStringLiteral("Span on ") + QString::fromStdString(l->name));
        m_header->setCaption(secs(s->start) + QStringLiteral(" \u2013 ") + secs(s->end));
        m_header->setBanner(QString());
    } else {
        m_header->setTitle(QString::number(count) + QStringLiteral(" Spans"));
        m_header->setBanner(QString::number(count) + QStringLiteral(" spans selected \u00B7 edits apply to all"));
    }
    const TweenScene& scene = m_state.activeScene();
    if (m_kind == LayerKind::zoom) {
        QStringList options;
        for (auto z : allCases<ZoomTransition>())
            options << qs(label(z));
        for (bool start : {true, false}) {
            const bool shared = spansShareValue(scene, m_state.timelineSelection(), m_layerID, m_spanID,
                                                [start](const TimeSpan& a, const TimeSpan& b) {
                                                    return start ? a.zoomStart == b.zoomStart : a.zoomEnd == b.zoomEnd;
                                                });
            (start ? m_zoomStart : m_zoomEnd)
                ->setOptions(options, shared ? qs(label(start ? s->zoomStart : s->zoomEnd)) : QString());
        }
        return;
    }
    for (int list = 0; list < 2; ++list) {
        std::vector<Uuid> ids;
        for (const SpanEffect& e : s->effects)
            if (isIntro(e.kind) == (list == 0))
                ids.push_back(e.id);
        syncRows(m_lists[list], m_effectRows[list], ids,
                 [this](const Uuid& id) { return new SpanEffectRow(*this, m_state, m_engine, id); });
        for (auto& [id, row] : m_effectRows[list])
            row->refresh(*s, m_kind);
        m_empty[list]->setVisible(ids.empty());
    }
    if (m_lists[2]) {
        std::vector<Uuid> ids;
        for (const BlinkRange& r : s->cursorBlinkRanges)
            ids.push_back(r.id);
        syncRows(m_lists[2], m_blinkRows, ids,
                 [this](const Uuid& id) { return new BlinkRangeRow(*this, m_state, m_engine, id); });
        for (auto& [id, row] : m_blinkRows)
            row->refresh(*s);
        m_empty[2]->setVisible(ids.empty());
    }
}

// ---- effect row ----

SpanEffectRow::SpanEffectRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& effectID)
    : m_editor(editor), m_state(state), m_engine(engine), m_effectID(effectID)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    m_kind = new InspectorPopUp;
    m_kind->setAccessibleName(QStringLiteral("Effect"));
    m_duration = new NumberEdit(&state);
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
        const SpanEffectKind k = m_options[std::size_t(i)];
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        m_editor.editSpans("Edit Effect", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
            applyToSelectedSpanEffects(layers, ids, intro, bucket, true, k, [&](Layer& l, std::size_t si, std::size_t ei) {
                l.spans[si].effects[ei].kind = k;
                normalizeSpanEffects(l);
            });
        });
    });
    NumberFieldSpec spec;
    spec.placeholder = QString();
    spec.mixedPlaceholder = QString();
    spec.editName = "Edit Effect Duration";
    spec.scrubName = "Scrub Effect Duration";
    spec.commitOnFinish = true;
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
    spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
    // The row's slot on every selected span: steps of 0.05 s (0.5 s with Shift), a drag 0.05 s per
    // point from the row's duration at the drag's start.
    spec.edit = [this](TweenScene& s, const NumberInput& in) {
        if (in.kind == NumberInput::Kind::scrub)
            restoreLayers(s, in.baseline);
        double v = in.value;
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
        const std::set<Uuid> ids = selectedSpanIDs(m_editor.spanID(), m_state.timelineSelection());
        applyToSelectedSpanEffects(s.layers, ids, intro, bucket, false, SpanEffectKind::fadeIn,
                                   [&](Layer& l, std::size_t si, std::size_t ei) {
                                       TimeSpan& span = l.spans[si];
                                       span.effects[ei].duration = clampedEffectDuration(v, span, span.effects[ei].id);
                                       normalizeSpanEffects(l);
                                   });
    };
    m_durationBinding = new NumberBinding(m_state, m_engine, m_duration, m_scrub, std::move(spec));
    connect(m_direction, &QToolButton::clicked, this, [this] {
        const bool r = !m_reversed;
        const bool intro = m_intro;
        const std::size_t bucket = m_bucket;
        m_editor.editSpans("Edit Effect Direction", [&](std::vector<Layer>& layers, const std::set<Uuid>& ids) {
            applyToSelectedSpanEffects(layers, ids, intro, bucket, false, SpanEffectKind::fadeIn,
                                       [&](Layer& l, std::size_t si, std::size_t ei) { l.spans[si].effects[ei].reversed = r; });
        });
    });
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
    m_options = kindOptions(m_intro, layerKind, e->kind);
    QStringList options;
    for (SpanEffectKind k : m_options)
        options << qs(label(k));
    const bool kindShared = selectedSpansShareEffectValue(scene, sel, m_intro, m_bucket, span.id, *e,
                                                          [](const SpanEffect& a, const SpanEffect& b) { return a.kind == b.kind; });
    m_kind->setOptions(options, kindShared ? qs(label(e->kind)) : QString());
    m_durationBinding->refresh();
    const bool line = e->kind == SpanEffectKind::drawOn || e->kind == SpanEffectKind::eraseOff;
    m_direction->setVisible(line);
    if (line) {
        const QString help = e->reversed
                                 ? QStringLiteral("Reversed direction \u2014 animation trims from the line's end. Click to switch to default.")
                                 : QStringLiteral("Default direction \u2014 animation trims from the line's start. Click to reverse.");
        m_direction->setToolTip(help);
        m_direction->setAccessibleName(help);
        m_direction->setIcon(e->reversed ? themeIcon("go-previous", QStyle::SP_ArrowLeft) : themeIcon("go-next", QStyle::SP_ArrowRight));
        m_direction->setCheckable(true);
        m_direction->setChecked(e->reversed);
    }
}

// ---- blink range row ----

BlinkRangeRow::BlinkRangeRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& rangeID)
    : m_editor(editor), m_state(state), m_engine(engine), m_rangeID(rangeID)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    const QString texts[3] = {QStringLiteral("From"), QStringLiteral("\u2192"), QStringLiteral("s")};
    for (int i = 0; i < 3; ++i)
        m_labels[i] = smallScrubLabel(texts[i]);
    m_start = new NumberEdit(&state);
    m_end = new NumberEdit(&state);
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
    connect(m_labels[1], &ScrubLabel::scrubEnded, this, [this] { m_engine.scrubEnd(); });
    for (bool isStart : {true, false}) {
        NumberFieldSpec spec;
        spec.placeholder = QString();
        spec.mixedPlaceholder = QString();
        spec.editName = "Edit Cursor Blink Range";
        spec.scrubName = "Scrub Cursor Blink Range";
        spec.commitOnFinish = true;
        spec.value = [this, isStart]() -> std::optional<double> {
            if (const TimeSpan* span = m_editor.span())
                for (const BlinkRange& r : span->cursorBlinkRanges)
                    if (r.id == m_rangeID)
                        return isStart ? r.start : r.end;
            return std::nullopt;
        };
        spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 2); };
        spec.edit = [this, isStart](TweenScene& s, const NumberInput& in) {
            if (in.kind == NumberInput::Kind::scrub)
                restoreLayers(s, in.baseline);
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
    connect(m_remove, &QToolButton::clicked, this, [this] {
        const Uuid layerID = m_editor.layerID(), rangeID = m_rangeID;
        const std::size_t si = m_editor.spanIndex();
        m_state.mutate("Remove Cursor Blink Range", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, layerID, [&](Layer& l) {
                    if (si < l.spans.size())
                        std::erase_if(l.spans[si].cursorBlinkRanges, [&](const BlinkRange& r) { return r.id == rangeID; });
                });
            });
        });
    });
}

void BlinkRangeRow::scrub(double dx, Qt::KeyboardModifiers m, bool editStart, bool editEnd)
{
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
    const double delta = scrubDelta(0.05, dx, shift(m), alt(m));
    std::optional<double> ns, ne;
    if (editStart)
        ns = base->start + delta;
    if (editEnd)
        ne = base->end + delta;
    const Uuid layerID = m_editor.layerID(), rangeID = m_rangeID;
    m_state.liveWriteScene([&](TweenScene& s) {
        restoreLayers(s, snap);
        mutateLayer(s.layers, layerID, [&](Layer& layer) { writeBlinkRange(layer, si, rangeID, ns, ne); });
    });
}

void BlinkRangeRow::refresh(const TimeSpan& span)
{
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
