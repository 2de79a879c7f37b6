/*
 * Builds the Mix & Match dialog: a bias slider, one checkbox per category grouped into section
 * cards across two columns, a "distribute as set" option and a text pool editor. The slider, the
 * checkboxes and the as-set box store their state in the preferences as soon as they change, and
 * the checkboxes start from the stored categories. refresh updates the caption, shows or hides the
 * divider, the as-set box and the pool, and enables Mix only when some category is checked. Mix
 * copies the choices, accepts the dialog and emits mixRequested. presentMixMatchSheet opens the
 * sheet for two or more selected layers and applies the mix only if the editor state still exists.
 */
#include "sheets/layer/MixMatchSheet.h"

#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "sheets/layer/SheetStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace knt {

using namespace layersheets;

namespace {

// section names the card a checkbox goes in, label is the checkbox text and help its help text.
struct CategoryText {
    const char* section;
    const char* label;
    const char* help;
};

CategoryText textOf(MixMatchCategory c)
{
    switch (c) {
    case MixMatchCategory::fill:
        return {"Color & Stroke", "Fill Color", "Layer fill colors."};
    case MixMatchCategory::strokeColor:
        return {"Color & Stroke", "Stroke Color", "Stroke colors."};
    case MixMatchCategory::strokeWidth:
        return {"Color & Stroke", "Stroke Width", "Uniform + per-side widths."};
    case MixMatchCategory::strokeOutside:
        return {"Color & Stroke", "Stroke Position", "Inside vs outside stroke flag."};
    case MixMatchCategory::shadow:
        return {"Surface", "Shadow", "Shadow presets."};
    case MixMatchCategory::cornerRadius:
        return {"Surface", "Corner Radius", "Corner radius."};
    case MixMatchCategory::width:
        return {"Size", "Width", "Layer widths."};
    case MixMatchCategory::height:
        return {"Size", "Height", "Layer heights."};
    case MixMatchCategory::x:
        return {"Position", "X", "Horizontal position."};
    case MixMatchCategory::y:
        return {"Position", "Y", "Vertical position."};
    case MixMatchCategory::rotation:
        return {"Position", "Rotation", "Rotation angles."};
    case MixMatchCategory::fontName:
        return {"Text", "Font", "Typeface (text layers)."};
    case MixMatchCategory::fontSize:
        return {"Text", "Font Size", "Font sizes (text layers)."};
    case MixMatchCategory::textColor:
        return {"Text", "Text Color", "Text colors (text layers)."};
    case MixMatchCategory::textContent:
        return {"Text", "Text Content", "Strings written into text layers."};
    }
    // A value not listed above gets empty texts, which would put it in a section with an empty
    // title.
    return {"", "", ""};
}

// The slider runs from 0 to 1000, so bias moves in steps of 0.001: a stored bias of 0.4 becomes
// slider value 400.
constexpr int kSliderSteps = 1000;

} // namespace

// Five bands split at 0.05, 0.35, 0.65 and 0.95, each lower bound inclusive: 0.5 gives "Mixed" and
// exactly 0.95 gives "Anywhere in between".
QString mixMatchBiasCaption(double b)
{
    if (b < 0.05)
        return QStringLiteral("Existing values");
    if (b < 0.35)
        return QStringLiteral("Mostly existing");
    if (b < 0.65)
        return QStringLiteral("Mixed");
    if (b < 0.95)
        return QStringLiteral("Mostly in between");
    return QStringLiteral("Anywhere in between");
}

QString mixMatchSectionTitle(MixMatchCategory c)
{
    return QString::fromUtf8(textOf(c).section);
}
QString mixMatchLabel(MixMatchCategory c)
{
    return QString::fromUtf8(textOf(c).label);
}
QString mixMatchHelp(MixMatchCategory c)
{
    return QString::fromUtf8(textOf(c).help);
}

// Counts categories per section in order of first appearance, then deals the sections out
// greedily. Example with counts 4, 2, 2, 3, 4: the 4 goes left (0 ≥ 0), the 2s go right (0 and
// then 2 are below 4), the 3 goes left (4 ≥ 4, left 7), and the last 4 goes right, ending with 7
// on the left and 8 on the right.
MixMatchColumns mixMatchBalancedColumns()
{
    std::vector<std::pair<QString, int>> sections;
    for (MixMatchCategory c : allMixMatchCategories()) {
        const QString title = mixMatchSectionTitle(c);
        auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == title; });
        if (it == sections.end())
            sections.emplace_back(title, 1);
        else
            ++it->second;
    }
    MixMatchColumns columns;
    int left = 0, right = 0;
    for (const auto& [title, count] : sections) {
        // A tie sends the section to the left column.
        if (right >= left) {
            columns.left.push_back(title);
            left += count;
        } else {
            columns.right.push_back(title);
            right += count;
        }
    }
    return columns;
}

