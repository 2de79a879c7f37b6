/*
 * Implements the helpers shared by the item editors, the factory that picks an editor for an
 * inspector target, the editor header and the base editor. makeItemEditor looks the target's layer
 * up in the active scene and checks the item index against that layer's keyframes, spans or pulses
 * before building an editor; a video clip needs only the layer. The header keeps the full title
 * apart from its label and re-elides it whenever it is set or resized. The base editor calls
 * refresh() on the editor state's document, timeline-selection and inspected-item signals, and
 * makeColumn installs its layout together with a header whose back signal runs a given callback.
 */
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

namespace itemparts {

// The function lives in a function-local static and is returned by reference, so
// setWaitEditPillSuppressor assigns it and wait edits read it; it stays empty until assigned.
std::function<void()>& pillSuppressor()
{
    static std::function<void()> f;
    return f;
}

QString qs(std::string_view s)
{
    // Converts by pointer and length rather than a terminator, so a view into a larger string
    // converts only its own characters.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString secs(double v)
{
    // Two decimals and a trailing "s": 1.5 gives "1.50s".
    return QString::asprintf("%.2fs", v);
}

QLabel* secondaryLabel(const QString& text, bool small)
{
    auto* l = new QLabel(text);
    l->setForegroundRole(QPalette::PlaceholderText);
    if (small) {
        QFont f = l->font();
        // The small variant shrinks the font to 85%, so a 13-point font becomes 11.05 points.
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
    // The style's standard icon is used only when the theme has no icon of that name.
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

ScrubLabel* smallScrubLabel(const QString& text)
{
    auto* l = new ScrubLabel(text);
    l->setForegroundRole(QPalette::PlaceholderText);
    // The width is the text's advance plus 8 pixels, so the label hugs its text instead of taking
    // a full row label's width.
    l->setFixedWidth(l->fontMetrics().horizontalAdvance(text) + 8);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* hbox(std::initializer_list<QWidget*> widgets, int stretchIndex)
{
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    int i = 0;
    for (QWidget* w : widgets) {
        // A null entry is skipped but still counts toward the index, so stretchIndex is the
        // position in the list as written: the header's {back, mark, title} with index 2 stretches
        // the title even when mark is null.
        if (w)
            box->addWidget(w, i == stretchIndex ? 1 : 0);
        ++i;
    }
    return row;
}

void restoreLayers(TweenScene& scene, const TweenScene* snapshot)
{
    // The layers are copied back only from a snapshot of the same scene; a null snapshot or
    // another scene's snapshot leaves the scene unchanged.
    if (snapshot && snapshot->id == scene.id)
        scene.layers = snapshot->layers;
}

void editLayer(EditorState& state, const std::string& name, const Uuid& layerID,
               const std::function<void(Layer&)>& change)
{
    // The whole change runs inside one named mutation; the lambdas capture by reference and are
    // used only during this call.
    state.mutate(name, [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) { mutateLayer(s.layers, layerID, change); });
    });
}

NumberFieldSpec committedFieldSpec(const std::string& editName, const std::string& scrubName)
{
    NumberFieldSpec spec;
    // Both placeholders are emptied, so the field shows no placeholder text for an empty or mixed
    // value.
    spec.placeholder = QString();
    spec.mixedPlaceholder = QString();
    spec.editName = editName;
    spec.scrubName = scrubName;
    spec.commitOnFinish = true;
    return spec;
}

} // namespace itemparts

using namespace itemparts;

void setWaitEditPillSuppressor(std::function<void()> suppress)
{
    // Replaces any earlier suppressor; passing an empty function removes it.
    pillSuppressor() = std::move(suppress);
}

QWidget* makeItemEditor(const InspectorTarget& t, EditorState& state, InspectorEngine& engine, QWidget* parent)
{
    // Only the active scene is searched; a target whose layer is not there yields no editor.
    const Layer* l = findLayerPtr(state.activeScene().layers, t.layerID);
    if (!l)
        return nullptr;
    switch (t.kind) {
    case InspectorTarget::Kind::keyframe:
        // The index is checked against the layer's current list, so a stale target whose item was
        // removed yields nullptr rather than an editor for a missing item.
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
    case InspectorTarget::Kind::videoClip:
        // A video clip editor is built from the layer alone; there is no index to check.
        return new VideoClipEditor(state, engine, t.layerID, parent);
    default:
        return nullptr;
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
        // The diamond takes the header's highlight colour as its text colour.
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
    // An ignored horizontal policy lets the title shrink below its text width; elide() then fits
    // the full title into whatever width it gets.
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
    m_banner->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(10,132,255,31); border-radius: 6px; padding: 6px 10px 6px 30px; }"));
    // The symbol is a child of the banner placed by fixed geometry rather than a layout, and its
    // own style sheet overrides the banner's background and padding, which would otherwise cascade
    // to it as a QLabel.
    auto* symbol = new QLabel(m_banner);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("edit-duplicate")).pixmap(14, 14));
    symbol->setStyleSheet(QStringLiteral("QLabel { background: transparent; padding: 0; }"));
    symbol->setGeometry(10, 7, 14, 14);
    // The banner starts hidden; setBanner shows it only for non-empty text.
    m_banner->hide();
    box->addWidget(m_banner);
}

void ItemEditorHeader::setTitle(const QString& title)
{
    // The full title is kept because the label holds only the elided text; accessibility tools get
    // the full title.
    m_fullTitle = title;
    m_title->setAccessibleName(title);
    elide();
}

void ItemEditorHeader::elide()
{
    // The width has a floor of 20, so a label that has not been laid out yet still elides to a
    // small width instead of to nothing.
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
    // Each of the three signals calls refresh() directly when emitted; with this editor as the
    // context object, Qt drops the connections when the editor is destroyed.
    auto refreshLater = [this] { refresh(); };
    connect(&state, &EditorState::documentChanged, this, refreshLater);
    connect(&state, &EditorState::timelineSelectionChanged, this, refreshLater);
    connect(&state, &EditorState::inspectedItemChanged, this, refreshLater);
}

QVBoxLayout* ItemEditor::makeColumn(ItemEditorHeader*& header, bool diamond, std::function<void()> back)
{
    // The layout is installed on the editor itself, so makeColumn is meant to be called once per
    // editor; Qt will not install a second layout on a widget that already has one.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    header = new ItemEditorHeader(diamond);
    box->addWidget(header);
    // The back callback is connected with this editor as context, so it never runs after the
    // editor is gone.
    connect(header, &ItemEditorHeader::back, this, std::move(back));
    return box;
}

} // namespace knt::inspector
