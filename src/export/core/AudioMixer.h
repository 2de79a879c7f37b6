#pragma once

#include "export/core/ExportTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace knt::exporter {

// Mixes the soundtrack and the clip audio of an export into one interleaved stereo float stream at
// 48 kHz, produced front to back in pieces as the movie is written.
//
// Placement, as the movie's audio track holds it (v = movie length in seconds):
// - soundtrack: starts at output 0 with the file position `startOffset`; length
//   L = min(file length − startOffset (≥ 0), duration, v); used only when L > 0.01 s; gain `volume`,
//   ramping linearly to 0 over the last `fadeOutLast` seconds of L when 0 < fadeOutLast < L;
// - each clip: starts at `outputStart` with the file position `sourceStart`; length
//   L = min(file length − sourceStart (≥ 0), duration, v − outputStart); skipped when L < 0.01 s;
//   constant gain `volume`.
// A source that cannot be opened or has no audio stream is left out. Files are opened only
// through the media library's local-file opener.
class AudioMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    AudioMixer(const std::optional<ExportAudio>& soundtrack, const std::vector<VideoAudioClip>& clips,
               double movieDuration);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Writes the next `frames` sample frames (kChannels floats each) of the mix into `out`.
    void mix(float* out, int frames);

    // Output sample frames produced so far.
    std::int64_t position() const { return m_position; }

    // Number of sources that take part in the mix (placed and readable).
    int activeSourceCount() const;

    // Where one source sits in the mix, in output sample frames (exposed for checking the placement).
    struct Placement {
        std::int64_t start = 0;
        std::int64_t length = 0;
        std::int64_t fadeStart = -1; // first sample of the fade-out, -1 for none
        float volume = 1.0f;
    };
    std::vector<Placement> placements() const;

    class Source;

private:
    std::vector<std::unique_ptr<Source>> m_sources;
    std::int64_t m_position = 0;
};

// Length in seconds of a media file's first audio stream, or nullopt when the file cannot be opened
// or has none. A stream of unknown length gives +infinity.
std::optional<double> audioSourceDuration(const std::string& path);

} // namespace knt::exporter
