#include "media/QuickRender.h"

#include "media/ExportEntry.h"
#include "media/QuickRenderSheet.h"
#include "model/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <charconv>
#include <cmath>

namespace knt {

std::optional<std::string> quickRenderCacheKey(const TweenScene& scene, double start)
{
    std::string json;
    try {
        json = dumpSorted(scene.toJson());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, start);
    if (ec != std::errc())
        return std::nullopt;
    std::string number(buffer, end);
    if (number.find_first_of(".eEn") == std::string::npos)
        number += ".0";
    return json + "|start:" + number;
}

double quickRenderStart(const TweenScene& scene, double playhead, bool fromPlayhead)
{
    if (!fromPlayhead)
        return 0;
    const double m = std::min(playhead, scene.duration - 0.01);
    return (std::isfinite(m) && m >= 0) ? m : 0;
}

std::vector<exporter::VideoAudioClip> quickRenderVideoAudio(const std::vector<Layer>& layers, double start)
{
    std::vector<exporter::VideoAudioClip> out;
    collectVideoAudio(layers, 0.0, start, out);
    return out;
}

QuickRenderController::QuickRenderController(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_runner(defaultExportRunner())
{ }

QuickRenderSheet* QuickRenderController::sheet() const
{
    return m_sheet.data();
}

QuickRenderController::~QuickRenderController()
{
    if (m_job) {
        m_job->cancel();
        m_job.reset();
        QFile::remove(QString::fromStdString(m_activeMovie));
    }
    delete m_sheet;
}

void QuickRenderController::start(const TweenScene& scene, double playhead, bool fromPlayhead)
{
    if (m_state)
        return;
    const double t = quickRenderStart(scene, playhead, fromPlayhead);
    const auto key = quickRenderCacheKey(scene, t);
    if (key && m_cacheKey && *m_cacheKey == *key && !m_cacheMovie.empty() &&
        QFileInfo(QString::fromStdString(m_cacheMovie)).isFile()) {
        QuickRenderState replay;
        replay.phase = QuickRenderState::Phase::playing;
        replay.movie = m_cacheMovie;
        m_state = replay;
        refreshSheet();
        emit stateChanged();
        return;
    }
    if (m_job)
        return; // a closed render is still winding down; it finishes before a new one starts
    const std::string movie =
        QDir(QDir::tempPath())
            .filePath(
                QStringLiteral("kinetrope-quickrender-%1.mp4").arg(QString::fromStdString(Uuid::random().toString())))
            .toStdString();
    m_state = QuickRenderState{};
    m_activeMovie = movie;
    m_pendingKey = key;

    ExportJobSpec job;
    job.scenes = {scene};
    job.destination = movie;
    job.videoAudioClips = quickRenderVideoAudio(scene.layers, t);
    job.motionBlurSamples = 1;
    job.outputScale = 0.5;
    job.useGPU = false;
    job.startTime = t;
    const std::uint64_t generation = ++m_generation;
    m_job = std::make_unique<ExportJob>(std::move(job), m_runner);
    connect(m_job.get(), &ExportJob::progressed, this, [this, generation](double p) {
        if (generation != m_generation || !m_state || m_state->phase != QuickRenderState::Phase::rendering)
            return;
        m_state->progress = p;
        refreshSheet();
    });
    connect(m_job.get(), &ExportJob::previewed, this, [this, generation](const QImage& frame) {
        if (generation != m_generation || !m_state)
            return;
        m_state->liveFrame = frame;
        refreshSheet();
    });
    connect(
        m_job.get(), &ExportJob::ended, this,
        [this, generation](const ExportOutcome& outcome) { finished(generation, outcome); }, Qt::QueuedConnection);
    m_job->start();
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::finished(std::uint64_t generation, const ExportOutcome& outcome)
{
    std::unique_ptr<ExportJob> job = std::move(m_job);
    job.reset();
    const bool current = generation == m_generation && m_state;
    if (outcome.kind == ExportOutcome::Kind::finished) {
        m_cacheKey = m_pendingKey;
        m_cacheMovie = m_activeMovie;
        if (current) {
            m_state->phase = QuickRenderState::Phase::playing;
            m_state->movie = m_activeMovie;
        }
    } else {
        QFile::remove(QString::fromStdString(m_activeMovie));
        if (current) {
            if (outcome.kind == ExportOutcome::Kind::stopped) {
                m_state.reset();
            } else {
                m_state->phase = QuickRenderState::Phase::error;
                m_state->error = outcome.error;
            }
        }
    }
    m_activeMovie.clear();
    m_pendingKey.reset();
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::close()
{
    if (m_job) {
        m_job->cancel();
        ++m_generation; // the render's own completion no longer touches what is shown
        QFile::remove(QString::fromStdString(m_activeMovie));
    }
    m_state.reset();
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::refreshSheet()
{
    if (!m_showsSheet)
        return;
    if (!m_state) {
        if (m_sheet) {
            m_sheet->hide();
            m_sheet->deleteLater();
            m_sheet = nullptr;
        }
        return;
    }
    if (m_sheet && m_sheet->stateID() != m_state->id) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (!m_sheet) {
        m_sheet = new QuickRenderSheet(m_window);
        connect(m_sheet, &QuickRenderSheet::closeRequested, this, &QuickRenderController::close);
    }
    m_sheet->show(*m_state);
}

} // namespace knt
