/*
 * Builds the quick render cache key, start time and clip sound, and runs quick renders as export
 * jobs numbered by generation. `start` either replays the cached movie or launches a job, whose
 * signals are filtered by generation so only the shown render updates `m_state`. `finished`
 * retires a job, caching a successful movie and deleting a failed one. `close` cancels the shown
 * render but leaves it in `m_renders` until its end arrives, and `refreshSheet` mirrors `m_state`
 * into the sheet.
 */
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
        // Key-sorted JSON makes equal scenes give equal text. Any exception while encoding means
        // no key, so nothing is cached.
        json = dumpSorted(scene.toJson());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, start);
    if (ec != std::errc())
        return std::nullopt;
    std::string number(buffer, end);
    // A whole number such as 2 prints as "2" and becomes "2.0". Text such as "2.5", "1e+20", "inf"
    // or "nan" already contains one of these characters and stays unchanged.
    if (number.find_first_of(".eEn") == std::string::npos)
        number += ".0";
    return json + "|start:" + number;
}

double quickRenderStart(const TweenScene& scene, double playhead, bool fromPlayhead)
{
    if (!fromPlayhead)
        return 0;
    // Example: playhead 12 and duration 10 give 9.99. A NaN playhead, or a result below zero,
    // yields 0.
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

// Every tracked render, shown or winding down, is cancelled, released and has its temporary movie
// removed before the sheet is deleted.
QuickRenderController::~QuickRenderController()
{
    for (auto& [generation, render] : m_renders) {
        render.job->cancel();
        render.job.reset();
        QFile::remove(QString::fromStdString(render.movie));
    }
    delete m_sheet;
}

void QuickRenderController::start(const TweenScene& scene, double playhead, bool fromPlayhead)
{
    if (m_state)
        return;
    const double t = quickRenderStart(scene, playhead, fromPlayhead);
    const auto key = quickRenderCacheKey(scene, t);
    // A replay needs an encodable scene, a key equal to the cached key, and the cached file still
    // on disk. The state then goes straight to playing, with no job.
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
    // A random id per movie keeps a closed render that is still winding down from sharing a file
    // with a new one.
    const std::string movie =
        QDir(QDir::tempPath())
            .filePath(
                QStringLiteral("kinetrope-quickrender-%1.mp4").arg(QString::fromStdString(Uuid::random().toString())))
            .toStdString();
    m_state = QuickRenderState{};

    ExportJobSpec job;
    job.scenes = {scene};
    job.destination = movie;
    job.videoAudioClips = quickRenderVideoAudio(scene.layers, t);
    job.motionBlurSamples = 1;
    job.outputScale = 0.5;
    job.useGPU = false;
    job.startTime = t;
    // Generations start at 1, so 0 in `m_shownRender` can mean that none is shown.
    const std::uint64_t generation = ++m_generation;
    m_shownRender = generation;
    Render& render = m_renders[generation];
    render.key = key;
    render.movie = movie;
    render.job = std::make_unique<ExportJob>(std::move(job), m_runner);
    connect(render.job.get(), &ExportJob::progressed, this, [this, generation](double p) {
        if (generation != m_shownRender || !m_state || m_state->phase != QuickRenderState::Phase::rendering)
            return;
        m_state->progress = p;
        refreshSheet();
    });
    connect(render.job.get(), &ExportJob::previewed, this, [this, generation](const QImage& frame) {
        if (generation != m_shownRender || !m_state)
            return;
        m_state->liveFrame = frame;
        refreshSheet();
    });
    // `ended` is queued, so `finished` runs later from the event loop. `finished` destroys the
    // very job that emitted the signal.
    connect(
        render.job.get(), &ExportJob::ended, this,
        [this, generation](const ExportOutcome& outcome) { finished(generation, outcome); }, Qt::QueuedConnection);
    render.job->start();
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::finished(std::uint64_t generation, const ExportOutcome& outcome)
{
    // `extract` takes the entry out of the map. A generation that is no longer there has already
    // been handled and is ignored.
    auto node = m_renders.extract(generation);
    if (node.empty())
        return;
    Render render = std::move(node.mapped());
    render.job.reset();
    // A closed render's end leaves alone what is shown now (nothing, or a newer render).
    const bool current = generation == m_shownRender && m_state;
    if (generation == m_shownRender)
        m_shownRender = 0;
    if (outcome.kind == ExportOutcome::Kind::finished) {
        // Also a closed render that finished before it noticed: its movie is kept for a replay.
        m_cacheKey = render.key;
        m_cacheMovie = render.movie;
        if (current) {
            m_state->phase = QuickRenderState::Phase::playing;
            m_state->movie = render.movie;
        }
    } else {
        // A stopped or failed movie is deleted. If it is shown, stopped clears the state and the
        // sheet, while an error keeps the sheet with its message.
        QFile::remove(QString::fromStdString(render.movie));
        if (current) {
            if (outcome.kind == ExportOutcome::Kind::stopped) {
                m_state.reset();
            } else {
                m_state->phase = QuickRenderState::Phase::error;
                m_state->error = outcome.error;
            }
        }
    }
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::close()
{
    if (auto it = m_renders.find(m_shownRender); it != m_renders.end()) {
        // It winds down on its own; its end no longer touches what is shown.
        it->second.job->cancel();
        // The job stays in `m_renders`, so `isRendering` remains true until its queued end removes
        // it.
        QFile::remove(QString::fromStdString(it->second.movie));
    }
    m_shownRender = 0;
    m_state.reset();
    refreshSheet();
    emit stateChanged();
}

void QuickRenderController::refreshSheet()
{
    // Without a sheet, which is the test setting, nothing is shown or deleted.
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
    // A state with a new id, such as a replay after a close, gets a fresh sheet instead of reusing
    // the old one.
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
