#include "inspector/InspectorPanel.h"

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/SceneEditor.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"
#include "widgets/SymbolIcons.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <string_view>

namespace knt::inspector {

namespace {

// A note on the accent colour at `alpha` in a rounded rectangle of `radius`: a symbol in the
// secondary colour beside a column of texts, then free space to the full width.
class TintedNote : public QWidget {
public:
    TintedNote(std::string_view symbol, double symbolScale, double alpha, int radius, QMargins margins, int spacing)
        : m_symbol(symbol), m_symbolScale(symbolScale), m_alpha(alpha), m_radius(radius)
    {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(margins);
        h->setSpacing(spacing);
        m_icon = new QLabel;
        h->addWidget(m_icon, 0, Qt::AlignVCenter);
        m_column = new QVBoxLayout;
        m_column->setSpacing(2);
        h->addLayout(m_column, 1);
        showSymbol();
    }
    // A text of the column: the font scaled from the panel's, secondary when asked, wrapping when
    // it does not fit.
    QLabel* addText(double scale, QFont::Weight weight, bool secondary)
    {
        auto* l = new QLabel;
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * scale);
        f.setWeight(weight);
        l->setFont(f);
        if (secondary)
            l->setForegroundRole(QPalette::PlaceholderText);
        m_column->addWidget(l);
        return l;
    }

    // Keeps the height the wrapped texts need at the note's width (the panel's column gives its
    // rows their size hints, which do not wrap).
    void fitHeight()
    {
        const int needed = layout()->heightForWidth(width());
        if (needed > 0 && minimumHeight() != needed)
            setMinimumHeight(needed);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitHeight();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(float(m_alpha));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(shape, tint);
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            showSymbol();
    }

private:
    void showSymbol()
    {
        const int size = int(std::lround(QFontInfo(font()).pixelSize() * m_symbolScale));
        m_icon->setPixmap(
            symbolPixmap(m_symbol, size, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    }

    std::string_view m_symbol;
    double m_symbolScale;
    double m_alpha;
    int m_radius;
    QLabel* m_icon = nullptr;
    QVBoxLayout* m_column = nullptr;
};

QString itemLine(const TweenScene& scene, const InspectorTarget& t)
{
    const Layer* l = findLayerPtr(scene.layers, t.layerID);
    const QString name = l ? QString::fromStdString(l->name) : QString();
    switch (t.kind) {
    case InspectorTarget::Kind::keyframe:
        return QStringLiteral("Keyframe on ") + name;
    case InspectorTarget::Kind::span:
        return QStringLiteral("Span on ") + name;
    case InspectorTarget::Kind::videoClip:
        return QStringLiteral("Video clip on ") + name;
    case InspectorTarget::Kind::pulse:
        return QStringLiteral("Pulse on ") + name;
    default:
        return {};
    }
}

} // namespace

InspectorPanel::InspectorPanel(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(new InspectorEngine(state, this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows past the room the panel has scroll, and the bar says so.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_box = new QVBoxLayout(m_content);
    m_box->setContentsMargins(16, 8, 16, 16);
    m_box->setSpacing(14);
    // The mixed-selection notice: a title-sized symbol, the title and the explanation.
    auto* notice = new TintedNote("questionmark.square.dashed", 1.25, 0.1, 8, QMargins(12, 10, 12, 10), 8);
    m_noticeTitle = notice->addText(0.92, QFont::DemiBold, false);
    m_noticeTitle->setText(QStringLiteral("Multiple Item Types Selected"));
    m_noticeText = notice->addText(0.85, QFont::Normal, true);
    m_notice = notice;
    // The multi-layer note: symbol and text both in the caption style.
    auto* note = new TintedNote("square.on.square", 0.85, 0.12, 6, QMargins(10, 6, 10, 6), 6);
    m_note = note->addText(0.85, QFont::Normal, true);
    m_noteBox = note;
    m_scene = new SceneEditor(state, *m_engine);
    m_layer = new LayerEditor(state, *m_engine);
    m_box->addWidget(m_notice);
    m_box->addWidget(m_noteBox);
    m_box->addWidget(m_scene);
    m_box->addWidget(m_layer);
    m_box->addStretch(1);
    m_notice->hide();
    m_noteBox->hide();
    m_layer->hide();
    m_scroll->setWidget(m_content);

    auto schedule = [this] { scheduleRefresh(); };
    // A selection or scene change ends an open scrub or colour batch at once: its step holds the
    // scene it was made in.
    auto flushAndSchedule = [this] {
        m_engine->flush();
        scheduleRefresh();
    };
    connect(&state, &EditorState::documentChanged, this, schedule);
    connect(&state, &EditorState::selectionChanged, this, flushAndSchedule);
    connect(&state, &EditorState::timelineSelectionChanged, this, schedule);
    connect(&state, &EditorState::inspectedItemChanged, this, schedule);
    connect(&state, &EditorState::activeSceneChanged, this, flushAndSchedule);
    connect(&state, &EditorState::playheadChanged, this, schedule);
    connect(&Preferences::shared(), &Preferences::changed, this, schedule);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_content->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 0, 12);
    });
    qApp->installEventFilter(this);
    refreshNow();
}

InspectorPanel::~InspectorPanel()
{
    qApp->removeEventFilter(this);
}

bool InspectorPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && m_content->isAncestorOf(widget))
            keepTabOnFields(widget);
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    if (!m_engine->scrubOpen() && !m_engine->batchOpen())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;
    if (type == QEvent::MouseButtonPress) {
        m_engine->flush();
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    if (pressed.matches(QKeySequence::Undo) == QKeySequence::ExactMatch ||
        pressed.matches(QKeySequence::Redo) == QKeySequence::ExactMatch ||
        pressed == QKeySequence(QStringLiteral("Ctrl+Shift+Z")))
        m_engine->flush();
    return false;
}

