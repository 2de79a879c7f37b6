#pragma once

// The inspector panel's two tabs, "Properties" and "Assistant": a rounded track with the selected
// segment raised on a window-coloured pill. Clicking a segment chooses it at once.

#include <QWidget>

#include <functional>

namespace knt {

class InspectorTabPicker : public QWidget {
    Q_OBJECT
public:
    explicit InspectorTabPicker(QWidget* parent = nullptr);

    // 0: Properties, 1: Assistant.
    int current() const { return m_current; }
    void setCurrent(int index);
    void setOnChoose(std::function<void(int)> choose) { m_choose = std::move(choose); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF segment(int index) const;

    int m_current = 0;
    std::function<void(int)> m_choose;
};

} // namespace knt
