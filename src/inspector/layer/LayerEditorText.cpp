// The layer editor's text rows: the text box, font, colour with Harmonize, alignment, trim with
// its padding, and the cursor blink switch.
#include "inspector/layer/LayerEditor.h"

#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEditorParts.h"
#include "inspector/layer/LayerEdits.h"
#include "inspector/layer/LineEdits.h"
#include "inspector/layer/TextTrim.h"
#include "inspector/shared/InfoTip.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/InspectorModel.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "model/LayerQueries.h"
#include "model/Text.h"
#include "render/media/BlackKey.h"
#include "widgets/FieldLook.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace knt::inspector {

using namespace layerparts;

namespace {

// The text box grows with its text between 60 and 160 points; longer text scrolls inside it.
void fitTextBox(QPlainTextEdit* box)
{
    // Sums the laid-out height of each block, so wrapped lines count, then adds the document
    // margin on both sides, the contents margins and the frame twice. Example: three 16-point
    // blocks, document margin 4, no contents margins and frame 1 give 48 + 8 + 2 = 58, which is
    // ceiled and clamped up to 60.
    QTextDocument* doc = box->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    double content = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        content += layout->blockBoundingRect(b).height();
    const QMargins m = box->contentsMargins();
    const double h = content + 2 * doc->documentMargin() + m.top() + m.bottom() + 2 * box->frameWidth();
    const int fitted = std::clamp(int(std::ceil(h)), 60, 160);
    // Checks the minimum as well, so a box that only happens to have the right height still gets
    // pinned to it; an unchanged height is left alone.
    if (box->height() != fitted || box->minimumHeight() != fitted)
        box->setFixedHeight(fitted);
}

// The box edits texts of up to this many characters. Qt lays a paragraph out whole, so a longer one
// (a million letters) would hold the window for seconds on every refresh: the box shows its
// beginning instead, read-only, and says so.
constexpr std::size_t kEditableTextLength = 100000;
// A run of more characters than this without white space wraps anywhere: the box's word wrapping
// looks for the run's end again on every line, which is quadratic in the run's length.
constexpr qsizetype kLongestWrappedWord = 1000;

// Counts the current run of non-space characters, resetting it at each space, and returns as soon
// as one run passes the bound without scanning the rest. Example: 1001 letters in a row give
// WrapAnywhere.
QTextOption::WrapMode wrapModeFor(const QString& text)
{
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWrappedWord)
            return QTextOption::WrapAnywhere;
    }
    // No run is too long: words wrap at boundaries, and a word wider than the box still breaks.
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace

