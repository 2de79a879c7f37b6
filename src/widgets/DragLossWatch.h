#pragma once

// Watches the whole application for what ends a drag without a release: the mouse grab taken
// away, the window or the application deactivated, a popup shown. Installed as an application
// event filter while a drag runs; calls `lost` once, then stays quiet.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace knt {

class DragLossWatch final : public QObject {
public:
    explicit DragLossWatch(std::function<void()> lost, QObject* parent = nullptr)
        : QObject(parent), m_lost(std::move(lost))
    { }
    // No call any more (for a watch that is being let go while it may still see events).
    void disarm() { m_lost = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        bool lost = false;
        switch (event->type()) {
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            lost = true;
            break;
        case QEvent::Show:
            lost = watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup;
            break;
        default:
            break;
        }
        if (lost && m_lost) {
            auto f = std::move(m_lost);
            m_lost = nullptr;
            f();
        }
        return false;
    }

private:
    std::function<void()> m_lost;
};

} // namespace knt
