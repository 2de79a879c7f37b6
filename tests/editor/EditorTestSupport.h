#pragma once

// Helpers of the editor suite: a hand-driven audio output, WAV files and small documents.

#include "editor/AudioOutput.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace knt::test {

// An output that only moves when the test pumps it. Like a device stream it stops at a flush and
// starts again when it plays (at once when it was playing); a pause only suspends it.
class FakeAudioOutput final : public AudioOutput {
public:
    void setSource(Pull pull) override { m_pull = std::move(pull); }
    void play() override
    {
        if (!m_playing && m_stopped)
            ++streams;
        m_playing = true;
        m_stopped = false;
    }
    void pause() override { m_playing = false; }
    void flush() override
    {
        m_stopped = !m_playing;
        if (m_playing)
            ++streams;
    }
    bool isPlaying() const override { return m_playing; }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }
    std::int64_t queuedFrames() const override { return held; }

    // Pulls `frames` frames as a device would while playing; returns what the source gave.
    std::int64_t pump(std::int64_t frames, std::vector<float>* samples = nullptr)
    {
        if (!m_playing || !m_pull)
            return 0;
        std::vector<float> buffer(std::size_t(frames) * kChannels);
        const std::int64_t got = m_pull(buffer.data(), frames);
        if (samples)
            *samples = std::move(buffer);
        return got;
    }

    int streams = 0;       // streams started
    std::int64_t held = 0; // frames pulled that the "device" has not played yet

private:
    Pull m_pull;
    bool m_playing = false;
    bool m_stopped = true;
    float m_volume = 1.0f;
};

// Installs a factory that makes fake outputs and remembers the latest one.
class FakeAudioDevice {
public:
    FakeAudioDevice()
    {
        setAudioOutputFactory([this] {
            auto output = std::make_unique<FakeAudioOutput>();
            latest = output.get();
            return output;
        });
    }
    ~FakeAudioDevice() { setAudioOutputFactory({}); }
    FakeAudioOutput* latest = nullptr;
};

// A 16-bit mono PCM WAV file of a sine tone.
inline void writeToneWav(const QString& path, double seconds, int rate = 8000)
{
    const auto frames = std::uint32_t(std::llround(seconds * rate));
    QByteArray data;
    data.resize(int(frames * 2));
    auto* samples = reinterpret_cast<std::int16_t*>(data.data());
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = std::int16_t(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
    auto u32 = [](QByteArray& b, std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](QByteArray& b, std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    QByteArray file("RIFF");
    u32(file, 36 + std::uint32_t(data.size()));
    file.append("WAVEfmt ");
    u32(file, 16);
    u16(file, 1);
    u16(file, 1);
    u32(file, std::uint32_t(rate));
    u32(file, std::uint32_t(rate * 2));
    u16(file, 2);
    u16(file, 16);
    file.append("data");
    u32(file, std::uint32_t(data.size()));
    file.append(data);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
}

// A document of scenes with these durations (1920 × 1080, 60 fps), the first active.
inline TweenDocument documentWithScenes(const std::vector<double>& durations)
{
    TweenDocument doc;
    doc.scenes.clear();
    for (double d : durations) {
        TweenScene scene;
        scene.duration = d;
        doc.scenes.push_back(scene);
    }
    doc.activeSceneIndex = 0;
    return doc;
}

// Ends the current event-loop turn (the undo coordinator groups the steps of one turn).
inline void endTurn()
{
    QCoreApplication::processEvents();
}

} // namespace knt::test