// textPool is held by reference, so the caller's string must outlive the dialog; each pool edit is
// written straight into it.
MixMatchSheet::MixMatchSheet(int selectionCount, PreferenceStore& prefs, std::string& textPool, QWidget* parent)
    : QDialog(parent), m_prefs(prefs), m_textPool(textPool)
{
    setWindowTitle(tr("Mix & Match"));
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(headline(tr("Mix & Match"), this));
    column->addWidget(explanation(
        QStringLiteral("Redistribute property values across the %1 selected layers. Choose how values are spread, "
                       "then check the individual properties to mix. Each property is processed independently; "
                       "re-run for a new permutation.")
            .arg(selectionCount),
        this));

    // Bias.
    auto* biasBlock = new QVBoxLayout;
    biasBlock->setSpacing(4);
    auto* biasRow = new QHBoxLayout;
    biasRow->addWidget(smallSecondary(tr("Existing"), this));
    biasRow->addStretch(1);
    m_caption = smallSecondary(QString(), this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(m_caption->font().pointSizeF());
    m_caption->setFont(mono);
    biasRow->addWidget(m_caption);
    biasRow->addStretch(1);
    biasRow->addWidget(smallSecondary(tr("In between"), this));
    biasBlock->addLayout(biasRow);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSliderSteps);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(100);
    // The stored bias is clamped to 0..1 and rounded to the nearest step. It is set before the
    // valueChanged connection exists, so construction does not store it back.
    const double storedBias = std::clamp(prefs.doubleValue(mixmatchprefs::bias, 0), 0.0, 1.0);
    m_slider->setValue(static_cast<int>(std::lround(storedBias * kSliderSteps)));
    biasBlock->addWidget(m_slider);
    column->addLayout(biasBlock);

    // Section cards in two columns.
    auto* grid = new QHBoxLayout;
    grid->setSpacing(28);
    const MixMatchColumns columns = mixMatchBalancedColumns();
    // Each card takes the categories whose section matches its title, in allMixMatchCategories
    // order, so column balancing changes only where cards sit, not what they hold.
    for (const auto* titles : {&columns.left, &columns.right}) {
        auto* col = new QVBoxLayout;
        col->setSpacing(14);
        for (const QString& title : *titles) {
            auto* card = new QVBoxLayout;
            card->setSpacing(4);
            QLabel* cap = sectionCaption(title.toUpper(), this);
            cap->setContentsMargins(0, 0, 0, 2);
            card->addWidget(cap);
            for (MixMatchCategory c : allMixMatchCategories()) {
                if (mixMatchSectionTitle(c) != title)
                    continue;
                auto* box = new QCheckBox(mixMatchLabel(c), this);
                setHelp(box, mixMatchHelp(c));
                m_boxes[c] = box;
                card->addWidget(box);
                // m_updating ignores toggles made by setSelected or the initial load. A user
                // toggle reapplies the whole checked set, which stores it and refreshes the sheet.
                connect(box, &QCheckBox::toggled, this, [this] {
                    if (!m_updating)
                        setSelected(selected());
                });
            }
            col->addLayout(card);
        }
        col->addStretch(1);
        grid->addLayout(col, 1);
    }
    column->addLayout(grid);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(m_divider);

    m_asSet = new QCheckBox(tr("Distribute as set"), this);
    setHelp(m_asSet,
            tr("Every selected property uses the same source layer per destination, so layer A's whole look "
               "transfers to layer B in one move. Off: each property is permuted independently."));
    // Checked before the toggled connection, so the stored value is not written back here.
    m_asSet->setChecked(prefs.boolValue(mixmatchprefs::asSet, false));
    column->addWidget(m_asSet);

    m_poolBlock = new QWidget(this);
    auto* pool = new QVBoxLayout(m_poolBlock);
    pool->setContentsMargins(0, 0, 0, 0);
    pool->setSpacing(4);
    pool->addWidget(sectionCaption(tr("Text Content Pool"), m_poolBlock));
    m_pool = new QPlainTextEdit(m_poolBlock);
    m_pool->setTabChangesFocus(true);
    m_pool->setPlainText(QString::fromStdString(m_textPool));
    pool->addWidget(m_pool);
    QLabel* note = smallSecondary(
        QStringLiteral("Comma-separated. Pre-filled from the selection \u2014 add more to grow the pool."),
        m_poolBlock);
    note->setWordWrap(true);
    pool->addWidget(note);
    column->addWidget(m_poolBlock);

    auto* buttons = new QHBoxLayout;
    m_all = new QPushButton(tr("Select All"), this);
    m_none = new QPushButton(tr("None"), this);
    for (QPushButton* b : {m_all, m_none}) {
        b->setAutoDefault(false);
        QFont f = b->font();
        // One point smaller than the default font, but never below 7 points.
        f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
        b->setFont(f);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_mix = new QPushButton(tr("Mix"), this);
    m_mix->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_mix);
    column->addLayout(buttons);

    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // The bias is stored on every slider move, so it persists even if the dialog is cancelled.
        m_prefs.setValue(mixmatchprefs::bias, PreferenceValue(static_cast<double>(v) / kSliderSteps));
        refresh();
    });
    connect(m_asSet, &QCheckBox::toggled, this,
            [this](bool on) { m_prefs.setValue(mixmatchprefs::asSet, PreferenceValue(on)); });
    connect(m_pool, &QPlainTextEdit::textChanged, this, [this] {
        // The caller's pool string follows every keystroke, and the box grows or shrinks to fit.
        m_textPool = m_pool->toPlainText().toStdString();
        fitPoolHeight();
    });
    connect(m_all, &QPushButton::clicked, this, [this] {
        const auto& all = allMixMatchCategories();
        setSelected({all.begin(), all.end()});
    });
    connect(m_none, &QPushButton::clicked, this, [this] { setSelected({}); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_mix, &QPushButton::clicked, this, [this] {
        // Mix does nothing while it is disabled, that is, while no category is checked.
        if (!m_mix->isEnabled())
            return;
        // The values go into locals before accept(), and the signal is emitted only after the
        // dialog has been accepted.
        const auto categories = selected();
        const double b = bias();
        const std::string pool = m_textPool;
        const bool asSet = distributeAsSet();
        accept();
        Q_EMIT mixRequested(categories, b, pool, asSet);
    });

    // Initial checks come from the stored categories; m_updating keeps the toggle handler from
    // storing them back one box at a time.
    m_updating = true;
    const auto stored = storedMixMatchCategories(prefs);
    for (auto& [c, box] : m_boxes)
        box->setChecked(stored.count(c) > 0);
    m_updating = false;
    fitPoolHeight();
    refresh();
}

