#pragma once

// Small painted pieces shared by the Move, Dilate and Retime sheets: the sideways scrub grip, the
// mini timeline strip, and the locale-aware two-decimal number field.

#include "commands/retime/RetimeRows.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace knt {

// A 16 × 22 handle dragged sideways; reports the offset of the whole drag (see scrubDelta).
// Shift and Alt are read at every move.
class RetimeScrubGrip final : public QWidget {
    Q_OBJECT
public:
    explicit RetimeScrubGrip(QWidget* parent = nullptr);

    std::function<void()> onBegin;
    std::function<void(double)> onDelta;
    std::function<void()> onEnd;

    bool scrubbing() const { return m_scrubbing; }
    QSize sizeHint() const override { return {16, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<double> m_pressX;
    bool m_scrubbing = false;
};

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

// A number in the user's locale (grouping allowed), then in the C locale; nothing for text that is
// not a finite number.
std::optional<double> parseLocaleNumber(const QString& text);
// Exactly two fraction digits in the user's locale.
QString formatLocaleNumber(double value);

// A single-line number field of the Move and Dilate sheets: Up and Down become the editor's
// arrow-step commands (as the window's key monitor posts them), and while it has focus those
// commands call `onStep(direction, shift)`.
class SheetNumberField final : public QLineEdit {
    Q_OBJECT
public:
    explicit SheetNumberField(QWidget* parent = nullptr);
    std::function<void(int direction, bool shift)> onStep;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace knt
