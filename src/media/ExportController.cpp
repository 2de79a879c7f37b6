/*
 * Runs an MP4 export for the window. startExport opens a config sheet, confirm asks for a save
 * path, and runPipeline plans and starts an ExportJob. The job's progress, preview and end signals
 * feed a progress sheet. The shared state is the config sheet, the running job, the progress
 * value, the error and the last preview frame; canStart refuses while any of the job, the config
 * sheet or the error is present. refreshSheet shows the progress sheet whenever there is progress
 * or an error and tears it down otherwise. stateChanged follows each change so listeners can
 * re-query.
 */
#include "media/ExportController.h"

#include "media/ExportSheets.h"
#include "media/MediaPrompts.h"
#include "model/PreferenceStore.h"

#include <QFileInfo>
#include <QWidget>

namespace knt {

ExportController::ExportController(QWidget* window, PreferenceStore& prefs, MediaPrompts& prompts, Hooks hooks,
                                   QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_prefs(prefs)
    , m_prompts(prompts)
    , m_hooks(std::move(hooks))
    , m_runner(defaultExportRunner())
{ }

ExportController::~ExportController()
{
    // Closing the window cancels a running export; the job waits for its worker.
    if (m_job)
        m_job->cancel();
    m_job.reset();
    delete m_config;
    delete m_sheet;
}

ExportConfigSheet* ExportController::configSheet() const
{
    return m_config.data();
}

ExportProgressSheet* ExportController::progressSheet() const
{
    return m_sheet.data();
}

bool ExportController::canStart() const
{
    // A shown error blocks a new export until dismiss clears it.
    return !m_job && !m_config && !m_error;
}

void ExportController::startExport()
{
    if (!canStart())
        return;
    const TweenDocument& doc = m_hooks.document();
    // Absent hooks give empty strings to exportBaseName.
    const std::string base = exportBaseName(m_hooks.documentPath ? m_hooks.documentPath() : std::string(),
                                            m_hooks.windowTitle ? m_hooks.windowTitle() : std::string());
    const ExportSheetState state = makeExportSheetState(doc, base, m_prefs);
    const std::int64_t active = doc.activeSceneIndex;
    auto* sheet = new ExportConfigSheet(
        state,
        [state, active](const ExportTarget& t) { return exportFilename(state.baseName, t, state.scenes, active); },
        m_window);
    // The sheet deletes itself when closed, and its destruction emits stateChanged because closing
    // it changes what canStart returns.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_config = sheet;
    connect(sheet, &QObject::destroyed, this, &ExportController::stateChanged);
    connect(sheet, &ExportConfigSheet::continued, this, [this, sheet](const ExportSheetResult& result) {
        // The config sheet is closed before the save prompt appears.
        sheet->accept();
        confirm(result);
    });
    sheet->open();
    emit stateChanged();
}

void ExportController::confirm(const ExportSheetResult& result)
{
    const TweenDocument& doc = m_hooks.document();
    // The scenes are copied before the prompt, so the export uses the document as it stood when
    // the sheet was continued.
    const std::vector<TweenScene> scenes = doc.scenes;
    const std::int64_t active = doc.activeSceneIndex;
    const auto destination = m_prompts.chooseSaveFile(
        QStringLiteral("Export MP4"), QString::fromStdString(result.filename), QStringLiteral("MPEG-4 Movie (*.mp4)"));
    // A cancelled prompt or an empty path starts nothing and stores no choices.
    if (!destination || destination->isEmpty())
        return;
    storeExportChoices(m_prefs, result);
    runPipeline(scenes, active, result.target, result.motionBlurSamples, result.includeAudio, result.outputScale,
                destination->toStdString());
}

void ExportController::runPipeline(const std::vector<TweenScene>& scenes, std::int64_t activeIdx,
                                   const ExportTarget& target, int motionBlurSamples, bool includeAudio,
                                   double outputScale, const std::string& destination)
{
    if (m_job)
        return;
    const bool useGPU = m_prefs.boolValue(prefkeys::useGPUExporter, false);
    std::string planError;
    auto spec = planExportJob(m_hooks.document(), scenes, activeIdx, target, motionBlurSamples, includeAudio,
                              outputScale, destination, useGPU, &planError);
    m_progress.reset();
    m_error.reset();
    // A plan failure shows its error in the progress sheet with no job behind it.
    if (!spec) {
        m_error = planError;
        refreshSheet();
        emit stateChanged();
        return;
    }
    m_destination = destination;
    m_progress = 0.0;
    m_job = std::make_unique<ExportJob>(std::move(*spec), m_runner);
    connect(m_job.get(), &ExportJob::progressed, this, [this](double p) {
        // Ignores a signal that arrives after finish has taken the job.
        if (!m_job)
            return;
        m_progress = p;
        refreshSheet();
    });
    connect(m_job.get(), &ExportJob::previewed, this, [this](const QImage& frame) {
        if (!m_job)
            return;
        m_liveFrame = frame;
        refreshSheet();
    });
    // Queued, so finish runs from the event loop after the ended emission has returned, instead of
    // deleting the job while it is still emitting.
    connect(m_job.get(), &ExportJob::ended, this, &ExportController::finish, Qt::QueuedConnection);
    m_job->start();
    refreshSheet();
    emit stateChanged();
}

void ExportController::finish(const ExportOutcome& outcome)
{
    // The worker has emitted its last signal; deleting the job waits for it to return.
    std::unique_ptr<ExportJob> job = std::move(m_job);
    job.reset();
    m_progress.reset();
    m_liveFrame = QImage();
    const QString destination = QString::fromStdString(m_destination);
    switch (outcome.kind) {
    case ExportOutcome::Kind::finished:
        m_prompts.reveal(destination);
        break;
    case ExportOutcome::Kind::stopped:
        // A stopped export is revealed only if it left a file behind.
        if (QFileInfo(destination).isFile())
            m_prompts.reveal(destination);
        break;
    case ExportOutcome::Kind::failed:
        // The error keeps the sheet visible and canStart false until dismiss.
        m_error = outcome.error;
        break;
    }
    refreshSheet();
    emit stateChanged();
    emit exportEnded(outcome);
}

void ExportController::stop()
{
    if (m_job)
        m_job->cancel();
}

void ExportController::dismiss()
{
    m_progress.reset();
    m_error.reset();
    m_liveFrame = QImage();
    refreshSheet();
    emit stateChanged();
}

void ExportController::refreshSheet()
{
    // For example, progress 0.4 with no error shows the sheet with stop enabled. After a failed
    // finish, only the error is shown and the job flag is false.
    const bool visible = m_progress.has_value() || m_error.has_value();
    if (!visible) {
        if (m_sheet) {
            m_sheet->hide();
            // deleteLater is used because refreshSheet can run from the sheet's own dismissed
            // signal through dismiss.
            m_sheet->deleteLater();
            m_sheet = nullptr;
        }
        return;
    }
    if (!m_sheet) {
        m_sheet = new ExportProgressSheet(m_window);
        connect(m_sheet, &ExportProgressSheet::stopRequested, this, &ExportController::stop);
        connect(m_sheet, &ExportProgressSheet::dismissed, this, &ExportController::dismiss);
    }
    m_sheet->show(m_progress, m_error, m_liveFrame, m_job != nullptr);
}

} // namespace knt
