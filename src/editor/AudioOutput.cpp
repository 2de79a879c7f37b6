#include "editor/AudioOutput.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format)
        : m_device(format.sampleFormat() == QAudioFormat::Float)
    {
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_device.open(QIODevice::ReadOnly);
    }
    ~QtAudioOutput() override { m_sink->stop(); }

    void setSource(Pull pull) override { m_device.pull = std::move(pull); }
    void play() override
    {
        if (m_playing)
            return;
        m_playing = true;
        if (m_sink->state() == QAudio::SuspendedState)
            m_sink->resume();
        else
            start();
    }
    void pause() override
    {
        if (!m_playing)
            return;
        m_playing = false;
        m_sink->suspend();
    }
    void flush() override
    {
        m_sink->stop(); // drops what the device buffer still holds
        m_device.ended = false;
        if (m_playing)
            start();
    }
    bool isPlaying() const override { return m_playing; }
    void setVolume(float volume) override { m_sink->setVolume(volume); }
    float volume() const override { return float(m_sink->volume()); }
    // What the sink took less what the device has played: the sink's played position counts from
    // its start and includes the device's latency, which the sink's own buffer alone would miss.
    std::int64_t queuedFrames() const override
    {
        if (m_sink->state() == QAudio::StoppedState)
            return 0;
        const std::int64_t taken = m_device.taken;
        const std::int64_t played = m_sink->processedUSecs() * kSampleRate / 1000000;
        return std::clamp<std::int64_t>(taken - played, 0, taken);
    }

private:
    void start()
    {
        m_device.ended = false;
        m_device.taken = 0;
        m_sink->start(&m_device);
    }

    PullDevice m_device;
    std::unique_ptr<QAudioSink> m_sink;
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