// The label is not fitted and is aligned to the top, so it sits beside the first line of the
// multi-line box; the note label sits under the box in the same column.
void LayerEditor::addTextRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QLabel* l = nullptr;
    QWidget* row = labelledRow(QStringLiteral("Text"), &l, false);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->setAlignment(l, Qt::AlignTop);
    m_text = new QPlainTextEdit;
    dressAsField(m_text);
    m_text->setAccessibleName(QStringLiteral("Text"));
    // Starts at the 60-point floor that fitTextBox keeps.
    m_text->setFixedHeight(60);
    // Tab moves the focus instead of typing a tab into the text.
    m_text->setTabChangesFocus(true);
    m_text->installEventFilter(this);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(m_text);
    // Hidden until the updater finds a text too long to edit.
    m_textNote = new QLabel;
    m_textNote->setWordWrap(true);
    m_textNote->setForegroundRole(QPalette::PlaceholderText);
    m_textNote->hide();
    column->addWidget(m_textNote);
    // Stretch 1 lets the column take the width the label leaves.
    h->addLayout(column, 1);
    section->addRow(row);
    // The lambda below captures the box itself, not the editor.
    QPlainTextEdit* box = m_text;
    // Rewrapping at a new width changes the height the text needs.
    connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, box,
            [box] { fitTextBox(box); });
    // Every change is written at once (the box follows the typing); the focused editor's gate makes
    // the whole edit one "Edit Text" step. Only the layer shown changes.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Refits on every change, including ones the document write below skips.
        fitTextBox(m_text);
        // Only typing in the focused box writes to the document; an unfocused change only resizes
        // the box.
        if (!m_text->hasFocus())
            return; // a refresh setting the text
        // The whole text is converted to UTF-8 and written on each change.
        const std::string text = m_text->toPlainText().toStdString();
        // Copied so the write targets the layer shown when the change happened.
        const Uuid id = m_layerID;
        m_state.mutate("Edit Text", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, id, [&](Layer& layer) {
                    layer.text = text;
                    // A layer whose name follows its text gets a name derived again from the new
                    // text on every edit.
                    if (layer.nameFollowsText)
                        layer.name = derivedTextLayerName(text);
                });
            });
        });
    });
    // The box shows the stored text whenever it differs (an undo, an edit on the canvas), keeping
    // the caret where it was when the box is being typed in.
    auto shownFrom = std::make_shared<std::optional<std::string>>(); // the stored text the box shows
    // shownFrom lives on between calls and remembers the stored text last put in the box. An
    // unfocused box with an unchanged stored text returns at once; a focused box always goes on.
    m_updaters.push_back([this, shownFrom] {
        // With no layer shown, the box shows a default layer's text.
        static const Layer fallback;
        const Layer* l2 = shownLayer();
        const std::string& stored = (l2 ? *l2 : fallback).text;
        const bool focused = m_text->hasFocus();
        if (!focused && *shownFrom == stored)
            return;
        *shownFrom = stored;
        // A text over the bound shows its first characters, found in a beginning of bounded length.
        std::string first;
        // Shortening happens only while the box lacks focus; a focused box keeps the full stored
        // text.
        if (!focused && stored.size() > kEditableTextLength) {
            std::string_view head(stored);
            // A UTF-8 code point takes at most 4 bytes, so 400000 bytes still hold at least 100000
            // code points while bounding the work on a huge text.
            if (head.size() > 4 * kEditableTextLength) {
                head = head.substr(0, 4 * kEditableTextLength);
                // Backs up while the byte just past the cut is a continuation byte (10xxxxxx). The
                // index is in range because head is shorter than stored here.
                while (!head.empty() && (static_cast<unsigned char>(stored[head.size()]) & 0xC0) == 0x80)
                    head.remove_suffix(1); // not inside a character
            }
            // first stays empty for short or focused text, which makes tooLong false below.
            first = graphemePrefix(head, kEditableTextLength);
        }
        // Read-only with the note shown only when a non-empty prefix is shorter than the stored
        // bytes.
        const bool tooLong = !first.empty() && first.size() < stored.size();
        m_text->setReadOnly(tooLong);
        m_textNote->setVisible(tooLong);
        if (tooLong) {
            // Counts bytes that are not UTF-8 continuation bytes, i.e. code points of the whole
            // text. Example: é stored as two bytes counts once. The first number counts graphemes
            // of the shown prefix instead.
            const auto characters = std::count_if(
                stored.begin(), stored.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
            // The default locale groups the digits of both counts.
            const QLocale locale;
            m_textNote->setText(
                QStringLiteral("The first %1 of %2 characters: too long to edit here.")
                    .arg(locale.toString(qulonglong(graphemeCount(first))), locale.toString(qulonglong(characters))));
        }
        const QString text = QString::fromStdString(tooLong ? first : stored);
        // An identical text is not set again, so the caret, selection and undo history of the box
        // stay as they are.
        if (m_text->toPlainText() == text)
            return;
        // Taken before the text is replaced so the caret can be put back afterwards.
        const int caret = m_text->textCursor().position();
        {
            // Blocks textChanged, so replacing the text is not written back to the document as an
            // "Edit Text" step.
            const QSignalBlocker block(m_text);
            // The wrap mode is set before the text, so the first layout of a long run already
            // wraps anywhere.
            m_text->setWordWrapMode(wrapModeFor(text));
            m_text->setPlainText(text);
        }
        if (focused) {
            QTextCursor c = m_text->textCursor();
            // Clamped to the new length: a caret at 50 in a text now 30 long goes to 30.
            c.setPosition(std::min(caret, int(text.size())));
            m_text->setTextCursor(c);
        }
        // Called here because the blocked textChanged did not refit.
        fitTextBox(m_text);
    });
}

