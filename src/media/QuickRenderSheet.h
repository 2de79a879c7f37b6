#pragma once

// The quick-render sheet: preview and progress while rendering, the movie playing in a loop with its
// sound, a play/pause button and a scrubber when ready, the failure otherwise.

#include "media/QuickRender.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace knt {

class QuickRenderPlayer;

class QuickRenderSheet : public QDialog {
    Q_OBJECT
public:
    explicit QuickRenderSheet(QWidget* parent = nullptr);

    void show(const QuickRenderState& state);
    Uuid stateID() const { return m_id; }
    QString progressText() const;
    QuickRenderPlayer* player() const { return m_player; }

signals:
    void closeRequested();

protected:
    void reject() override;
    void hideEvent(QHideEvent* event) override;

private:
    Uuid m_id;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_preview = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
    QuickRenderPlayer* m_player = nullptr;
    QLabel* m_errorText = nullptr;
};

} // namespace knt
