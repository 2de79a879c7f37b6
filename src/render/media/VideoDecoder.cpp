#include "render/media/VideoDecoder.h"

#include "render/media/FfmpegHandles.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/OpenFailures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <cmath>
#include <utility>

namespace knt::media {

namespace {

constexpr double kTimeEpsilon = 1e-6;

std::string avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One decoded frame held by the decoder, with its picture converted on demand.
struct Slot {
    FrameHolder frame;
    double pts = 0.0;
    double duration = 0.0;
    bool valid = false;
    QImage image; // converted picture; null until first asked for

    double end() const { return pts + duration; }
    void clear()
    {
        if (frame)
            av_frame_unref(frame.get());
        valid = false;
        image = QImage();
    }
};

} // namespace

struct VideoDecoder::Impl {
    InputFormat format;
    CodecContext codec;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    PacketHolder packet;
    FrameHolder scratch;
    Scaler sws;

    // The two most recently decoded frames: `earlier` came just before `later`; `later` is the
    // decoding cursor.
    Slot earlier;
    Slot later;
    bool flushed = false; // end of input reached and the decoder told so
    bool ended = false;   // the decoder has given its last frame

    double origin = 0.0; // container start time, seconds
    double timeBase = 0.0;
    double frameRate = 0.0;
    double durationSeconds = 0.0;
    int rotation = 0;
    QSize displaySize;

    double nominalFrameDuration() const { return frameRate > 0 ? 1.0 / frameRate : 1.0 / 30.0; }

    // Decodes the next frame into `scratch`. False at the end of the stream or on a decoder error.
    bool decodeNext(std::string& error)
    {
        for (;;) {
            int result = avcodec_receive_frame(codec.get(), scratch.get());
            if (result == 0)
                return true;
            if (result == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (result != AVERROR(EAGAIN)) {
                error = "Decoding failed: " + avErrorText(result);
                ended = true;
                return false;
            }
            if (flushed) {
                ended = true;
                return false;
            }
            result = av_read_frame(format.get(), packet.get());
            if (result < 0) {
                // End of the file (or a read error): drain what the decoder still holds.
                avcodec_send_packet(codec.get(), nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            result = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped; decoding goes on with the next one.
            (void)result;
        }
    }

    // Moves the decoded `scratch` frame into the cursor slot.
    void pushScratch()
    {
        std::swap(earlier, later);
        later.clear();
        av_frame_move_ref(later.frame.get(), scratch.get());
        std::int64_t ts = later.frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = later.frame->pts;
        if (ts == AV_NOPTS_VALUE)
            later.pts = earlier.valid ? earlier.end() : 0.0;
        else
            later.pts = static_cast<double>(ts) * timeBase - origin;
        double duration = static_cast<double>(later.frame->pkt_duration) * timeBase;
        later.duration = duration > 0 ? duration : nominalFrameDuration();
        later.valid = true;
    }

    bool seek(double seconds)
    {
        earlier.clear();
        later.clear();
        flushed = false;
        ended = false;
        double target = (seconds + origin) / timeBase;
        auto ts = static_cast<std::int64_t>(std::floor(target + 1e-3));
        int result = av_seek_frame(format.get(), streamIndex, ts, AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            result = av_seek_frame(format.get(), streamIndex, start, AVSEEK_FLAG_BACKWARD);
        }
        avcodec_flush_buffers(codec.get());
        return result >= 0;
    }

    QImage convert(const AVFrame* frame)
    {
        const int w = frame->width;
        const int h = frame->height;
        auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(sourceFormat);
        const bool hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        sws.reset(sws_getCachedContext(sws.release(), w, h, sourceFormat, w, h, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                       nullptr));
        if (!sws)
            return {};
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
            int space = frame->colorspace;
            if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space == AVCOL_SPC_RESERVED)
                space = h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
            const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            const int* coefficients = sws_getCoefficients(space);
            sws_setColorspaceDetails(sws.get(), coefficients, fullRange, sws_getCoefficients(AVCOL_SPC_BT709), 1, 0,
                                     1 << 16, 1 << 16);
        }
        QImage image(w, h, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws.get(), frame->data, frame->linesize, 0, h, destination, strides);
        if (hasAlpha)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }

    VideoFrame deliver(Slot& slot)
    {
        if (slot.image.isNull())
            slot.image = convert(slot.frame.get());
        return VideoFrame{slot.image, slot.pts, slot.duration};
    }
};

VideoDecoder::VideoDecoder(std::string path) : m_path(std::move(path))
{ }

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::isOpen() const
{
    return m_impl != nullptr;
}

bool VideoDecoder::open(std::string* error)
{
    if (m_impl)
        return true;
    auto fail = [&](const std::string& message) {
        m_lastError = message;
        m_openFailed = true;
        if (error)
            *error = message;
        return false;
    };

    // A file whose video track failed before, unchanged since, fails again without FFmpeg.
    const std::string local = localPathFromReference(m_path);
    if (auto remembered = rememberedOpenFailure(local, OpenStage::video))
        return fail(*remembered);
    const std::optional<FileStamp> stamp = fileStamp(local);
    auto failAndRemember = [&](const std::string& message) {
        if (stamp)
            rememberOpenFailure(local, OpenStage::video, *stamp, message);
        return fail(message);
    };

    auto impl = std::make_unique<Impl>();
    std::string openError;
    impl->format.reset(openLocalInput(m_path, &openError));
    if (!impl->format)
        return fail(openError);
    ++m_openCount;

    int result = avformat_find_stream_info(impl->format.get(), nullptr);
    if (result < 0)
        return failAndRemember("Couldn't read the streams of " + m_path + ": " + avErrorText(result));
    const AVCodec* decoder = nullptr;
    impl->streamIndex = av_find_best_stream(impl->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->streamIndex < 0 || !decoder)
        return failAndRemember("No video track in " + m_path);
    impl->stream = impl->format->streams[impl->streamIndex];
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
        if (static_cast<int>(i) != impl->streamIndex)
            impl->format->streams[i]->discard = AVDISCARD_ALL;

    const AVCodecParameters* parameters = impl->stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxDimension ||
        parameters->height > kMaxDimension)
        return failAndRemember("Unsupported picture size in " + m_path);

