#include "export/gpu/ExporterGPU.h"

#include "export/core/ExportError.h"
#include "export/core/FramePipeline.h"
#include "export/core/MotionBlur.h"
#include "export/core/MovieWriter.h"
#include "export/cpu/CpuFrameRenderer.h"
#include "export/gpu/Compositor.h"
#include "export/gpu/GlContext.h"
#include "export/gpu/GpuLayerTree.h"
#include "model/Scene.h"
#include "render/paint/PaintingThreads.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace knt::gpu {

using exporter::ExportError;

namespace {

PlanTransitionKind planKind(SceneTransitionKind kind)
{
    switch (kind) {
    case SceneTransitionKind::fade:
        return PlanTransitionKind::fade;
    case SceneTransitionKind::slideL:
        return PlanTransitionKind::slideL;
    case SceneTransitionKind::slideR:
        return PlanTransitionKind::slideR;
    case SceneTransitionKind::push:
        return PlanTransitionKind::push;
    case SceneTransitionKind::zoom:
        return PlanTransitionKind::zoom;
    }
    return PlanTransitionKind::fade;
}

// The GL objects of one export. The compositor's GL objects are deleted with the context current
// on the thread that ends the export.
struct GlResources {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Compositor> compositor;
    ~GlResources()
    {
        if (context)
            context->makeCurrent();
        compositor.reset();
    }
};

// Keeps the context current on the rendering thread for one frame and releases it however the
// frame ends, so the thread that ends the export can take it back.
struct CurrentFor {
    GlContext& context;
    explicit CurrentFor(GlContext& c) : context(c)
    {
        if (!context.makeCurrent())
            throw GPUExportError::noOpenGLDevice();
    }
    ~CurrentFor() { context.doneCurrent(); }
};

struct RenderedFrame {
    exporter::PreparedFrame prepared;
    QImage preview;
};

// Builds the frames' trees (drawing the layer bodies with the scene painter) on painting threads
// (startPaintingThreads, as every painting worker), a few frames ahead of the GL thread, which takes
// them in frame order. Thread k of K builds frames k, k + K, k + 2K, … with a tree builder of its
// own, made, used and dropped on that thread, so each builder's caches and video decoders see its
// frames one after another.
class TreeBuilderThreads {
public:
    using Build = std::function<std::vector<GpuNode>(GpuSceneBuilder&, std::int64_t)>;

    TreeBuilderThreads(std::int64_t count, int threads, const ExporterGPU::BuilderFactory& makeBuilder, Build build)
        : m_count(count), m_threads(std::max(threads, 1)), m_makeBuilder(makeBuilder), m_build(std::move(build))
    {
        m_running = m_threads;
        startPaintingThreads(m_threads, [this](int k) {
            run(k);
            std::lock_guard lock(m_mutex);
            --m_running;
            m_changed.notify_all();
        });
    }

    ~TreeBuilderThreads()
    {
        {
            std::unique_lock lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_running == 0; });
        }
        releasePaintingThreads(m_threads);
    }

    // The trees of the next frame, waiting for them; rethrows what building them threw.
    std::vector<GpuNode> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready.count(m_taken) || m_error; });
        auto it = m_ready.find(m_taken);
        if (it == m_ready.end())
            std::rethrow_exception(m_error);
        std::vector<GpuNode> trees = std::move(it->second);
        m_ready.erase(it);
        ++m_taken;
        lock.unlock();
        m_changed.notify_all();
        return trees;
    }

