#pragma once

// The scene strip's transition popover (see TransitionPopover.cpp).

#include "model/Scene.h"

#include <QFrame>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <vector>

class QToolButton;

namespace knt {

class NumberField;
class NumberFieldBinding;
class SceneStrip;

// The transition popover of one scene index.
class TransitionPopover : public QFrame {
    Q_OBJECT
public:
    TransitionPopover(SceneStrip& strip, std::int64_t index, QWidget* parent = nullptr);
    NumberField* durationField() const { return m_duration; }
    // The rows: "None" then the five kinds.
    QToolButton* row(int i) const { return m_rows.at(static_cast<std::size_t>(i)); }
    void refresh();
    // Keeps the popover's bottom edge just above this global point, centred on it.
    void setAnchor(QPoint globalTopCentre);

private:
    std::optional<SceneTransition> transition() const;
    void putTransition(const std::optional<SceneTransition>& transition);
    void bindDuration();
    void recordDuration(const std::optional<SceneTransition>& before);

    SceneStrip& m_strip;
    std::int64_t m_index;
    std::vector<QToolButton*> m_rows;
    QWidget* m_durationRow = nullptr;
    NumberField* m_duration = nullptr;
    NumberFieldBinding* m_durationBinding = nullptr;
    // The transition when the duration field took focus (none while it has no focus).
    std::optional<std::optional<SceneTransition>> m_focusTransition;
    std::optional<QPoint> m_anchor;
};

} // namespace knt
