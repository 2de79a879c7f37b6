// Small helpers shared by the layer panel's files (the panel, its list view and its add actions).
#pragma once

#include "editor/EditorState.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace knt::layerpanel {

inline const std::vector<Layer>& sceneLayers(const EditorState& state)
{
    return state.activeScene().layers;
}

inline QColor secondaryColor(const QWidget* w)
{
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace knt::layerpanel