private:
    void run(int k)
    {
        std::unique_ptr<GpuSceneBuilder> builder;
        for (std::int64_t i = k; i < m_count; i += m_threads) {
            {
                std::unique_lock lock(m_mutex);
                // At most two frames per thread ahead of the one the GL thread waits for.
                m_changed.wait(lock, [&] { return m_stop || m_error || i - m_taken < 2 * m_threads; });
                if (m_stop || m_error)
                    break;
            }
            try {
                if (!builder)
                    builder = m_makeBuilder ? m_makeBuilder() : makeDefaultSceneBuilder();
                std::vector<GpuNode> trees = m_build(*builder, i);
                std::lock_guard lock(m_mutex);
                m_ready.emplace(i, std::move(trees));
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            m_changed.notify_all();
        }
        builder.reset();
    }

    const std::int64_t m_count;
    const int m_threads;
    ExporterGPU::BuilderFactory m_makeBuilder;
    Build m_build;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::int64_t, std::vector<GpuNode>> m_ready;
    std::int64_t m_taken = 0;
    std::exception_ptr m_error;
    bool m_stop = false;
    int m_running = 0; // threads still in run()
};

// Tree threads worth starting: compositing (the software rasteriser uses every core) and encoding
// are the larger share of a frame, so a second tree thread is all that pays.
int treeThreadCount()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 4, 1, 2);
}

void applyPlacement(GpuNode& scene, const ScenePlacement& placement, QSize size)
{
    const double cx = size.width() / 2.0, cy = size.height() / 2.0;
    const QTransform about = QTransform::fromTranslate(-cx, -cy) *
        QTransform::fromScale(placement.scale, placement.scale) * QTransform::fromTranslate(cx + placement.shiftX, cy);
    scene.transform = scene.transform * about;
    scene.opacity *= std::clamp(placement.opacity, 0.0, 1.0);
    scene.isolate = true;
}

} // namespace

std::vector<PlanScene> planScenes(const std::vector<TweenScene>& scenes)
{
    std::vector<PlanScene> out;
    out.reserve(scenes.size());
    for (const TweenScene& s : scenes) {
        PlanScene p;
        p.duration = s.duration;
        p.endPause = s.endPause;
        if (s.transition)
            p.transition = PlanTransition{planKind(s.transition->kind), s.transition->duration};
        out.push_back(p);
    }
    return out;
}

GpuNode frameLayer(const FramePlanItem& item, int j, int n, int fps, QSize size, const std::vector<TweenScene>& scenes,
                   GpuSceneBuilder& builder, const exporter::ExportScenes* held)
{
    const auto build = [&](const TweenScene& scene, double time) {
        return builder.buildSharedSceneLayer(scene, held ? held->layersOf(scene) : nullptr, time, size.width(),
                                             size.height());
    };
    const SubFrameTimes times = subFrameTimes(item, j, n, fps);
    const auto valid = [&](int index) { return index >= 0 && std::size_t(index) < scenes.size(); };
    if (!valid(item.outScene)) {
        GpuNode black;
        black.fill = Qt::black;
        black.fillRect = QRectF(0, 0, size.width(), size.height());
        return black;
    }
    GpuNode outgoing = build(scenes[std::size_t(item.outScene)], times.outTime);
    if (!(item.inScene && times.inTime && item.transition && valid(*item.inScene)))
        return outgoing;

    GpuNode container;
    container.fill = Qt::black;
    container.fillRect = QRectF(0, 0, size.width(), size.height());
    GpuNode incoming = build(scenes[std::size_t(*item.inScene)], *times.inTime);
    const TransitionPlacement placement =
        transitionPlacement(item.transition->kind, item.transitionProgress, size.width());
    applyPlacement(outgoing, placement.outgoing, size);
    applyPlacement(incoming, placement.incoming, size);
    container.children.push_back(std::move(outgoing));
    container.children.push_back(std::move(incoming));
    return container;
}