// The swatch and diamond are also registered under "textColor" in the editor's swatch and
// colour-diamond lists.
void LayerEditor::addTextColorRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Color"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    auto* sw = new ColorSwatch;
    sw->setAccessibleName(QStringLiteral("Text Color"));
    h->addWidget(sw);
    m_harmonize = new QCheckBox(QStringLiteral("Harmonize"));
    const QString help = QStringLiteral("Harmonize: auto-derive text color as a darker shade of the fill.");
    m_harmonize->setToolTip(help);
    m_harmonize->setAccessibleName(help);
    h->addWidget(m_harmonize);
    h->addStretch(1);
    auto* diamond = new KeyframeDiamond;
    h->addWidget(diamond);
    section->addRow(row);
    m_swatches.emplace_back("textColor", sw);
    m_colorDiamonds.emplace_back("textColor", diamond);
    connect(sw, &ColorSwatch::colorPicked, this, [this](ColorRGBA c) {
        batchSelected("Edit Color", [&](TweenScene& s, const OrderedSet<Uuid>& selected, double playhead) {
            // Writes the stored colour of every selected layer, then passes the same colour to
            // upsertHelper at the playhead.
            writeToSelected(s.layers, selected, [&](Layer& l) { l.textColor = c; });
            upsertHelper(s.layers, selected, AnimatableProperty::textColor, KeyValue::color(c), playhead);
        });
    });
    // The text colour itself stays, so turning Harmonize off brings it back.
    QCheckBox* harmonize = m_harmonize;
    connect(harmonize, &QCheckBox::clicked, this, [this](bool on) {
        // The undo name follows the direction of the click.
        writeSelected(on ? "Harmonize Text Color" : "Free Text Color", [on](Layer& l) { l.textColorHarmonize = on; });
    });
    connect(diamond, &QToolButton::clicked, this, [this] { diamondClicked(int(AnimatableProperty::textColor)); });
    m_updaters.push_back([this, sw, harmonize, diamond] {
        static const Layer fallback;
        const Layer* stored = shownLayer();
        const Layer& l = stored ? *stored : fallback;
        const double playhead = m_state.playhead();
        sw->setColor(l.textColor);
        // While Harmonize is on, the swatch is locked and still shows the stored colour.
        sw->setLocked(l.textColorHarmonize);
        // Offered only while the layer has a fill (its stored one): the shade is derived from it.
        harmonize->setVisible(l.fill.a > 0.01);
        harmonize->setChecked(l.textColorHarmonize);
        // Passes the real pointer, which may be null, not the fallback.
        showDiamond(diamond, stored, AnimatableProperty::textColor, playhead);
    });
}

// `vertical` picks the label, icons, names, undo name and field. A button's index is both its
// position in allCases and the enum's integer value the updater compares with, so the two orders
// must agree.
void LayerEditor::addAlignmentRow(QWidget* sectionWidget, bool vertical)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(vertical ? QStringLiteral("V-Align") : QStringLiteral("Align"));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    static constexpr std::string_view hSymbols[] = {"text.alignleft", "text.aligncenter", "text.alignright"};
    static constexpr std::string_view vSymbols[] = {"arrow.up.to.line.compact", "arrow.up.and.down",
                                                    "arrow.down.to.line.compact"};
    static const char* hNames[] = {"Left", "Center", "Right"};
    static const char* vNames[] = {"Top", "Center", "Bottom"};
    auto* strip = new CellStrip(StripLook::alignment);
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        QToolButton* b =
            strip->addCell(vertical ? vSymbols[i] : hSymbols[i], QString::fromLatin1(vertical ? vNames[i] : hNames[i]));
        buttons.push_back(b);
        connect(b, &QToolButton::clicked, this, [this, vertical, i] {
            // Writes to each selected layer; the i-th case of the alignment enum is chosen.
            writeSelected(vertical ? "Set Vertical Alignment" : "Set Text Alignment", [&](Layer& l) {
                if (vertical)
                    l.textVerticalAlignment = allCases<TextVerticalAlignment>()[std::size_t(i)];
                else
                    l.textAlignment = allCases<TextAlignment>()[std::size_t(i)];
            });
        });
    }
    h->addWidget(strip, 1);
    h->addWidget(keyframeDiamondPlaceholder());
    section->addRow(row);
    // Registers the three buttons under the field's name.
    m_segments.emplace_back(vertical ? "textVerticalAlignment" : "textAlignment", buttons);
    m_updaters.push_back([this, vertical, buttons] {
        const Layer* l = shownLayer();
        const Layer layer = l ? *l : Layer();
        const int current = vertical ? int(layer.textVerticalAlignment) : int(layer.textAlignment);
        // With a value from 0 to 2, exactly one button is checked.
        for (int i = 0; i < int(buttons.size()); ++i)
            buttons[std::size_t(i)]->setChecked(i == current);
    });
}

