#pragma once

// The sound of a scene's video layers while the scene plays. Every video layer whose file exists is
// heard while it is shown (inside its clip, inside its spans and its groups' spans, neither it nor
// a group around it hidden), from the place in its file that the canvas shows at that scene time:
// the clip's trim, its loop and its freeze frame (silent while frozen) as the picture has them.
// Each layer is read by its own audio reader, opened the first time it is heard; a file without
// sound stays silent. Samples are interleaved stereo float at 48 kHz, at the file's own level.
// mix() may run on the audio output's thread; the other calls come from the main thread.

#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace knt {

namespace media {
class AudioFileReader;
} // namespace media

class VideoSoundMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    VideoSoundMixer();
    ~VideoSoundMixer();
    VideoSoundMixer(const VideoSoundMixer&) = delete;
    VideoSoundMixer& operator=(const VideoSoundMixer&) = delete;

    // Takes the scene's video layers. The readers of layers that stay (same id, same file) are kept,
    // so an edit while playing does not interrupt their sound.
    void setScene(const TweenScene& scene);
    // The scene time of the next frame mix() writes.
    void seek(double sceneTime);
    double position() const;
    // Adds the next `frames` frames of the layers' sound into `out` and moves on by as much.
    void mix(float* out, std::int64_t frames);

    // The layers that can be heard in this scene (their file exists), and those whose file has been
    // opened for reading.
    std::size_t voiceCount() const;
    std::size_t openReaderCount() const;

    // Stretches of scene time, each closed, in order and apart.
    using Stretches = std::vector<std::pair<double, double>>;

private:
    struct Voice {
        Uuid layerID;
        std::string path;
        VideoClip clip;
        double videoDuration = 0;
        Stretches heard;
        std::unique_ptr<media::AudioFileReader> reader;
        bool unreadable = false;
        bool reading = false;
        double nextSource = 0; // file time of the next frame the reader gives
    };
    void mixVoice(Voice& voice, float* out, std::int64_t frames, double start);
    bool readerReady(Voice& voice);

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    double m_base = 0;
    std::int64_t m_mixed = 0; // frames written since the last seek
    std::vector<float> m_scratch;
};

// Where a layer is shown, as far as its own clip, spans and hidden flag say (the groups around it
// are not looked at): the whole line when nothing limits it, nothing when it is hidden.
VideoSoundMixer::Stretches shownStretches(const Layer& layer);

} // namespace knt
