#pragma once

// The export command of one document window: proposes settings in the configuration sheet, asks
// for the destination, stores the choices, runs the export on a worker and shows its progress.

#include "media/ExportEntry.h"
#include "media/ExportJob.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace knt {

class ExportConfigSheet;
class ExportProgressSheet;
class MediaPrompts;
class PreferenceStore;

class ExportController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<const TweenDocument&()> document;
        std::function<std::string()> documentPath; // empty for an untitled document
        std::function<std::string()> windowTitle;
    };

    ExportController(QWidget* window, PreferenceStore& prefs, MediaPrompts& prompts, Hooks hooks,
                     QObject* parent = nullptr);
    ~ExportController() override;

    // Opens the configuration sheet; nothing unless `canStart()`.
    void startExport();
    // No export runs and none of its sheets asks anything: the export command is offered.
    bool canStart() const;
    // The sheet's confirm step: asks for the destination, stores the choices, starts the export.
    void confirm(const ExportSheetResult& result);
    // Plans and starts an export to `destination`.
    void runPipeline(const std::vector<TweenScene>& scenes, std::int64_t activeIdx, const ExportTarget& target,
                     int motionBlurSamples, bool includeAudio, double outputScale, const std::string& destination);
    // Cancels the running export and changes nothing else: the progress sheet shows the export
    // until the engine has finished the partial movie, and the export's end closes it.
    void stop();
    void dismiss();

    bool isExporting() const { return m_job != nullptr; }
    std::optional<double> progress() const { return m_progress; }
    const std::optional<std::string>& error() const { return m_error; }
    const QImage& liveFrame() const { return m_liveFrame; }
    ExportConfigSheet* configSheet() const;
    ExportProgressSheet* progressSheet() const;

    // Tests replace the engine.
    void setRunner(ExportRunner runner) { m_runner = std::move(runner); }

signals:
    void stateChanged();
    void exportEnded(const knt::ExportOutcome& outcome);

private:
    void refreshSheet();
    void finish(const ExportOutcome& outcome);

    QPointer<QWidget> m_window;
    PreferenceStore& m_prefs;
    MediaPrompts& m_prompts;
    Hooks m_hooks;
    ExportRunner m_runner;
    std::unique_ptr<ExportJob> m_job;
    std::string m_destination;
    std::optional<double> m_progress;
    std::optional<std::string> m_error;
    QImage m_liveFrame;
    QPointer<ExportConfigSheet> m_config;
    QPointer<ExportProgressSheet> m_sheet;
};

} // namespace knt
