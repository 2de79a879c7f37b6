#pragma once

// The export configuration sheet and the export progress sheet: window-modal dialogs of the
// document window.

#include "media/ExportEntry.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace knt {

class ExportConfigSheet : public QDialog {
    Q_OBJECT
public:
    using FilenameFor = std::function<std::string(const ExportTarget&)>;

    ExportConfigSheet(const ExportSheetState& state, FilenameFor filenameFor, QWidget* parent = nullptr);

    // The current choices.
    ExportSheetResult result() const;
    // Whether Save… may be pressed: the name is not blank.
    bool canContinue() const;

    // For tests and scripting.
    QComboBox* scenesPicker() const { return m_scenes; }
    QComboBox* sizePicker() const { return m_size; }
    QComboBox* blurPicker() const { return m_blur; }
    QCheckBox* audioToggle() const { return m_audio; }
    QLineEdit* filenameField() const { return m_filename; }
    QPushButton* saveButton() const { return m_save; }

signals:
    void continued(const knt::ExportSheetResult& result);

private:
    void targetChanged();
    void submit();

    ExportSheetState m_state;
    FilenameFor m_filenameFor;
    ExportTarget m_target;
    int m_blurValue = 1;
    double m_scaleValue = 1.0;
    QComboBox* m_scenes = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_blur = nullptr;
    QCheckBox* m_audio = nullptr;
    QLineEdit* m_filename = nullptr;
    QPushButton* m_save = nullptr;
    bool m_submitted = false;
};

class ExportProgressSheet : public QDialog {
    Q_OBJECT
public:
    explicit ExportProgressSheet(QWidget* parent = nullptr);

    // Shows the state: the failure layout when `error` is present, else progress with the frame.
    void show(std::optional<double> progress, const std::optional<std::string>& error, const QImage& liveFrame,
              bool canStop);

    QString percentLabelText() const;
    bool stopVisible() const;
    bool showsFailure() const;

signals:
    void stopRequested();
    void dismissed();

protected:
    void reject() override;

private:
    QStackedWidget* m_pages = nullptr;
    QLabel* m_preview = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_ok = nullptr;
    QImage m_frame;
};

} // namespace knt
