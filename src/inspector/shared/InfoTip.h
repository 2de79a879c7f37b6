#pragma once

// The information icon of an inspector row: hovering it for 350 ms shows its help in a small
// frame below it (260 points wide, wrapping); leaving hides it at once; a click does nothing.

#include <QToolButton>

class QLabel;
class QTimer;

namespace knt::inspector {

class InfoTip : public QToolButton {
    Q_OBJECT
public:
    explicit InfoTip(const QString& help, QWidget* parent = nullptr);
    ~InfoTip() override;
    QString help() const { return m_help; }
    bool tipShown() const;
    // The pending 350 ms show (tests fire it by hand instead of waiting).
    bool showPending() const;
    void fireShowTimer();
    QSize sizeHint() const override { return {18, 22}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showTip();

    QString m_help;
    QTimer* m_timer;
    QLabel* m_tip = nullptr;
    bool m_hovered = false;
};

} // namespace knt::inspector
