/*
 * Builds the timeline settings popup: sections of radio-style option rows and checkboxes, each
 * bound to a preference key. Clicking an option writes its raw value; toggling a box writes a
 * bool. Every preference change then calls sync, which updates which option is chosen and each
 * box's check state. sync rebuilds the whole popup when the scene count crosses two, because the
 * playback options differ between one scene and several.
 */
#include "timeline/TimelineSettingsPopover.h"

#include "core/Preferences.h"
#include "model/TimelineModes.h"
#include "timeline/TimelinePaint.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace knt {

TimelineOptionRow::TimelineOptionRow(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    // The label also serves as the accessible name.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
}

void TimelineOptionRow::setChosen(bool chosen)
{
    // An unchanged state needs no repaint.
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize TimelineOptionRow::sizeHint() const
{
    // 26 points cover the 14-point circle plus the text offset of 22 with some margin. The height
    // is at least 18 points.
    return QSize(fontMetrics().horizontalAdvance(text()) + 26, std::max(18, fontMetrics().height() + 2));
}

void TimelineOptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    // A 14-point circle 1 point from the left, centred vertically.
    const QRectF circle(1, height() / 2.0 - 7, 14, 14);
    if (m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Highlight));
        p.drawEllipse(circle);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = circle.center();
        // A three-point check mark placed around the circle's centre.
        const QPointF check[3] = {c + QPointF(-3.2, 0.2), c + QPointF(-0.8, 2.6), c + QPointF(3.4, -2.4)};
        p.drawPolyline(check, 3);
    } else {
        p.setPen(QPen(pal.color(QPalette::PlaceholderText), 1.2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by half its 1.2-point pen, so the stroke stays inside the 14-point
        // box.
        p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
    }
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

TimelineSettingsPopover::TimelineSettingsPopover(Preferences& prefs, std::function<int()> sceneCount, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_prefs(prefs), m_sceneCount(std::move(sceneCount))
{
    setFrameShape(QFrame::StyledPanel);
    // The width is fixed at 240, so adjustSize only changes the height.
    setFixedWidth(240);
    build();
    // Any preference change triggers a full sync; the changed key is ignored.
    connect(&m_prefs, &Preferences::changed, this, [this](const QString&) { sync(); });
}

static QString text(std::string_view s)
{
    // The string_view's explicit length is passed, so no terminating null is needed.
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

void TimelineSettingsPopover::build()
{
    // build can run again from sync. The old layout and every child widget are deleted, and the
    // lists that point at them are cleared.
    delete layout();
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType())
            delete child;
    m_options.clear();
    m_toggles.clear();
    m_headers.clear();
    // With no scene counter, the popup is built as for a single scene.
    const int scenes = m_sceneCount ? m_sceneCount() : 1;
    // Recorded so sync can tell when the scene count crosses two.
    m_builtForScenes = scenes;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto header = [&](const QString& title) {
        auto* l = new QLabel(title.toUpper(), this);
        QFont f = l->font();
        f.setPointSizeF(9);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        l->setFont(f);
        l->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(l);
        m_headers.push_back(l);
    };
    auto divider = [&] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
    };
    auto option = [&](const char* key, const QString& raw, const QString& label) {
        auto* row = new TimelineOptionRow(label, this);
        column->addWidget(row);
        const QString k = QString::fromLatin1(key);
        // A click writes the option's raw value. The chosen mark then follows through the changed
        // signal and sync.
        connect(row, &QAbstractButton::clicked, this, [this, k, raw] { m_prefs.setValue(k, raw); });
        m_options.push_back({k, raw, row});
    };
    auto toggle = [&](const char* key, const QString& label) {
        auto* box = new QCheckBox(label, this);
        column->addWidget(box);
        const QString k = QString::fromLatin1(key);
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            // Only a value that differs from the stored one is written.
            if (m_prefs.boolValue(k) != on)
                m_prefs.setValue(k, on);
        });
        m_toggles.emplace_back(k, box);
    };

    header(tr("Snapping Increments"));
    for (const auto& e : EnumTraits<PlayheadSnapMode>::entries)
        option(timelinekeys::playheadSnap, text(e.raw), text(e.label));
    divider();
    header(tr("Also Snap To"));
    toggle(timelinekeys::snapToSpans, tr("Visibility and Video Spans"));
    toggle(timelinekeys::snapToKeyframes, tr("Keyframes"));
    toggle(timelinekeys::snapToPulses, tr("Pulses"));
    divider();
    header(tr("Ripple"));
    for (const auto& e : EnumTraits<RippleScope>::entries)
        option(timelinekeys::rippleScope, text(e.raw), text(e.label));
    divider();
    header(tr("Playback"));
    for (const auto& e : EnumTraits<PlayMode>::entries) {
        // The all-scenes mode is hidden with fewer than two scenes, and each label is chosen by
        // the scene count.
        if (scenes < 2 && e.value == PlayMode::allScenes)
            continue;
        option(timelinekeys::playMode, text(e.raw),
               text(scenes < 2 ? singleSceneLabel(e.value) : multiSceneLabel(e.value)));
    }
    // Sets the initial chosen and checked states from the preferences.
    sync();
}

void TimelineSettingsPopover::sync()
{
    // A rebuild happens only when the count crosses two: 3 to 5 scenes keeps the popup, 1 to 2
    // rebuilds it. build syncs by itself, so sync returns.
    if (m_sceneCount && (m_sceneCount() >= 2) != (m_builtForScenes >= 2)) {
        build();
        return;
    }
    for (const Option& o : m_options)
        o.row->setChosen(m_prefs.stringValue(o.key) == o.raw);
    for (const auto& [key, box] : m_toggles) {
        // Blocking signals keeps setChecked from firing toggled and writing the value back.
        const QSignalBlocker block(box);
        box->setChecked(m_prefs.boolValue(key));
    }
}

void TimelineSettingsPopover::popUpAbove(QWidget* anchor)
{
    // Synced before sizing, so the size fits the current set of rows.
    sync();
    adjustSize();
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    // Centred horizontally on the anchor, with its bottom 4 points above the anchor's top.
    QPoint at(top.x() - width() / 2, top.y() - height() - 4);
    if (const QScreen* screen = anchor->screen()) {
        const QRect avail = screen->availableGeometry();
        // Kept on the available screen width. The max keeps the range valid when the popup is
        // wider than the screen.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
        // With no room above, the popup opens 4 points below the anchor instead.
        if (at.y() < avail.top())
            at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y() + 4);
    }
    move(at);
    show();
}

QStringList TimelineSettingsPopover::headers() const
{
    QStringList out;
    for (QLabel* l : m_headers)
        out << l->text();
    return out;
}

TimelineOptionRow* TimelineSettingsPopover::option(const QString& label) const
{
    // Looked up by displayed text; the first match wins, and nullptr means no option has that
    // label.
    for (const Option& o : m_options)
        if (o.row->text() == label)
            return o.row;
    return nullptr;
}

QCheckBox* TimelineSettingsPopover::toggle(const QString& label) const
{
    // Also matched by displayed text; nullptr when no box has that label.
    for (const auto& [key, box] : m_toggles)
        if (box->text() == label)
            return box;
    return nullptr;
}

} // namespace knt
