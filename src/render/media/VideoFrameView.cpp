#include "render/media/VideoFrameView.h"

#include "render/LruCache.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoDecoder.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <sys/stat.h>

#include <cmath>

namespace knt::media {

namespace {

constexpr double kFrameTolerance = 1.0 / 15.0;
constexpr double kRepeatWindow = 1.0 / 60.0;

} // namespace

QThreadPool& videoFrameDecodeQueue()
{
    static QThreadPool* queue = [] {
        auto* pool = new QThreadPool; // lives until exit, like the frame cache its jobs use
        pool->setObjectName(QStringLiteral("Kinetrope.VideoFrame.decode"));
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return *queue;
}

bool videoFileExists(const std::string& reference)
{
    if (reference.empty())
        return false;
    const std::string path = localPathFromReference(reference);
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string videoFrameGeneratorKey(const std::string& path, const KeySettings& settings)
{
    return path + "|" + (settings.enabled ? "true" : "false") + "|" + keyNumber(settings.insetX) + "|" +
        keyNumber(settings.insetY) + "|" + keyNumber(settings.cornerRadius) + "|" + cropKeyText(settings.manualCrop);
}

// ---- VideoFrameGenerator ----------------------------------------------------------------------

VideoFrameGenerator::VideoFrameGenerator(std::string path, KeySettings settings)
    : m_decoder(std::make_unique<VideoDecoder>(localPathFromReference(path))), m_settings(std::move(settings))
{ }

VideoFrameGenerator::~VideoFrameGenerator() = default;

bool VideoFrameGenerator::open()
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder->open(nullptr))
        return false;
    // The window box only matters without a manual crop (which replaces it).
    if (m_settings.enabled && !m_settings.manualCrop)
        m_box = detectVideoBBox(m_decoder->path());
    return true;
}

QImage VideoFrameGenerator::frameAt(double time)
{
    std::lock_guard lock(m_mutex);
    const double t = std::isfinite(time) ? std::max(time, 0.0) : 0.0;
    auto frame = m_decoder->frameAt(t, kFrameTolerance, kFrameTolerance);
    if (!frame)
        return {};
    if (!m_settings.active())
        return frame->image;
    return keyPicture(frame->image, m_settings, std::optional<std::optional<QRectF>>(m_box));
}

// ---- VideoFrameCache --------------------------------------------------------------------------

struct VideoFrameCache::Impl {
    std::mutex mutex; // held while a missing generator is made, so one key makes one generator
    LruCache<std::string, std::shared_ptr<VideoFrameGenerator>> table{static_cast<std::int64_t>(kCapacity)};
};

VideoFrameCache::VideoFrameCache() : m_impl(std::make_unique<Impl>())
{ }

VideoFrameCache& VideoFrameCache::shared()
{
    static VideoFrameCache* instance = new VideoFrameCache;
    return *instance;
}

std::shared_ptr<VideoFrameGenerator> VideoFrameCache::generator(const std::string& path, const KeySettings& settings)
{
    const std::string key = videoFrameGeneratorKey(path, settings);
    std::lock_guard lock(m_impl->mutex);
    if (auto hit = m_impl->table.find(key))
        return *hit;
    if (!videoFileExists(path))
        return nullptr;
    auto made = std::make_shared<VideoFrameGenerator>(path, settings);
    if (!made->open())
        return nullptr;
    m_impl->table.insert(key, made);
    return made;
}

std::size_t VideoFrameCache::count() const
{
    return m_impl->table.count();
}

void VideoFrameCache::clear()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->table.clear();
}

// ---- VideoFrameView ---------------------------------------------------------------------------

struct VideoFrameView::Shared {
    std::atomic<std::uint64_t> requestToken{0};
    std::atomic<int> decodes{0};
    std::atomic<int> skipped{0};
    VideoFrameView* view = nullptr; // main thread only; null once the view is gone
};

VideoFrameView::VideoFrameView() : m_shared(std::make_shared<Shared>())
{
    m_shared->view = this;
}

VideoFrameView::~VideoFrameView()
{
    m_shared->view = nullptr;
}

std::uint64_t VideoFrameView::requestToken() const
{
    return m_shared->requestToken.load();
}

int VideoFrameView::decodeCount() const
{
    return m_shared->decodes.load();
}

int VideoFrameView::skippedCount() const
{
    return m_shared->skipped.load();
}

void VideoFrameView::request(const std::string& urlPath, double time, bool blackKey, double insetX, double insetY,
                             double cornerRadius, std::optional<QRectF> manualCrop)
{
    const KeySettings settings{blackKey, insetX, insetY, cornerRadius, manualCrop};
    const bool settingsChanged = !(settings == m_lastSettings);
    const bool pathChanged = urlPath != m_lastPath;
    if (!pathChanged && !settingsChanged && std::abs(time - m_lastDeliveredTime) < kRepeatWindow)
        return;
    if (pathChanged) {
        m_image = QImage();
        m_lastDeliveredTime = -1.0;
        m_committedToken = 0;
        if (m_onChange)
            m_onChange();
    }
    if (pathChanged || settingsChanged) {
        m_lastPath = urlPath;
        m_lastSettings = settings;
    }
    const std::uint64_t token = ++m_shared->requestToken;

    std::weak_ptr<Shared> weak = m_shared;
    videoFrameDecodeQueue().start([weak, token, urlPath, time, settings] {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        if (token < shared->requestToken.load()) {
            ++shared->skipped;
            return;
        }
        auto generator = VideoFrameCache::shared().generator(urlPath, settings);
        if (!generator)
            return;
        QImage image = generator->frameAt(time);
        ++shared->decodes;
        shared.reset();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, token, urlPath, time, image] {
                if (auto alive = weak.lock(); alive && alive->view)
                    alive->view->deliver(urlPath, token, time, image);
            },
            Qt::QueuedConnection);
    });
}

void VideoFrameView::deliver(const std::string& path, std::uint64_t token, double time, const QImage& image)
{
    if (image.isNull())
        return;
    if (path != m_lastPath)
        return;
    if (token < m_committedToken)
        return;
    m_committedToken = token;
    m_image = image;
    m_lastDeliveredTime = time;
    if (m_onChange)
        m_onChange();
}

} // namespace knt::media