    impl->codec.reset(avcodec_alloc_context3(decoder));
    if (!impl->codec)
        return fail("Out of memory opening " + m_path);
    avcodec_parameters_to_context(impl->codec.get(), parameters);
    impl->codec->pkt_timebase = impl->stream->time_base;
    impl->codec->thread_count = 1;
    result = avcodec_open2(impl->codec.get(), decoder, nullptr);
    if (result < 0)
        return failAndRemember("Couldn't open the decoder for " + m_path + ": " + avErrorText(result));

    impl->packet.reset(av_packet_alloc());
    impl->scratch.reset(av_frame_alloc());
    impl->earlier.frame.reset(av_frame_alloc());
    impl->later.frame.reset(av_frame_alloc());
    if (!impl->packet || !impl->scratch || !impl->earlier.frame || !impl->later.frame)
        return fail("Out of memory opening " + m_path);

    impl->timeBase = av_q2d(impl->stream->time_base);
    impl->origin =
        impl->format->start_time != AV_NOPTS_VALUE ? static_cast<double>(impl->format->start_time) / AV_TIME_BASE : 0.0;
    AVRational rate = impl->stream->avg_frame_rate.num > 0 ? impl->stream->avg_frame_rate : impl->stream->r_frame_rate;
    impl->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (impl->stream->duration != AV_NOPTS_VALUE && impl->stream->duration > 0)
        impl->durationSeconds = static_cast<double>(impl->stream->duration) * impl->timeBase;
    else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0)
        impl->durationSeconds = static_cast<double>(impl->format->duration) / AV_TIME_BASE;

