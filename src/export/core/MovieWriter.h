#pragma once

#include "export/core/ExportTypes.h"
#include "render/media/FfmpegHandles.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVBufferPool;

namespace knt::exporter {

// What a movie is made of.
struct MovieSettings {
    QSize size;                       // output pixels; both sides even, 2 … kMaxOutputSide
    int fps = 30;                     // frames per second (values below 1 are taken as 1)
    std::int64_t frameCount = 0;      // frames the caller means to append; the audio is cut to this length
    std::optional<ExportAudio> audio; // music bed
    std::vector<VideoAudioClip> videoAudioClips;
    // H.264 settings (libx264). Flat UI graphics: CRF 18 keeps edges and text clean, the animation
    // tune favours large flat areas, the medium preset balances speed and size.
    int crf = 18;
    std::string preset = "medium";
    std::string tune = "animation";
    // The temporary movie's name: this, an upper-case UUID and ".mp4" (the GPU path names its own).
    std::string temporaryPrefix = "kinetrope-export-";
};

// A frame already converted to the encoder's format (yuv420p, BT.709), ready to append.
class PreparedFrame {
public:
    PreparedFrame() = default;
    explicit PreparedFrame(AVFrame* frame) : m_frame(frame) { }

    bool isValid() const { return m_frame != nullptr; }
    AVFrame* get() const { return m_frame.get(); }

private:
    media::FrameHolder m_frame;
};

// Converts rendered frames (QImage, premultiplied BGRA) to the encoder's format. Not thread-safe:
// give each rendering thread its own.
class FrameConverter {
public:
    explicit FrameConverter(QSize size);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Throws ExportError (writeFailed) when no frame can be allocated. An image of another size is
    // scaled to the movie's size; transparent pixels show over black; a null image gives black.
    PreparedFrame convert(const QImage& image);

private:
    QSize m_size;
    AVBufferPool* m_pool = nullptr; // frame memory, reused once the encoder lets go of a frame
    int m_bufferSize = 0;
};

// Writes an H.264 MP4 (yuv420p, BT.709 tags, fast start) with an optional AAC soundtrack mixed from
// the music bed and the clip audio. Frames are appended in order on one thread.
//
// The movie is written to a temporary file "kinetrope-export-<UUID>.mp4" (the settings' prefix)
// next to the destination
// (in the temp directory when the destination's directory is not writable) and moved into place by
// finish() or finishPartial(). Until then an existing destination file is left untouched; a writer
// destroyed without finishing removes its temporary file.
class MovieWriter {
public:
    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Checks the settings, creates the temporary file and the encoders. Throws ExportError.
    void open(const std::string& destination, const MovieSettings& settings);

    // Appends the next frame. Throws ExportError ("append failed at frame …").
    void append(const QImage& frame);
    void append(PreparedFrame frame);

    // Completes the movie (all audio up to the last frame) and moves it to the destination.
    void finish();
    // Completes the movie with the frames appended so far and moves it to the destination; when no
    // frame was appended the destination is left as it was and false is returned.
    bool finishPartial();
    // Drops the movie: the temporary file is removed, the destination untouched.
    void discard();

    std::int64_t framesWritten() const;
    bool hasAudio() const;
    QSize size() const;
    // Path of the temporary movie while the writer is open.
    std::string temporaryPath() const;

    // A new temporary movie name: `prefix` + upper-case UUID + ".mp4".
    static std::string makeTempName(const std::string& prefix = "kinetrope-export-");

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace knt::exporter