// Unlike the other rows, the write goes through m_state.mutate directly and adds no key.
void LayerEditor::addCursorBlinkRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Cursor Blink"));
    m_blink = new QCheckBox;
    m_blink->setAccessibleName(QStringLiteral("Cursor Blink"));
    static_cast<QHBoxLayout*>(row->layout())->addWidget(m_blink);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    section->addRow(row);
    connect(m_blink, &QCheckBox::clicked, this, [this](bool on) {
        // The selection is read before the mutation starts.
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        m_state.mutate("Toggle Cursor Blink", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                writeToSelected(s.layers, selected, [on](Layer& l) { l.textCursorBlinks = on; });
            });
        });
    });
    m_updaters.push_back([this] {
        const Layer* l = shownLayer();
        // A default layer's value when no layer is shown.
        m_blink->setChecked(l ? l->textCursorBlinks : Layer().textCursorBlinks);
    });
}

void LayerEditor::addFontRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QWidget* row = labelledRow(QStringLiteral("Font"));
    m_fontButton = new QToolButton;
    m_fontButton->setAccessibleName(QStringLiteral("Font"));
    m_fontButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fontButton->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-font")));
    m_fontButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A fixed height of 22 keeps the button at one height while it expands sideways.
    m_fontButton->setFixedHeight(22);
    m_fontDiamond = new KeyframeDiamond;
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(m_fontButton, 1);
    h->addWidget(m_fontDiamond);
    section->addRow(row);
    connect(m_fontButton, &QToolButton::clicked, this, [this] { openFontChooser(); });
    // Passes true, matching the addsOnly value the updater gives showDiamond for this row.
    connect(m_fontDiamond, &QToolButton::clicked, this,
            [this] { diamondClicked(int(AnimatableProperty::fontName), true); });
    m_updaters.push_back([this] {
        const Layer* l = shownLayer();
        const std::string name = l ? l->fontName : std::string();
        const QString title = fontRowTitle(name);
        const QFontMetrics fm(m_fontButton->font());
        // Leaves 34 points for the icon and padding, never less than 20 for text. Example: a
        // 150-wide button elides the title to 116 points.
        const int room = std::max(20, m_fontButton->width() - 34);
        m_fontButton->setText(fm.elidedText(title, Qt::ElideRight, room));
        // The tooltip keeps the full title when it is elided.
        m_fontButton->setToolTip(title);
        const double playhead = m_state.playhead();
        showDiamond(m_fontDiamond, l, AnimatableProperty::fontName, playhead, true);
    });
}

