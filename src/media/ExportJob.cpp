/*
 * Runs an ExportJobSpec on its own QThread and reports back through Qt signals.
 * defaultExportRunner turns the spec into engine options and picks the GPU or CPU engine and its
 * all-scenes or single-scene entry point. ExportJob::start copies the spec, runner and cancel
 * token into the thread, so the worker reads no member of the job. Whatever the runner throws
 * becomes an ExportOutcome through outcomeOfCurrentException, and ended carries it once the runner
 * returns.
 */
#include "media/ExportJob.h"

#include "export/core/ExportError.h"
#include "export/core/Exporter.h"
#include "export/cpu/CpuFrameRenderer.h"
#include "export/gpu/ExporterGPU.h"
#include "export/gpu/GPUExportError.h"

#include <QMetaObject>
#include <QPointer>

namespace knt {

// A spec with allScenes false must hold at least one scene, because front() is read without a
// check; planExportJob puts exactly one there.
ExportRunner defaultExportRunner()
{
    return
        [](const ExportJobSpec& job, const exporter::ExportCallbacks& callbacks, const exporter::CancelToken& cancel) {
            exporter::ExportOptions options;
            options.startTime = job.startTime;
            options.audio = job.audio;
            options.videoAudioClips = job.videoAudioClips;
            options.motionBlurSamples = job.motionBlurSamples;
            options.outputScale = job.outputScale;
            if (job.useGPU) {
                if (job.allScenes)
                    gpu::ExporterGPU::exportMP4(job.scenes, job.destination, options, callbacks, &cancel);
                else
                    gpu::ExporterGPU::exportMP4(job.scenes.front(), job.destination, options, callbacks, &cancel);
                return;
            }
            cpu::CpuFrameRenderer renderer;
            if (job.allScenes)
                exporter::exportMP4(job.scenes, job.destination, options, renderer, callbacks, &cancel);
            else
                exporter::exportMP4(job.scenes.front(), job.destination, options, renderer, callbacks, &cancel);
        };
}

// Must be called inside a catch handler. The bare throw rethrows the exception being handled, and
// with none active it calls std::terminate. The engine-specific handlers come before
// std::exception, so their cancellation kinds are checked first and map to stopped with no text.
ExportOutcome outcomeOfCurrentException()
{
    try {
        throw;
    } catch (const exporter::ExportError& e) {
        if (e.kind() == exporter::ExportError::Kind::userCancelled)
            return {ExportOutcome::Kind::stopped, {}};
        return {ExportOutcome::Kind::failed, e.description()};
    } catch (const gpu::GPUExportError& e) {
        if (e.kind() == gpu::GPUExportError::Kind::cancelled)
            return {ExportOutcome::Kind::stopped, {}};
        return {ExportOutcome::Kind::failed, e.description()};
    } catch (const std::exception& e) {
        return {ExportOutcome::Kind::failed, e.what()};
    } catch (...) {
        return {ExportOutcome::Kind::failed, "The export failed for an unknown reason."};
    }
}

ExportJob::ExportJob(ExportJobSpec spec, ExportRunner runner, QObject* parent)
    : QObject(parent)
    , m_spec(std::move(spec))
    , m_runner(std::move(runner))
    , m_cancel(std::make_shared<exporter::CancelToken>())
{
    // Registration lets ExportOutcome travel through queued connections, which copy their
    // arguments across threads.
    qRegisterMetaType<knt::ExportOutcome>();
}

ExportJob::~ExportJob()
{
    // Cancels first so the engine can return, then blocks until the worker ends. This wait is what
    // keeps the worker's QPointer to the job valid.
    if (m_thread) {
        m_cancel->cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void ExportJob::start()
{
    // A second call does nothing, even after the thread has finished, so a job runs at most once.
    if (m_thread)
        return;
    QPointer<ExportJob> self(this);
    // The worker holds its own reference to the token, so cancel() and the destructor reach the
    // same token the engine checks.
    auto cancel = m_cancel;
    auto runner = m_runner;
    auto spec = m_spec;
    m_thread = QThread::create([self, cancel, runner, spec]() {
        // Signals are emitted from the worker; queued connections deliver them on the GUI thread.
        // The job waits for this thread in its destructor, so `self` stays valid while it runs.
        exporter::ExportCallbacks callbacks;
        callbacks.progress = [self](double p) {
            if (self)
                emit self->progressed(p);
        };
        callbacks.preview = [self](const QImage& frame) {
            if (self)
                emit self->previewed(frame);
        };
        // The outcome stays finished when the runner returns without throwing, even after cancel()
        // was called.
        ExportOutcome outcome;
        try {
            runner(spec, callbacks, *cancel);
        } catch (...) {
            outcome = outcomeOfCurrentException();
        }
        if (self)
            emit self->ended(outcome);
    });
    m_thread->start();
}

void ExportJob::cancel()
{
    m_cancel->cancel();
}

// False before start() and once the worker's function has returned.
bool ExportJob::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

} // namespace knt
