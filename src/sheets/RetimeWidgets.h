#pragma once

// Small painted pieces shared by the Move, Dilate and Retime sheets: the sideways scrub grip and the
// mini timeline strip.

#include "commands/retime/RetimeRows.h"
#include "widgets/NumberField.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace knt {

// A 16 × 22 handle dragged sideways: the scrub label of the sheets' number fields (painted as a
// double arrow). Its rule is kRetimeGripScrub.
class RetimeScrubGrip final : public ScrubLabel {
    Q_OBJECT
public:
    explicit RetimeScrubGrip(QWidget* parent = nullptr);
    bool scrubbing() const { return dragging(); }
    QSize sizeHint() const override { return {16, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The grip's rule: 100 points a second, × 10 with Shift, × 0.1 with Alt, always in 0.05 s steps.
inline const ScrubRule kRetimeGripScrub{0.01, 0.05, false};

// A read-only strip, 36 points high, drawing rows at their start times over whole-second ticks.
class RetimeMiniTimeline final : public QWidget {
    Q_OBJECT
public:
    explicit RetimeMiniTimeline(QWidget* parent = nullptr);
    void setContent(double sceneDuration, std::vector<RetimeRow> rows);
    // The same, sharing the host's rows (no copy).
    void setSharedContent(double sceneDuration, std::shared_ptr<const std::vector<RetimeRow>> rows);
    // The same, reading rows the host keeps alive and unchanged until the next call.
    void setBorrowedContent(double sceneDuration, const std::vector<RetimeRow>* rows);
    const std::vector<RetimeRow>& rows() const { return m_borrowed ? *m_borrowed : *m_rows; }
    QSize sizeHint() const override { return {400, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_duration = 0;
    std::shared_ptr<const std::vector<RetimeRow>> m_rows = std::make_shared<const std::vector<RetimeRow>>();
    const std::vector<RetimeRow>* m_borrowed = nullptr;
};

// The colour of a row kind in the mini timeline and the table's symbols.
QColor retimeKindColour(RetimeRow::Kind kind);
// A one-character symbol for a row kind.
QString retimeKindSymbol(RetimeRow::Kind kind);

} // namespace knt
