#pragma once

// The editor of the active scene, shown when nothing is selected: its name (with two or more
// scenes), size and presets, frame rate, duration with its fit menu, end pause and background.
// Values are set in place on refresh(); a focused field or a running drag is never rewritten.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace knt {
class EditorState;
struct TweenScene;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
class InspectorPopUp;
class ColorSwatch;
class NumberRow;
class NumberBinding;

class SceneEditor : public QWidget {
    Q_OBJECT
public:
    SceneEditor(EditorState& state, InspectorEngine& engine, QWidget* parent = nullptr);
    void refresh();
    bool busy() const;

    QLineEdit* nameField() const { return m_nameField; }
    QLabel* titleLabel() const { return m_title; }
    InspectorPopUp* presetPopUp() const { return m_preset; }
    NumberRow* row(const QString& label) const;
    QToolButton* fitButton() const { return m_fit; }
    ColorSwatch* backgroundSwatch() const { return m_background; }

private:
    struct SceneRow {
        QString label;
        std::string action;
        double minValue;
        double step;
        bool integer;
        std::function<double(const TweenScene&)> read;
        std::function<void(TweenScene&, double)> write;
        NumberRow* row = nullptr;
        NumberBinding* binding = nullptr;
    };
    void addSceneRow(QWidget* section, SceneRow spec);

    EditorState& m_state;
    InspectorEngine& m_engine;
    QLabel* m_title = nullptr;
    QLineEdit* m_nameField = nullptr;
    InspectorPopUp* m_preset = nullptr;
    QToolButton* m_fit = nullptr;
    ColorSwatch* m_background = nullptr;
    std::vector<SceneRow> m_rows;
};

} // namespace knt::inspector
