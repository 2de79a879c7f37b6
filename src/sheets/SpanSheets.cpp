/*
 * Builds the Distribute and Stagger dialogs over a caller-owned SpanSheetInputs, whose texts they
 * edit in place, so values stay for the next opening. Each number field writes through
 * inputField's binding straight into its input string and then calls refresh. refresh re-runs the
 * caller's planner on the parsed numbers and hands the result to the SpansArrangePreview. The
 * stagger sheet adds a spacing slider, a reset button and an order picker, which write the curve
 * text and the order the same way. Confirm accepts the dialog and Cancel rejects it.
 */
#include "sheets/SpanSheets.h"

#include "sheets/SpansArrangePreview.h"
#include "widgets/NumberField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace knt {

namespace {

QLabel* headline(const QString& text, QWidget* parent)
{
    // A headline is bold and one point larger than the label's default font.
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 1);
    l->setFont(f);
    return l;
}

QColor secondaryColour(const QWidget* w)
{
    // Help texts and end labels use the window text colour at 60% opacity.
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

// The colour comes from the parent's palette. A nonzero sizeDelta changes the point size but never
// below 7: a 9-point default with -2 gives 7, and an 8-point default with -2 also stays at 7.
QLabel* secondaryLabel(const QString& text, QWidget* parent, double sizeDelta = 0)
{
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, secondaryColour(parent));
    l->setPalette(pal);
    if (sizeDelta != 0) {
        QFont f = l->font();
        f.setPointSizeF(std::max(7.0, f.pointSizeF() + sizeDelta));
        l->setFont(f);
    }
    return l;
}

// A sheet's number field over one of the window's input texts, which it shows as kept. Typed text
// is stored as it is typed (trimmed, "," is no decimal point; text that is no number takes the
// typing back), an arrow step stores `bump` of the text; Escape closes the sheet and Return confirms
// it. `changed` runs after every write.
NumberField* inputField(QDialog* dialog, QString& stored, const QString& placeholder,
                        std::function<QString(const QString&, double)> bump, std::function<void()> changed)
{
    auto* field = new NumberField(dialog);
    field->setFixedWidth(80);
    // The typing snapshot lives on the heap and is shared by onBegin and onCancel, so it outlives
    // this function.
    struct Kept {
        QString typing;
    };
    auto kept = std::make_shared<Kept>();
    // Every callback reads and writes through this pointer, so `stored` must outlive the field.
    QString* text = &stored;
    auto target = std::make_unique<NumberTargetFunctions>();
    // The value is parsed from the current text on every read, so the field always reflects what
    // is stored.
    target->readValue = [text] { return std::optional<double>(parseSheetNumber(*text)); };
    // Only a typing gesture takes a snapshot. Other gestures leave the earlier one in place.
    target->onBegin = [text, kept](NumberGesture g) {
        if (g == NumberGesture::typing)
            kept->typing = *text;
    };
    // A typed value is stored re-formatted in the C locale. A step instead hands the old text and
    // the offset to `bump`, which returns the new text.
    target->onWrite = [text, bump, changed](const NumberChange& c) {
        *text = c.kind == NumberChange::Kind::typed ? formatNumberText(c.value, QLocale::c()) : bump(*text, c.offset);
        changed();
    };
    // Escape cancels the sheet, which keeps the texts for its next opening: only text that is no
    // number is taken back.
    target->onCancel = [text, kept, changed](NumberGesture g) {
        // Cancelling a non-typing gesture keeps whatever that gesture already wrote.
        if (g != NumberGesture::typing)
            return;
        *text = kept->typing;
        changed();
    };
    // The shown text is the stored string itself, trimmed, with no comma grouping. Arrows step by
    // 0.1, and Return and Escape pass on to the dialog's default button and reject.
    NumberFieldRules rules;
    rules.locale = QLocale::c();
    rules.text = [text](double) { return *text; };
    rules.placeholder = placeholder;
    rules.step = 0.1;
    rules.trim = true;
    rules.commaGroups = false;
    rules.returnLetsGo = false;
    rules.returnPasses = true;
    rules.escapePasses = true;
    auto* binding = new NumberFieldBinding(std::move(target), field, nullptr, std::move(rules));
    // Refreshing at once shows the kept text before the user acts.
    binding->refresh();
    return field;
}

