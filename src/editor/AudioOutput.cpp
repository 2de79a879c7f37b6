#include "editor/AudioOutput.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace knt {

AudioOutput::~AudioOutput() = default;

namespace {

// Silence that keeps time: every 20 ms it takes as many frames as real time has passed.
class NullAudioOutput final : public AudioOutput {
public:
    NullAudioOutput()
    {
        m_timer.setInterval(20);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { drain(); });
    }

    void setSource(Pull pull) override { m_pull = std::move(pull); }
    void play() override
    {
        if (m_playing)
            return;
        m_playing = true;
        m_clock.start();
        m_taken = 0;
        m_timer.start();
    }
    void pause() override
    {
        if (!m_playing)
            return;
        drain();
        m_playing = false;
        m_timer.stop();
    }
    void flush() override
    {
        if (m_playing) {
            m_clock.start();
            m_taken = 0;
        }
    }
    bool isPlaying() const override { return m_playing; }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }

private:
    void drain()
    {
        if (!m_playing || !m_pull)
            return;
        const std::int64_t due = m_clock.nsecsElapsed() * kSampleRate / 1000000000LL;
        std::int64_t want = due - m_taken;
        while (want > 0 && m_playing) {
            const std::int64_t chunk = std::min<std::int64_t>(want, 4096);
            m_scratch.resize(std::size_t(chunk) * kChannels);
            const std::int64_t got = m_pull(m_scratch.data(), chunk);
            m_taken += chunk;
            want -= chunk;
            if (got < chunk)
                break; // the end: the controller pauses us
        }
    }

    Pull m_pull;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::int64_t m_taken = 0;
    bool m_playing = false;
    float m_volume = 1.0f;
    std::vector<float> m_scratch;
};

// The sink pulls from this device; it turns the controller's float frames into the sink's format.
class PullDevice final : public QIODevice {
public:
    explicit PullDevice(bool float32) : m_float(float32) { }
    AudioOutput::Pull pull;
    bool ended = false;
    std::atomic<std::int64_t> taken{0}; // frames handed to the sink since it started

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return ended ? 0 : (1 << 16) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (ended || !pull)
            return 0;
        const int bytesPerFrame = AudioOutput::kChannels * (m_float ? 4 : 2);
        const qint64 frames = maxSize / bytesPerFrame;
        if (frames <= 0)
            return 0;
        m_scratch.resize(std::size_t(frames) * AudioOutput::kChannels);
        const std::int64_t got = pull(m_scratch.data(), frames);
        if (got < frames)
            ended = true;
        const std::size_t samples = std::size_t(std::max<std::int64_t>(got, 0)) * AudioOutput::kChannels;
        taken += std::int64_t(samples) / AudioOutput::kChannels;
        if (m_float) {
            std::copy_n(reinterpret_cast<const char*>(m_scratch.data()), samples * 4, data);
        } else {
            auto* out = reinterpret_cast<qint16*>(data);
            for (std::size_t i = 0; i < samples; ++i)
                out[i] = qint16(std::clamp(m_scratch[i], -1.0f, 1.0f) * 32767.0f);
        }
        return qint64(samples) * (m_float ? 4 : 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool m_float;
    std::vector<float> m_scratch;
};

// The sink lives on a thread of its own and pulls there, so that a main thread held up by painting
// on a busy machine never starves the device. Calls reach the thread and wait for it; the played
// position is sampled there every few milliseconds while the sink plays. Each stream gets a sink of
// its own: a PulseAudio sink started a fifth time stays silent.
class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format)
        : m_device(format.sampleFormat() == QAudioFormat::Float), m_audioDevice(device), m_format(format)
    {
        m_thread.setObjectName("knt-audio-output");
        m_thread.start();
        m_context.moveToThread(&m_thread);
        m_device.moveToThread(&m_thread);
        onThread([&] {
            m_sink = std::make_unique<QAudioSink>(m_audioDevice, m_format);
            m_device.open(QIODevice::ReadOnly);
            m_sampler = std::make_unique<QTimer>();
            m_sampler->setInterval(5);
            QObject::connect(m_sampler.get(), &QTimer::timeout, [this] { samplePlayed(); });
        });
    }
    ~QtAudioOutput() override
    {
        onThread([&] {
            m_sink->stop();
            m_sampler.reset();
            m_sink.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }

    void setSource(Pull pull) override
    {
        onThread([&] { m_device.pull = std::move(pull); });
    }
    void play() override
    {
        if (m_playing)
            return;
        m_playing = true;
        onThread([&] {
            if (m_sink->state() == QAudio::SuspendedState)
                m_sink->resume();
            else
                start();
            m_sampler->start();
        });
    }
    void pause() override
    {
        if (!m_playing)
            return;
        m_playing = false;
        onThread([&] {
            m_sink->suspend();
            m_sampler->stop();
            samplePlayed();
        });
    }
    void flush() override
    {
        onThread([&] {
            m_sink->stop(); // drops what the device buffer still holds
            m_device.ended = false;
            m_device.taken = 0;
            m_played = 0;
            if (m_playing)
                start();
        });
    }
    bool isPlaying() const override { return m_playing; }
    void setVolume(float volume) override
    {
        m_volume = volume;
        onThread([&] { m_sink->setVolume(volume); });
    }
    float volume() const override { return m_volume; }
    // What the sink took less what the device has played: the sink's played position counts from
    // its start and includes the device's latency, which the sink's own buffer alone would miss.
    std::int64_t queuedFrames() const override
    {
        const std::int64_t taken = m_device.taken;
        return std::clamp<std::int64_t>(taken - m_played, 0, taken);
    }

private:
    void onThread(const std::function<void()>& call) const
    {
        QMetaObject::invokeMethod(const_cast<QObject*>(&m_context), call, Qt::BlockingQueuedConnection);
    }
    void start()
    {
        m_device.ended = false;
        m_device.taken = 0;
        m_played = 0;
        m_sink->stop();
        m_sink = std::make_unique<QAudioSink>(m_audioDevice, m_format);
        m_sink->setVolume(m_volume);
        m_sink->start(&m_device);
    }
    void samplePlayed()
    {
        if (m_sink->state() != QAudio::StoppedState)
            m_played = m_sink->processedUSecs() * kSampleRate / 1000000;
    }

    QThread m_thread;
    QObject m_context; // lives on m_thread: the calls run there
    PullDevice m_device;
    const QAudioDevice m_audioDevice;
    const QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    float m_volume = 1.0f;
    std::unique_ptr<QTimer> m_sampler;
    std::atomic<std::int64_t> m_played{0}; // frames the device has played since the sink started
    bool m_playing = false;
};

} // namespace

std::unique_ptr<AudioOutput> makeNullAudioOutput()
{
    return std::make_unique<NullAudioOutput>();
}

namespace {
std::function<std::unique_ptr<AudioOutput>()>& outputFactory()
{
    static std::function<std::unique_ptr<AudioOutput>()> factory;
    return factory;
}
} // namespace

void setAudioOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory)
{
    outputFactory() = std::move(factory);
}

std::unique_ptr<AudioOutput> makeDefaultAudioOutput()
{
    if (outputFactory()) {
        if (auto output = outputFactory()())
            return output;
    }
    if (qEnvironmentVariableIsSet("KNT_NO_AUDIO_DEVICE"))
        return makeNullAudioOutput();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        QAudioFormat format;
        format.setSampleRate(AudioOutput::kSampleRate);
        format.setChannelCount(AudioOutput::kChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(format))
            return std::make_unique<QtAudioOutput>(device, format);
    }
    return makeNullAudioOutput();
}

} // namespace knt