double ExporterGPU::renderVideo(const std::vector<TweenScene>& scenes, const std::string& destination,
                                std::span<const double> startTimes, const exporter::ExportOptions& options,
                                const exporter::ExportCallbacks& callbacks, const exporter::CancelToken* cancel,
                                const BuilderFactory& makeBuilder)
{
    const auto started = std::chrono::steady_clock::now();
    if (scenes.empty())
        throw GPUExportError::writerSetupFailed("No scenes to render");

    GlResources gl;
    gl.context = GlContext::create();
    if (!gl.context)
        throw GPUExportError::noOpenGLDevice();
    gl.compositor = Compositor::create();
    if (!gl.compositor)
        throw GPUExportError::noOpenGLDevice();
    gl.context->doneCurrent();

    const exporter::ExportScenes held(scenes); // the export works on its own copy
    const std::vector<TweenScene>& copy = held.scenes();
    const TweenScene& first = copy.front();
    const int fps = exporter::effectiveFps(int(std::clamp<std::int64_t>(first.fps, 1, INT_MAX)));
    const QSize size = exporter::outputPixelSize(first.width, first.height, options.outputScale);
    if (size.width() > exporter::kMaxOutputSide || size.height() > exporter::kMaxOutputSide)
        throw GPUExportError::writerSetupFailed("output size " + std::to_string(size.width()) + " × " +
                                                std::to_string(size.height()) + " is too large");
    const std::vector<PlanScene> planned = planScenes(copy);
    std::vector<FramePlanItem> plan;
    try {
        plan = makeFramePlan(planned, copy.size() == 1 ? startTimes : std::span<const double>(), fps);
    } catch (const std::length_error& e) {
        throw GPUExportError::writerSetupFailed(e.what());
    }
    const int n = subFrameCount(options.motionBlurSamples);
    const auto frameCount = std::int64_t(plan.size());

    exporter::MovieSettings settings;
    settings.size = size;
    settings.fps = fps;
    settings.frameCount = frameCount;
    settings.audio = options.audio;
    settings.videoAudioClips = options.videoAudioClips;
    settings.temporaryPrefix = "kinetrope-gpu-";

    exporter::MovieWriter writer; // an unfinished movie is discarded when the writer goes
    try {
        writer.open(destination, settings);
    } catch (const ExportError& e) {
        throw GPUExportError::writerSetupFailed(e.description());
    }

    std::unique_ptr<exporter::FrameConverter> converter;
    const bool wantsPreview = bool(callbacks.preview);

    TreeBuilderThreads trees(frameCount, treeThreadCount(), makeBuilder, [&](GpuSceneBuilder& builder, std::int64_t i) {
        std::vector<GpuNode> subFrames;
        subFrames.reserve(std::size_t(n));
        for (int j = 0; j < n; ++j)
            subFrames.push_back(frameLayer(plan[std::size_t(i)], j, n, fps, size, copy, builder, &held));
        return subFrames;
    });

    exporter::FramePipelineFunctions<RenderedFrame> functions;
    functions.produce = [&](std::int64_t i, int) {
        const std::vector<GpuNode> subFrames = trees.take();
        QImage image;
        {
            CurrentFor current(*gl.context);
            image = gl.compositor->render(subFrames, size);
        }
        if (image.isNull())
            throw GPUExportError::textureAllocFailed();
        if (!converter)
            converter = std::make_unique<exporter::FrameConverter>(size);
        RenderedFrame frame;
        try {
            frame.prepared = converter->convert(image);
        } catch (const ExportError& e) {
            throw GPUExportError::appendFailed(i, e.description());
        }
        if (wantsPreview && i % 6 == 0)
            frame.preview = std::move(image);
        return frame;
    };
    functions.consume = [&](std::int64_t i, RenderedFrame& frame) {
        if (wantsPreview && i % 6 == 0 && !frame.preview.isNull())
            callbacks.preview(frame.preview);
        try {
            writer.append(std::move(frame.prepared));
        } catch (const ExportError& e) {
            throw GPUExportError::appendFailed(i, e.message().empty() ? e.description() : e.message());
        }
        if (callbacks.progress)
            callbacks.progress(double(i + 1) / double(frameCount));
    };

    exporter::FramePipelineOptions pipelineOptions;
    pipelineOptions.workers = 1;     // one GL context, one rendering thread
    pipelineOptions.maxInFlight = 3; // render ahead of the encoder by a couple of frames

    std::int64_t written = 0;
    try {
        if (!(cancel && cancel->isCancelled()))
            written = exporter::runFramePipeline(frameCount, pipelineOptions, functions, cancel);
    } catch (const GPUExportError&) {
        throw;
    } catch (const ExportError& e) {
        throw GPUExportError::appendFailed(writer.framesWritten(), e.description());
    } catch (const std::exception& e) {
        throw GPUExportError::appendFailed(writer.framesWritten(), e.what());
    }

    if ((cancel && cancel->isCancelled()) || written < frameCount) {
        try {
            writer.finishPartial();
        } catch (const std::exception&) {
            // The partial movie is a courtesy; the cancellation is what the caller hears of.
        }
        throw GPUExportError::cancelled();
    }
    try {
        writer.finish();
    } catch (const ExportError& e) {
        throw GPUExportError::writerSetupFailed("finish: " + e.description());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

bool ExporterGPU::isSoftwareRasterizer(const std::string& glRenderer)
{
    std::string lower = glRenderer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"}) {
        if (lower.find(name) != std::string::npos)
            return true;
    }
    return false;
}

std::string ExporterGPU::FrameSourceChoice::description() const
{
    return cpuRenderer ? "CPU frame renderer (OpenGL device " + glRenderer + " is a software rasteriser)"
                       : "OpenGL (" + glRenderer + ")";
}

ExporterGPU::FrameSourceChoice ExporterGPU::chooseFrameSource(exporter::GpuFrameSource source)
{
    std::unique_ptr<GlContext> context = GlContext::create();
    if (!context)
        throw GPUExportError::noOpenGLDevice();
    FrameSourceChoice choice;
    choice.glRenderer = context->renderer();
    context->doneCurrent();
    switch (source) {
    case exporter::GpuFrameSource::openGL:
        choice.cpuRenderer = false;
        break;
    case exporter::GpuFrameSource::cpuRenderer:
        choice.cpuRenderer = true;
        break;
    case exporter::GpuFrameSource::automatic:
        choice.cpuRenderer = isSoftwareRasterizer(choice.glRenderer);
        break;
    }
    return choice;
}

QImage cpuFrameImage(const FramePlanItem& item, int j, int n, int fps, QSize size,
                     const std::vector<TweenScene>& scenes, exporter::FrameRenderer& renderer,
                     const exporter::ExportScenes* held)
{
    const auto valid = [&](int index) { return index >= 0 && std::size_t(index) < scenes.size(); };
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    if (scenes.empty() || !valid(item.outScene))
        return frame;
    exporter::FrameSpec spec;
    spec.size = size;
    spec.outputScale = scenes.front().width > 0 ? size.width() / scenes.front().width : 1.0;
    const SubFrameTimes times = subFrameTimes(item, j, n, fps);
    const auto render = [&](const TweenScene& scene, double time) {
        spec.layers = held ? held->layersOf(scene) : nullptr;
        return renderer.renderFrame(scene, time, spec);
    };
    QImage outgoing = render(scenes[std::size_t(item.outScene)], times.outTime);
    if (!(item.inScene && times.inTime && item.transition && valid(*item.inScene)))
        return outgoing.isNull() ? frame : outgoing;

    const QImage incoming = render(scenes[std::size_t(*item.inScene)], *times.inTime);
    const TransitionPlacement placement =
        transitionPlacement(item.transition->kind, item.transitionProgress, size.width());
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto place = [&](const QImage& picture, const ScenePlacement& at) {
        if (picture.isNull())
            return;
        const double cx = size.width() / 2.0, cy = size.height() / 2.0;
        painter.save();
        painter.setOpacity(std::clamp(at.opacity, 0.0, 1.0));
        painter.translate(cx + at.shiftX, cy);
        painter.scale(at.scale, at.scale);
        painter.translate(-cx, -cy);
        painter.drawImage(QRectF(0, 0, size.width(), size.height()), picture);
        painter.restore();
    };
    place(outgoing, placement.outgoing);
    place(incoming, placement.incoming);
    painter.end();
    return frame;
}

namespace {

// The CPU frame renderer standing in for OpenGL: the same frame plan, sub-frames and transition
// placements, each scene picture drawn by the scene painter on the worker pool and composed with
// QPainter, through the same writer, callbacks and cancellation; failures told in the GPU path's
// words.
void exportWithCpuFrames(const std::vector<TweenScene>& scenes, const std::string& destination,
                         std::span<const double> startTimes, const exporter::ExportOptions& options,
                         const exporter::ExportCallbacks& callbacks, const exporter::CancelToken* cancel)
{
    if (scenes.empty())
        throw GPUExportError::writerSetupFailed("No scenes to render");
    const exporter::ExportScenes held(scenes); // the export works on its own copy
    const std::vector<TweenScene>& copy = held.scenes();
    const TweenScene& first = copy.front();
    const int fps = exporter::effectiveFps(int(std::clamp<std::int64_t>(first.fps, 1, INT_MAX)));
    const QSize size = exporter::outputPixelSize(first.width, first.height, options.outputScale);
    if (size.width() > exporter::kMaxOutputSide || size.height() > exporter::kMaxOutputSide)
        throw GPUExportError::writerSetupFailed("output size " + std::to_string(size.width()) + " × " +
                                                std::to_string(size.height()) + " is too large");
    std::vector<FramePlanItem> plan;
    try {
        plan = makeFramePlan(planScenes(copy), copy.size() == 1 ? startTimes : std::span<const double>(), fps);
    } catch (const std::length_error& e) {
        throw GPUExportError::writerSetupFailed(e.what());
    }
    const int n = subFrameCount(options.motionBlurSamples);

    cpu::CpuFrameRenderer renderer;
    try {
        exporter::exportFrames(
            destination, size, fps, std::int64_t(plan.size()), options, renderer.maxConcurrency(),
            [&](std::int64_t i) {
                const FramePlanItem& item = plan[std::size_t(i)];
                return exporter::averageImages(
                    size, n, [&](int j) { return cpuFrameImage(item, j, n, fps, size, copy, renderer, &held); });
            },
            callbacks, cancel);
    } catch (const ExportError& e) {
        switch (e.kind()) {
        case ExportError::Kind::userCancelled:
            throw GPUExportError::cancelled();
        case ExportError::Kind::cannotCreatePixelBufferPool:
            throw GPUExportError::pixelBufferPoolFailed(-1);
        case ExportError::Kind::cannotCreateWriter:
        case ExportError::Kind::writeFailed:
            break;
        }
        throw GPUExportError::writerSetupFailed(e.message().empty() ? e.description() : e.message());
    }
}

} // namespace

void ExporterGPU::exportMP4(const TweenScene& scene, const std::string& destination,
                            const exporter::ExportOptions& options, const exporter::ExportCallbacks& callbacks,
                            const exporter::CancelToken* cancel)
{
    if (chooseFrameSource(options.gpuFrames).cpuRenderer) {
        const double start[] = {options.startTime};
        exportWithCpuFrames({scene}, destination, start, options, callbacks, cancel);
        return;
    }
    const double start[] = {options.startTime};
    renderVideo({scene}, destination, start, options, callbacks, cancel);
}

void ExporterGPU::exportMP4(const std::vector<TweenScene>& scenes, const std::string& destination,
                            const exporter::ExportOptions& options, const exporter::ExportCallbacks& callbacks,
                            const exporter::CancelToken* cancel)
{
    if (scenes.empty())
        throw GPUExportError::writerSetupFailed("No scenes to render");
    if (chooseFrameSource(options.gpuFrames).cpuRenderer) {
        exportWithCpuFrames(scenes, destination, {}, options, callbacks, cancel);
        return;
    }
    renderVideo(scenes, destination, {}, options, callbacks, cancel);
}

} // namespace knt::gpu