QHBoxLayout* buttonRow(QDialog* dialog, const QString& confirmTitle, QPushButton*& confirm)
{
    // The stretch pushes both buttons to the right, with Cancel before the confirm button.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // With auto-default off, Cancel does not become the default when it has focus, so Return still
    // confirms.
    cancel->setAutoDefault(false);
    confirm = new QPushButton(confirmTitle, dialog);
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    return row;
}

} // namespace

// ---- Distribute ---------------------------------------------------------------------------------

DistributeSpansSheet::DistributeSpansSheet(SpanSheetInputs& inputs, std::vector<ResolvedSpanRef> resolved,
                                           double sceneDuration, Planner previewPlan, QWidget* parent)
    : QDialog(parent), m_inputs(inputs), m_resolved(std::move(resolved)), m_plan(std::move(previewPlan))
{
    setWindowTitle(QStringLiteral("Distribute Spans"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(headline(QStringLiteral("Distribute Spans"), this));
    auto* help = secondaryLabel(QStringLiteral("Chain the selected spans one after another in time-order, separated by "
                                               "the gap below. Each span keeps its existing length."),
                                this);
    help->setWordWrap(true);
    column->addWidget(help);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Gap (seconds):"), this));
    // Each write into distributeGap calls refresh, so the preview follows every keystroke and
    // step.
    m_field = inputField(this, m_inputs.distributeGap, QStringLiteral("0.0"), &bumpGapText, [this] { refresh(); });
    row->addWidget(m_field);
    row->addStretch(1);
    column->addLayout(row);

    // The preview receives the resolved spans and the scene duration once. Later updates only
    // replace its plan.
    m_preview = new SpansArrangePreview(m_resolved, sceneDuration, this);
    column->addWidget(m_preview);
    column->addLayout(buttonRow(this, QStringLiteral("Distribute"), m_confirm));
    adjustSize();

    // The first refresh shows the plan for the kept gap before any edit.
    refresh();
}

double DistributeSpansSheet::parsedGap() const
{
    // The gap is parsed from the stored text on each call, so the field, bumpGap and refresh all
    // see one value.
    return parseSheetNumber(m_inputs.distributeGap);
}

void DistributeSpansSheet::bumpGap(double step)
{
    // The text changes outside the binding here, so the field is told to show it before the
    // preview is replanned.
    m_inputs.distributeGap = bumpGapText(m_inputs.distributeGap, step);
    m_field->showValue(m_inputs.distributeGap, m_field->placeholderText());
    refresh();
}

void DistributeSpansSheet::refresh()
{
    // Without a planner the preview keeps whatever plan it already has.
    if (m_plan)
        m_preview->setPlan(m_plan(parsedGap(), m_resolved));
}

void DistributeSpansSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll(); // typing replaces the kept value
}

// ---- Stagger ------------------------------------------------------------------------------------

StaggerSpansSheet::StaggerSpansSheet(SpanSheetInputs& inputs, std::vector<ResolvedSpanRef> resolved,
                                     double sceneDuration, Planner previewPlan, QWidget* parent)
    : QDialog(parent), m_inputs(inputs), m_resolved(std::move(resolved)), m_plan(std::move(previewPlan))
{
    setWindowTitle(QStringLiteral("Stagger Spans"));
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(headline(QStringLiteral("Stagger Spans"), this));
    auto* help = secondaryLabel(QStringLiteral("Cascade every selected span from a shared start. The first gap is the "
                                               "amount you enter; spacing controls whether each subsequent gap stays "
                                               "the same, fans out, or compresses in."),
                                this);
    help->setWordWrap(true);
    column->addWidget(help);

    auto fixedLabel = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFixedWidth(70);
        return l;
    };

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(6);
    amountRow->addWidget(fixedLabel(QStringLiteral("Amount")));
    m_field = inputField(this, m_inputs.staggerAmount, QStringLiteral("0.5"), &bumpAmountText, [this] { refresh(); });
    amountRow->addWidget(m_field);
    amountRow->addWidget(secondaryLabel(QStringLiteral("seconds"), this));
    amountRow->addStretch(1);
    column->addLayout(amountRow);

    auto* spacing = new QVBoxLayout;
    spacing->setSpacing(4);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(6);
    sliderRow->addWidget(fixedLabel(QStringLiteral("Spacing")));
    m_slider = new QSlider(Qt::Horizontal, this);
    // The slider's start position is derived from the kept curve text.
    m_slider->setRange(kCurveSliderMin, kCurveSliderMax);
    m_slider->setValue(curveSliderPosition(m_inputs.staggerCurve));
    sliderRow->addWidget(m_slider, 1);
    m_reset = new QToolButton(this);
    m_reset->setAutoRaise(true);
    m_reset->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    // A text glyph stands in when the theme has no such icon.
    if (m_reset->icon().isNull())
        m_reset->setText(QStringLiteral("\u21BA"));
    m_reset->setToolTip(QStringLiteral("Reset to even spacing"));
    m_reset->setAccessibleName(QStringLiteral("Reset to even spacing"));
    // The button takes no focus, so tabbing moves only among the field, the slider and the order
    // picker.
    m_reset->setFocusPolicy(Qt::NoFocus);
    sliderRow->addWidget(m_reset);
    spacing->addLayout(sliderRow);

    auto* ends = new QHBoxLayout;
    // The 76-point left margin equals the 70-point fixed label plus the row's 6-point spacing,
    // which puts the end labels under the slider.
    ends->setContentsMargins(76, 0, 36, 0);
    ends->addWidget(secondaryLabel(QStringLiteral("Compress"), this, -2));
    ends->addStretch(1);
    ends->addWidget(secondaryLabel(QStringLiteral("Spread"), this, -2));
    spacing->addLayout(ends);
    m_description = secondaryLabel(QString(), this, -1);
    m_description->setContentsMargins(76, 0, 0, 0);
    spacing->addWidget(m_description);
    column->addLayout(spacing);

    auto* orderRow = new QHBoxLayout;
    orderRow->setSpacing(6);
    orderRow->addWidget(fixedLabel(QStringLiteral("Order")));
    m_order = new QComboBox(this);
    for (StaggerOrder o : allCases<StaggerOrder>())
        m_order->addItem(QString::fromUtf8(label(o).data(), static_cast<qsizetype>(label(o).size())));
    // caseIndex gives the position in allCases, which is the order the items were added in.
    m_order->setCurrentIndex(static_cast<int>(caseIndex(m_inputs.staggerOrder)));
    m_order->setMaximumWidth(220);
    orderRow->addWidget(m_order);
    orderRow->addStretch(1);
    column->addLayout(orderRow);

    m_preview = new SpansArrangePreview(m_resolved, sceneDuration, this);
    column->addWidget(m_preview);
    column->addLayout(buttonRow(this, QStringLiteral("Stagger"), m_confirm));
    adjustSize();

    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Every slider move rewrites the curve text from its position, replacing whatever text was
        // kept.
        m_inputs.staggerCurve = curveTextForSlider(position);
        refresh();
    });
    connect(m_reset, &QToolButton::clicked, this, [this] {
        // The slider is set with its signals blocked, so valueChanged cannot overwrite the exact
        // "0" with curveTextForSlider(0). refresh is then run once explicitly.
        m_inputs.staggerCurve = QStringLiteral("0");
        const QSignalBlocker block(m_slider);
        m_slider->setValue(0);
        refresh();
    });
    connect(m_order, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The combo reports -1 when it has no current item, and that index is ignored.
        if (index >= 0 && index < static_cast<int>(caseCount<StaggerOrder>())) {
            m_inputs.staggerOrder = allCases<StaggerOrder>()[static_cast<std::size_t>(index)];
            refresh();
        }
    });
    // The first refresh fills in the description and the preview for the kept inputs.
    refresh();
}

double StaggerSpansSheet::parsedAmount() const
{
    return parseSheetNumber(m_inputs.staggerAmount);
}

double StaggerSpansSheet::parsedCurve() const
{
    return parseSheetNumber(m_inputs.staggerCurve);
}

void StaggerSpansSheet::bumpAmount(double step)
{
    m_inputs.staggerAmount = bumpAmountText(m_inputs.staggerAmount, step);
    // As in bumpGap, the field is told to show the new text before refresh.
    m_field->showValue(m_inputs.staggerAmount, m_field->placeholderText());
    refresh();
}

void StaggerSpansSheet::refresh()
{
    // The description is updated even when no planner is set.
    m_description->setText(spacingDescription(parsedCurve()));
    if (m_plan)
        m_preview->setPlan(m_plan(parsedAmount(), parsedCurve(), m_inputs.staggerOrder, m_resolved));
}

void StaggerSpansSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The field takes focus on every showing, and the select-all lets typing replace the kept
    // text.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll(); // typing replaces the kept value
}

} // namespace knt