void LayerEditor::openFontChooser()
{
    // Flushed before the shown layer's font is read.
    m_engine.flush();
    const Layer* l = shownLayer();
    const std::string name = l ? l->fontName : std::string();
    // A default layer's size when no layer is shown.
    const double size = l ? l->fontSize : Layer().fontSize;
    // Bound to the layers selected now; dropped when this editor (and its window) goes.
    const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
    // The callback captures these pointers and the copied selection, not the editor.
    EditorState* state = &m_state;
    InspectorEngine* engine = &m_engine;
    FontChooser::shared().present(
        name, size, this, [state, engine, selected](const QString& ps, std::optional<double> pt) {
            // Flushed again, since the pick comes later than the opening.
            engine->flush();
            const std::string font = ps.toStdString();
            state->mutate("Edit Font", [&](TweenDocument& doc) {
                // Writes to the layers selected when the chooser opened, keyed at the playhead as
                // it is at pick time.
                doc.modifyScene([&](TweenScene& s) { applyFontPick(s, selected, font, pt, state->playhead()); });
            });
            // The picked name is stored as the last used font after the edit.
            Preferences::shared().setValue(QStringLiteral("kntLastUsedFontName"), ps);
        });
}

void LayerEditor::addTrimRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* block = new QWidget;
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QWidget* trimLine = labelledRow(QStringLiteral("Trim"));
    m_trim = new QCheckBox;
    m_trim->setAccessibleName(QStringLiteral("Trim"));
    auto* h = static_cast<QHBoxLayout*>(trimLine->layout());
    h->addWidget(m_trim);
    h->addWidget(
        new InfoTip(QStringLiteral("When on, the text layer's size is locked to its rendered text size plus the "
                                   "padding values below. Resizing snaps back to the trim size.")));
    h->addStretch(1);
    v->addWidget(trimLine);

    // Kept as a member so the updater can show it only while trimming.
    m_padLine = labelledRow(QStringLiteral("Padding"));
    auto* p = static_cast<QHBoxLayout*>(m_padLine->layout());
    m_padVLabel = new ScrubLabel(QStringLiteral("V"));
    m_padVLabel->setFixedWidth(12);
    m_padV = new NumberEdit;
    m_padV->setAccessibleName(QStringLiteral("Pad V"));
    m_padHLabel = new ScrubLabel(QStringLiteral("H"));
    m_padHLabel->setFixedWidth(12);
    m_padH = new NumberEdit;
    m_padH->setAccessibleName(QStringLiteral("Pad H"));
    p->addWidget(m_padVLabel);
    p->addWidget(m_padV, 1);
    p->addWidget(m_padHLabel);
    p->addWidget(m_padH, 1);
    p->addWidget(keyframeDiamondPlaceholder());
    v->addWidget(m_padLine);
    section->addRow(block);

    // The undo name follows the direction of the click; setTextTrim does the change on the
    // selection.
    connect(m_trim, &QCheckBox::clicked, this, [this](bool on) {
        editSelected(on ? "Trim Text" : "Free-Size Text",
                     [on](TweenScene& s, const OrderedSet<Uuid>& selected) { setTextTrim(s.layers, selected, on); });
    });
    // Pairs each padding field with its label, field id, scrub name and edit name.
    const struct {
        ScrubLabel* label;
        NumberEdit* field;
        NumberField which;
        const char* scrubName;
        const char* editName;
    } pads[] = {{m_padVLabel, m_padV, NumberField::textPadY, "V", "Pad V"},
                {m_padHLabel, m_padH, NumberField::textPadX, "H", "Pad H"}};
    for (const auto& pad : pads) {
        const NumberField field = pad.which;
        NumberFieldSpec spec;
        spec.placeholder = QString::fromLatin1(pad.editName);
        // Reads the padding from a layer through numberField for this field.
        spec.value = layerNumberValue([field](const Layer& x) { return numberField(x, field); }, false);
        // Bound on the spec before the scrub name is set; the spec is then moved into
        // bindNumberField and not used again.
        m_engine.bindLayerNumber(spec, field, pad.editName, 1);
        // Gives "Scrub V" and "Scrub H".
        spec.scrubName = std::string("Scrub ") + pad.scrubName;
        bindNumberField(pad.field, pad.label, std::move(spec));
    }
    m_updaters.push_back([this] {
        const Layer* stored = shownLayer();
        const Layer layer = stored ? *stored : Layer();
        m_trim->setChecked(layer.textAutoFit);
        // The padding fields only show while Trim is on.
        m_padLine->setVisible(layer.textAutoFit);
    });
}

} // namespace knt::inspector
