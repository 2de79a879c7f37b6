#pragma once

// Reads a media file's first audio stream front to back from a start position, resampled to
// interleaved stereo float at 48 kHz. Decodes only as much as is asked for (one packet ahead), so
// its memory stays small whatever the file's length. Files are opened only through the local-file
// opener. One thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace knt::media {

class AudioFileReader {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    AudioFileReader();
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Opens the file; false when it cannot be read or has no audio stream.
    bool open(const std::string& path);

    // Length in seconds (+infinity for a stream of unknown length); 0 before open().
    double duration() const;

    // Positions the reader at `seconds` into the file (0 and below: the start). May be called again
    // to jump.
    void start(double seconds);

    // Reads up to `frames` frames into `out`; returns how many came from the file. The rest of
    // `out` (past the end of the file) is filled with silence.
    std::int64_t read(float* out, std::int64_t frames);

    // Whether the file has been read to its end.
    bool atEnd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Length in seconds of a file's first audio stream; nullopt when the file cannot be opened or has
// none. A stream of unknown length gives +infinity.
std::optional<double> probeAudioDuration(const std::string& path);

} // namespace knt::media
