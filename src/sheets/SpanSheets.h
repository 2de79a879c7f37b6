#pragma once

// The Distribute Spans and Stagger Spans sheets: window-modal dialogs over the per-window input
// texts, with a live preview of the plan. A sheet changes no document data: Distribute/Stagger
// (or Return) accepts it, and the window's command then runs, which records its own step.

#include "commands/timeline/SheetNumbers.h"
#include "commands/timeline/SpanArrangement.h"
#include "widgets/NumberField.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QPushButton;

namespace knt {

class SpansArrangePreview;

class DistributeSpansSheet final : public QDialog {
    Q_OBJECT
public:
    using Planner = std::function<SpanPlan(double gap, const std::vector<ResolvedSpanRef>&)>;

    // `inputs` holds the gap text and must outlive the sheet; edits are written to it at once.
    DistributeSpansSheet(SpanSheetInputs& inputs, std::vector<ResolvedSpanRef> resolved, double sceneDuration,
                         Planner previewPlan, QWidget* parent = nullptr);

    double parsedGap() const;
    void bumpGap(double step);

    NumberField* gapField() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    SpansArrangePreview* preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SpanSheetInputs& m_inputs;
    std::vector<ResolvedSpanRef> m_resolved;
    Planner m_plan;
    NumberField* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    SpansArrangePreview* m_preview = nullptr;
};

class StaggerSpansSheet final : public QDialog {
    Q_OBJECT
public:
    using Planner =
        std::function<SpanPlan(double amount, double curve, StaggerOrder order, const std::vector<ResolvedSpanRef>&)>;

    StaggerSpansSheet(SpanSheetInputs& inputs, std::vector<ResolvedSpanRef> resolved, double sceneDuration,
                      Planner previewPlan, QWidget* parent = nullptr);

    double parsedAmount() const;
    double parsedCurve() const;
    StaggerOrder order() const { return m_inputs.staggerOrder; }
    void bumpAmount(double step);

    NumberField* amountField() const { return m_field; }
    QSlider* curveSlider() const { return m_slider; }
    QToolButton* resetButton() const { return m_reset; }
    QComboBox* orderPicker() const { return m_order; }
    QLabel* descriptionLabel() const { return m_description; }
    QPushButton* confirmButton() const { return m_confirm; }
    SpansArrangePreview* preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SpanSheetInputs& m_inputs;
    std::vector<ResolvedSpanRef> m_resolved;
    Planner m_plan;
    NumberField* m_field = nullptr;
    QSlider* m_slider = nullptr;
    QToolButton* m_reset = nullptr;
    QComboBox* m_order = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_confirm = nullptr;
    SpansArrangePreview* m_preview = nullptr;
};

} // namespace knt
