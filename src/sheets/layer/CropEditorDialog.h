#pragma once

// The crop editor: a window-modal dialog over the document window with the layer's source (image
// data, or the video's frame at the clip's source start, decoded off the main thread), the crop
// overlay, Auto, Reset, Cancel and Done, and arrow-key nudges of the selected handle (1 preview
// pixel, 10 with Shift). Done writes the crop as one step "Edit Crop"; every other way the dialog
// closes (Cancel, Escape, the title bar, the window going away) puts back what opening changed.

#include "commands/CropEdit.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace knt {

class CropOverlay;
class EditorState;

// The frame of the video at `path` shown at `seconds` (rotation applied, full pixel size); a null
// image when the path is empty or no frame can be made.
QImage videoPosterImage(const std::string& path, double seconds);

class CropEditorDialog final : public QDialog {
    Q_OBJECT
public:
    CropEditorDialog(EditorState& state, CropEditorSession session, QWidget* parent = nullptr);
    ~CropEditorDialog() override;

    const Rect& crop() const;
    bool loading() const { return m_loading; }
    CropOverlay* overlay() const { return m_overlay; }
    QPushButton* autoButton() const { return m_auto; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* unavailableLabel() const { return m_unavailable; }
    const CropEditorSession& session() const { return m_session; }

    void autoDetect();
    void resetCrop();
    void done(int result) override;

Q_SIGNALS:
    // The preview attempt ended (for tests and the demo).
    void previewSettled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Arrow keys typed while a button has focus come here too (buttons would move focus with them).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPreview();
    void settle(QImage preview);
    // Cancel's clean-up; once.
    void finish(bool commit);

    QPointer<EditorState> m_state;
    CropEditorSession m_session;
    bool m_finished = false;
    bool m_loading = true;
    QFutureWatcher<QImage>* m_watcher = nullptr;
    QStackedWidget* m_area = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_unavailable = nullptr;
    CropOverlay* m_overlay = nullptr;
    QPushButton* m_auto = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;
};

// "KNTShowCropEditor" in the document window `window`: `userInfo` as the command carries it
// ("layerID" a Uuid of a layer of the active scene, "freshToggle" a bool). Opens the dialog only in
// the active window, when no crop editor is open and the layer is found; else nullptr, no change.
// The dialog deletes itself when it closes.
CropEditorDialog* presentCropEditor(EditorState& state, const QVariantMap& userInfo, QWidget* window);
CropEditorDialog* presentCropEditor(EditorState& state, const Uuid& layerID, QWidget* window, bool freshToggle = false);

} // namespace knt