void InspectorPanel::keepTabOnFields(QWidget* widget)
{
    // Tab walks the panel's fields only, as text fields do where full keyboard access is off: a
    // keyframe diamond, a lock or a menu button would take the keys with nothing to show for it,
    // and an arrow pressed there would move the layer on the canvas instead of stepping a field.
    const bool field = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        (qobject_cast<QComboBox*>(widget) && static_cast<QComboBox*>(widget)->isEditable());
    if (!field && (widget->focusPolicy() & Qt::TabFocus))
        widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~Qt::TabFocus));
}

void InspectorPanel::scheduleRefresh()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            refreshNow();
    });
}

void InspectorPanel::refreshNow()
{
    m_pending = false;
    const TweenScene& scene = m_state.activeScene();
    const InspectorTarget t =
        resolveInspectorTarget(scene, m_state.selectedLayerIDs(), m_state.timelineSelection(),
                               m_state.selectedKeyframeID(), m_state.selectedSpanID(), &m_primaryPath);
    if (!m_haveTarget || !(t == m_target)) {
        showTarget(t);
    } else if (t.kind == InspectorTarget::Kind::scene) {
        m_scene->refresh();
    } else if (t.kind == InspectorTarget::Kind::layer) {
        m_layer->refresh();
    }
    if (t.kind == InspectorTarget::Kind::layer) {
        const std::size_t n = m_state.selectedLayerIDs().size();
        m_noteBox->setVisible(n >= 2);
        if (n >= 2) {
            m_note->setText(QString::fromStdString(inspector::multiLayerNote(n)));
            static_cast<TintedNote*>(m_noteBox)->fitHeight();
        }
    }
    const int h = sizeHint().height();
    if (h != m_lastHeight) {
        m_lastHeight = h;
        updateGeometry();
        Q_EMIT preferredHeightChanged();
    }
}

void InspectorPanel::showTarget(const InspectorTarget& t)
{
    // Leaving the old target: open gestures become their steps, and a focused field of the panel
    // lets go (its gate confirms) before its editor goes.
    m_engine->flush();
    if (QWidget* focus = QApplication::focusWidget(); focus && m_content->isAncestorOf(focus))
        focus->clearFocus();
    m_haveTarget = true;
    m_target = t;
    delete m_item;
    m_item = nullptr;
    m_notice->setVisible(t.kind == InspectorTarget::Kind::mixed);
    m_noteBox->setVisible(false);
    m_scene->setVisible(t.kind == InspectorTarget::Kind::scene);
    m_layer->setVisible(t.kind == InspectorTarget::Kind::layer);
    switch (t.kind) {
    case InspectorTarget::Kind::mixed:
        m_noticeText->setText(QString::fromStdString(mixedSelectionMessage(t.mixedKindCount)));
        static_cast<TintedNote*>(m_notice)->fitHeight();
        break;
    case InspectorTarget::Kind::scene:
        m_scene->refresh();
        break;
    case InspectorTarget::Kind::layer:
        m_layer->setLayer(t.layerID);
        break;
    default:
        m_item = m_itemFactory ? m_itemFactory(t, m_content) : nullptr;
        if (!m_item)
            m_item = new QLabel(itemLine(m_state.activeScene(), t));
        m_box->insertWidget(m_box->count() - 1, m_item);
        m_item->show();
        break;
    }
}

QSize InspectorPanel::sizeHint() const
{
    const QSize content = m_content->sizeHint();
    return {280, content.height()};
}

} // namespace knt::inspector
