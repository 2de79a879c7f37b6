#pragma once

// Where the editor's sound goes (the music bed and the video layers' sound, mixed). The controller
// hands the output a pull function; the output asks it for interleaved stereo float frames at
// 48 kHz while it plays. Frames handed over are the sound's position, so an output that keeps no
// device (the null output) still keeps time.

#include <cstdint>
#include <functional>
#include <memory>

namespace knt {

class AudioOutput {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // Fills up to `frames` frames into `out`; returns how many it wrote. Fewer than asked means the
    // music has ended.
    using Pull = std::function<std::int64_t(float* out, std::int64_t frames)>;

    virtual ~AudioOutput();

    virtual void setSource(Pull pull) = 0;
    // Starts or resumes pulling.
    virtual void play() = 0;
    // Stops pulling; nothing queued is lost.
    virtual void pause() = 0;
    // Drops what is queued but not yet heard (after a jump or when the music is unloaded).
    virtual void flush() = 0;
    virtual bool isPlaying() const = 0;
    // Gain 0…1.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    // Frames pulled but not heard yet: held in the output's buffer and the device's, its latency
    // included.
    virtual std::int64_t queuedFrames() const { return 0; }
};

// Keeps time without a device: while playing, a timer pulls as many frames as real time has passed
// and drops them.
std::unique_ptr<AudioOutput> makeNullAudioOutput();

// The default audio device through Qt Multimedia; the null output when there is no device, the
// build has no Qt Multimedia, or KNT_NO_AUDIO_DEVICE is set. An installed factory replaces it.
std::unique_ptr<AudioOutput> makeDefaultAudioOutput();

// Replaces what makeDefaultAudioOutput() makes (tests, benchmarks); an empty function restores it.
void setAudioOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory);

} // namespace knt