std::set<MixMatchCategory> MixMatchSheet::selected() const
{
    std::set<MixMatchCategory> out;
    for (const auto& [c, box] : m_boxes)
        if (box->isChecked())
            out.insert(c);
    return out;
}

double MixMatchSheet::bias() const
{
    return static_cast<double>(m_slider->value()) / kSliderSteps;
}

bool MixMatchSheet::distributeAsSet() const
{
    return m_asSet->isChecked();
}

void MixMatchSheet::setSelected(const std::set<MixMatchCategory>& categories)
{
    m_updating = true;
    for (auto& [c, box] : m_boxes)
        box->setChecked(categories.count(c) > 0);
    m_updating = false;
    // The set is stored on every call, including Select All and None.
    storeMixMatchCategories(m_prefs, categories);
    refresh();
}

void MixMatchSheet::refresh()
{
    m_caption->setText(mixMatchBiasCaption(bias()));
    const auto chosen = selected();
    const bool text = chosen.count(MixMatchCategory::textContent) > 0;
    // The divider shows for two or more categories or for text content, the as-set box needs at
    // least two categories, and the pool appears only with text content. adjustSize then resizes
    // the dialog to the rows left visible.
    m_divider->setVisible(chosen.size() > 1 || text);
    m_asSet->setVisible(chosen.size() >= 2);
    m_poolBlock->setVisible(text);
    m_mix->setEnabled(!chosen.empty());
    adjustSize();
}

void MixMatchSheet::fitPoolHeight()
{
    // Two lines at least, growing to five.
    const int line = m_pool->fontMetrics().lineSpacing();
    int lines = 0;
    for (QTextBlock b = m_pool->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    const int frame = 2 * m_pool->frameWidth() + static_cast<int>(2 * m_pool->document()->documentMargin());
    // Example: three lines at a spacing of 16, a frame width of 1 and a document margin of 4 give
    // 3 × 16 + 2 + 8 = 58 pixels.
    m_pool->setFixedHeight(lines * line + frame);
}

MixMatchSheet* presentMixMatchSheet(EditorState& state, QWidget* window)
{
    // Returns null without opening when fewer than two layers are selected, or when a window is
    // given that is not the active one.
    if (state.selectedLayerIDs().size() < 2)
        return nullptr;
    if (window && QApplication::activeWindow() != window->window())
        return nullptr;
    std::string& pool = state.sheetInputs().mixMatchTextPool;
    // The shared pool is overwritten from the selection each time, and the sheet then edits that
    // same string.
    pool = currentTextPoolFromSelection(state);
    auto* sheet =
        new MixMatchSheet(static_cast<int>(state.selectedLayerIDs().size()), state.preferences(), pool, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal over the given window; with no window, application-modal.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The QPointer lets the handler skip the mix when the EditorState has already been destroyed.
    QPointer<EditorState> target(&state);
    QObject::connect(
        sheet, &MixMatchSheet::mixRequested, &state,
        [target](const std::set<MixMatchCategory>& categories, double bias, const std::string& textPool, bool asSet) {
            if (target)
                applyMixAndMatch(*target, categories, bias, textPool, asSet);
        });
    // open() shows the sheet without blocking; WA_DeleteOnClose frees it when it closes.
    sheet->open();
    return sheet;
}

} // namespace knt
