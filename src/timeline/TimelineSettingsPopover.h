#pragma once

// The settings popover of the transport bar: snapping increment, what drags also snap to, ripple
// scope and play mode. Every control writes its preference at once through the preferences
// facade and follows its change signal, so every window agrees.

#include <QAbstractButton>
#include <QFrame>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;

namespace knt {

class Preferences;

// One choice row: a check circle (filled when chosen) and the label; the whole row takes clicks.
class TimelineOptionRow : public QAbstractButton {
    Q_OBJECT
public:
    TimelineOptionRow(const QString& label, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_chosen = false;
};

class TimelineSettingsPopover : public QFrame {
    Q_OBJECT
public:
    // `sceneCount` tells the play-mode rows to offer (two or more scenes: three rows).
    TimelineSettingsPopover(Preferences& prefs, std::function<int()> sceneCount, QWidget* parent = nullptr);

    // Shows the popover above `anchor` (its arrow edge on the anchor's top).
    void popUpAbove(QWidget* anchor);

    // For tests and accessibility: the section headers and the rows' labels with their states.
    QStringList headers() const;
    struct Option {
        QString key;
        QString raw;
        TimelineOptionRow* row;
    };
    const std::vector<Option>& options() const { return m_options; }
    TimelineOptionRow* option(const QString& label) const;
    QCheckBox* toggle(const QString& label) const;

private:
    void build();
    void sync();

    Preferences& m_prefs;
    std::function<int()> m_sceneCount;
    std::vector<Option> m_options;
    std::vector<std::pair<QString, QCheckBox*>> m_toggles;
    std::vector<QLabel*> m_headers;
    int m_builtForScenes = -1;
};

} // namespace knt