    size_t matrixSize = 0;
    const uint8_t* matrix = av_stream_get_side_data(impl->stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrix && matrixSize >= 9 * sizeof(int32_t)) {
        // The matrix rotates counter-clockwise; pictures are shown turned clockwise by its opposite.
        double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (std::isfinite(angle)) {
            long quarter = std::lround(angle / 90.0);
            impl->rotation = static_cast<int>(((quarter % 4) + 4) % 4) * 90;
        }
    }
    impl->displaySize = impl->rotation % 180 == 0 ? QSize(parameters->width, parameters->height)
                                                  : QSize(parameters->height, parameters->width);
    m_impl = std::move(impl);
    m_openFailed = false;
    forgetOpenFailure(local, OpenStage::video);
    return true;
}

QSize VideoDecoder::frameSize() const
{
    return m_impl ? m_impl->displaySize : QSize();
}

double VideoDecoder::duration() const
{
    return m_impl ? m_impl->durationSeconds : 0.0;
}

int VideoDecoder::rotation() const
{
    return m_impl ? m_impl->rotation : 0;
}

double VideoDecoder::frameRate() const
{
    return m_impl ? m_impl->frameRate : 0.0;
}

std::optional<VideoFrame> VideoDecoder::frameAt(double seconds, double toleranceBefore, double toleranceAfter)
{
    if (!m_impl) {
        if (m_openFailed || !open(nullptr))
            return std::nullopt;
    }
    Impl& d = *m_impl;
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    toleranceBefore = std::isfinite(toleranceBefore) ? std::max(toleranceBefore, 0.0) : 0.0;
    toleranceAfter = std::isfinite(toleranceAfter) ? std::max(toleranceAfter, 0.0) : 0.0;

    // Whether a frame lies within the caller's tolerance of t (measured to its time on screen).
    auto acceptable = [&](const Slot& slot) {
        if (!slot.valid)
            return false;
        if (t + kTimeEpsilon < slot.pts)
            return slot.pts - t <= toleranceAfter + kTimeEpsilon;
        if (t >= slot.end())
            return t - slot.end() <= toleranceBefore + kTimeEpsilon;
        return true;
    };
    auto shownAt = [&](const Slot& slot) { return slot.valid && slot.pts <= t + kTimeEpsilon && t < slot.end(); };

    // 1. Frames already at hand.
    if (shownAt(d.later))
        return d.deliver(d.later);
    if (d.earlier.valid && d.earlier.pts <= t + kTimeEpsilon && d.later.valid && t < d.later.pts)
        return d.deliver(d.earlier);

    // 2. Decide between decoding forward and seeking.
    bool needSeek = false;
    if (d.later.valid) {
        const Slot& first = d.earlier.valid ? d.earlier : d.later;
        if (t + kTimeEpsilon < first.pts) {
            // Backward: a frame within tolerance will do; otherwise go back.
            if (acceptable(first))
                return d.deliver(d.earlier.valid ? d.earlier : d.later);
            needSeek = true;
        } else if (d.ended) {
            // Past the last frame.
            if (acceptable(d.later))
                return d.deliver(d.later);
            return std::nullopt;
        } else if (t - d.later.pts > m_forwardLimit) {
            needSeek = true;
        }
    } else if (d.ended || t > m_forwardLimit || m_decodedCount > 0) {
        // Nothing held: fresh decoders start at the beginning; anything else needs a seek.
        needSeek = true;
    }
    if (needSeek) {
        ++m_seekCount;
        if (!d.seek(t)) {
            m_lastError = "Couldn't seek in " + m_path;
            return std::nullopt;
        }
    }

    // 3. Decode forward until the frame on screen at t is known.
    for (;;) {
        std::string decodeError;
        if (!d.decodeNext(decodeError)) {
            if (!decodeError.empty())
                m_lastError = decodeError;
            if (acceptable(d.later))
                return d.deliver(d.later);
            return std::nullopt;
        }
        d.pushScratch();
        ++m_decodedCount;
        if (shownAt(d.later))
            return d.deliver(d.later);
        if (d.later.pts > t + kTimeEpsilon) {
            if (d.earlier.valid && d.earlier.pts <= t + kTimeEpsilon)
                return d.deliver(d.earlier);
            // The first frame reached lies after t (t before the movie's first frame, or a seek
            // that landed late).
            if (acceptable(d.later) || t <= kTimeEpsilon)
                return d.deliver(d.later);
            return std::nullopt;
        }
    }
}

} // namespace knt::media
