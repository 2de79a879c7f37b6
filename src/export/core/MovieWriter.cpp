#include "export/core/MovieWriter.h"

#include "export/core/AudioMixer.h"
#include "export/core/ExportError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace knt::exporter {

namespace fs = std::filesystem;

// ---- PreparedFrame ---------------------------------------------------------------------------

// ---- FrameConverter --------------------------------------------------------------------------

FrameConverter::FrameConverter(QSize size) : m_size(size)
{ }

FrameConverter::~FrameConverter()
{
    // Frames still out keep their memory; the pool goes when the last one returns.
    av_buffer_pool_uninit(&m_pool);
}

namespace {

// Premultiplied BGRA (little-endian ARGB32; alpha ignored, so transparent pixels show over black)
// to BT.709 limited-range yuv420p. Fixed point, 16 fractional bits; chroma is the mean of each
// 2 × 2 block. Both sides of the frame are even.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
bgraToYuv420Body(const std::uint8_t* src, int stride, int width, int height, AVFrame* frame, int x0 = 0)
{
    constexpr int yr = 11966, yg = 40254, yb = 4064;   // 219/255 · (0.2126, 0.7152, 0.0722)
    constexpr int ur = -6596, ug = -22189, ub = 28784; // 224/255 · (B − Y) / 1.8556
    constexpr int vr = 28784, vg = -26145, vb = -2639; // 224/255 · (R − Y) / 1.5748
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* r0 = src + std::ptrdiff_t(y) * stride;
        const std::uint8_t* r1 = r0 + stride;
        std::uint8_t* y0 = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        std::uint8_t* y1 = y0 + frame->linesize[0];
        std::uint8_t* u = frame->data[1] + std::ptrdiff_t(y / 2) * frame->linesize[1];
        std::uint8_t* v = frame->data[2] + std::ptrdiff_t(y / 2) * frame->linesize[2];
        for (int x = x0; x < width; ++x) {
            const std::uint8_t* a = r0 + 4 * x;
            const std::uint8_t* b = r1 + 4 * x;
            y0[x] = std::uint8_t((yr * a[2] + yg * a[1] + yb * a[0] + (16 << 16) + 32768) >> 16);
            y1[x] = std::uint8_t((yr * b[2] + yg * b[1] + yb * b[0] + (16 << 16) + 32768) >> 16);
        }
        for (int x = x0 / 2; x < width / 2; ++x) {
            const std::uint8_t* a = r0 + 8 * x;
            const std::uint8_t* b = r1 + 8 * x;
            const int sb = a[0] + a[4] + b[0] + b[4];
            const int sg = a[1] + a[5] + b[1] + b[5];
            const int sr = a[2] + a[6] + b[2] + b[6];
            u[x] = std::uint8_t((ur * sr + ug * sg + ub * sb + (512 << 16) + (1 << 17)) >> 18);
            v[x] = std::uint8_t((vr * sr + vg * sg + vb * sb + (512 << 16) + (1 << 17)) >> 18);
        }
    }
}

void bgraToYuv420Generic(const std::uint8_t* src, int stride, int width, int height, AVFrame* frame)
{
    bgraToYuv420Body(src, stride, width, height, frame);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// The same for AVX2 processors, chosen at run time, 32 pixels of two rows at a time with the same
// fixed-point arithmetic (so the same bytes); the columns beyond the last whole 32 go the plain way.

// Two 16-bit factors in one 32-bit lane, for _mm256_madd_epi16.
constexpr int wordPair(int low, int high)
{
    return int(std::uint32_t(std::uint16_t(low)) | (std::uint32_t(std::uint16_t(high)) << 16));
}

// Y of 8 pixels (premultiplied BGRA words) as 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i lumaOf8(__m256i px)
{
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i br = _mm256_and_si256(px, mask);                       // B | R << 16
    const __m256i ga = _mm256_and_si256(_mm256_srli_epi32(px, 8), mask); // G | A << 16
    // 40254 does not fit a signed 16-bit factor: G · 20127, doubled.
    const __m256i y = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(4064, 11966))),
                                       _mm256_slli_epi32(_mm256_madd_epi16(ga, _mm256_set1_epi32(20127)), 1));
    return _mm256_srli_epi32(_mm256_add_epi32(y, _mm256_set1_epi32((16 << 16) + 32768)), 16);
}

// 32 Y values from 32 pixels.
__attribute__((target("avx2"), always_inline)) inline void luma32(const std::uint8_t* src, std::uint8_t* dst)
{
    const __m256i a = lumaOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
    const __m256i b = lumaOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32)));
    const __m256i c = lumaOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64)));
    const __m256i d = lumaOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 96)));
    const __m256i q = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// U and V of the 2 × 2 blocks under 8 pixels of two rows: four of each, in the low dword of each
// 64-bit lane.
__attribute__((target("avx2"), always_inline)) inline void chromaOf8(__m256i r0, __m256i r1, __m256i& u, __m256i& v)
{
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    __m256i br = _mm256_add_epi16(_mm256_and_si256(r0, mask), _mm256_and_si256(r1, mask));
    __m256i ga = _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi32(r0, 8), mask),
                                  _mm256_and_si256(_mm256_srli_epi32(r1, 8), mask));
    br = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32)); // sums of B and R over the block
    ga = _mm256_add_epi16(ga, _mm256_srli_epi64(ga, 32)); // sums of G (and A)
    const __m256i bias = _mm256_set1_epi32((512 << 16) + (1 << 17));
    u = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(28784, -6596))),
                                          _mm256_madd_epi16(ga, _mm256_set1_epi32(wordPair(-22189, 0)))),
                         bias);
    v = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(-2639, 28784))),
                                          _mm256_madd_epi16(ga, _mm256_set1_epi32(wordPair(-26145, 0)))),
                         bias);
    u = _mm256_srai_epi32(u, 18);
    v = _mm256_srai_epi32(v, 18);
}

// 16 bytes from the values in dwords 0, 2, 4, 6 of four vectors, in order.
__attribute__((target("avx2"), always_inline)) inline void packChroma16(const __m256i* w, std::uint8_t* dst)
{
    // Move each vector's four values to dwords 0–3.
    const __m256i gather = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i ab = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(w[0], gather),
                                                 _mm256_permutevar8x32_epi32(w[1], gather), 0x20);
    const __m256i cd = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(w[2], gather),
                                                 _mm256_permutevar8x32_epi32(w[3], gather), 0x20);
    // ab = a0..3 b0..3, cd = c0..3 d0..3 (32-bit, 0…255).
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(ab, cd), 0xD8); // 16 × u16 in order
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
}

// 16 U and 16 V values from 32 pixels of two rows.
__attribute__((target("avx2"), always_inline)) inline void chroma32(const std::uint8_t* s0, const std::uint8_t* s1,
                                                                    std::uint8_t* du, std::uint8_t* dv)
{
    __m256i u[4], v[4];
    for (int i = 0; i < 4; ++i)
        chromaOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + 32 * i)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 32 * i)), u[i], v[i]);
    packChroma16(u, du);
    packChroma16(v, dv);
}

__attribute__((target("avx2"), optimize("O3"))) void bgraToYuv420Avx2(const std::uint8_t* src, int stride, int width,
                                                                      int height, AVFrame* frame)
{
    const int whole = width / 32 * 32;
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* r0 = src + std::ptrdiff_t(y) * stride;
        const std::uint8_t* r1 = r0 + stride;
        std::uint8_t* y0 = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        std::uint8_t* y1 = y0 + frame->linesize[0];
        std::uint8_t* u = frame->data[1] + std::ptrdiff_t(y / 2) * frame->linesize[1];
        std::uint8_t* v = frame->data[2] + std::ptrdiff_t(y / 2) * frame->linesize[2];
        for (int x = 0; x < whole; x += 32) {
            luma32(r0 + 4 * x, y0 + x);
            luma32(r1 + 4 * x, y1 + x);
            chroma32(r0 + 4 * x, r1 + 4 * x, u + x / 2, v + x / 2);
        }
    }
    if (whole < width)
        bgraToYuv420Body(src, stride, width, height, frame, whole);
}
#endif

void bgraToYuv420(const std::uint8_t* src, int stride, int width, int height, AVFrame* frame)
{
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return bgraToYuv420Avx2(src, stride, width, height, frame);
#endif
    bgraToYuv420Generic(src, stride, width, height, frame);
}

} // namespace

PreparedFrame FrameConverter::convert(const QImage& input)
{
    if (m_size.width() < 2 || m_size.height() < 2 || (m_size.width() % 2) || (m_size.height() % 2))
        throw ExportError::writeFailed("Frame size is not even");
    QImage image = input;
    if (image.isNull()) {
        // Nothing drawn: a black frame.
        image = QImage(m_size, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    if (image.size() != m_size)
        image = image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    AVFrame* frame = av_frame_alloc();
    if (!frame)
        throw ExportError::writeFailed("Frame alloc failed");
    PreparedFrame prepared(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_size.width();
    frame->height = m_size.height();
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    constexpr int kAlign = 64;
    if (!m_pool) {
        m_bufferSize = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, m_size.width(), m_size.height(), kAlign);
        if (m_bufferSize > 0)
            m_pool = av_buffer_pool_init(std::size_t(m_bufferSize) + kAlign, nullptr);
    }
    AVBufferRef* buffer = m_pool ? av_buffer_pool_get(m_pool) : nullptr;
    if (!buffer)
        throw ExportError::writeFailed("Frame alloc failed");
    frame->buf[0] = buffer;
    if (av_image_fill_arrays(frame->data, frame->linesize, buffer->data, AV_PIX_FMT_YUV420P, m_size.width(),
                             m_size.height(), kAlign) < 0)
        throw ExportError::writeFailed("Frame alloc failed");
    bgraToYuv420(image.constBits(), int(image.bytesPerLine()), m_size.width(), m_size.height(), frame);
    return prepared;
}

// ---- MovieWriter -----------------------------------------------------------------------------

struct MovieWriter::State {
    MovieSettings settings;
    std::string destination;
    std::string tempPath;
    bool open = false;

    media::OutputFormat format;
    bool fileOpen = false;
    bool headerWritten = false;
    media::CodecContext video;
    AVStream* videoStream = nullptr;
    media::CodecContext audio;
    AVStream* audioStream = nullptr;
    media::PacketHolder packet;
    media::FrameHolder audioFrame;
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<FrameConverter> converter;
    std::int64_t frames = 0;
    std::int64_t audioSamples = 0;
    std::vector<float> mixBuffer;

    ~State() { release(); }

    void release()
    {
        format.reset(); // its file closed first when open
        fileOpen = false;
        video.reset();
        audio.reset();
        packet.reset();
        audioFrame.reset();
        mixer.reset();
        converter.reset();
        videoStream = audioStream = nullptr;
    }

    void removeTemp()
    {
        if (!tempPath.empty()) {
            std::error_code ignored;
            fs::remove(tempPath, ignored);
        }
    }

    // Sends one frame (nullptr flushes) and writes every packet the encoder gives back.
    int encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        int err = avcodec_send_frame(codec, frame);
        if (err < 0)
            return err;
        while (true) {
            err = avcodec_receive_packet(codec, packet.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
                return 0;
            if (err < 0)
                return err;
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            err = av_interleaved_write_frame(format.get(), packet.get());
            av_packet_unref(packet.get());
            if (err < 0)
                return err;
        }
    }

    // Encodes mixed audio up to `target` samples: whole encoder frames only, unless `final`.
    int pumpAudio(std::int64_t target, bool final)
    {
        if (!audio)
            return 0;
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        const bool smallLast = audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        while (audioSamples < target) {
            std::int64_t left = target - audioSamples;
            if (left < frameSize && !final)
                break;
            int count = static_cast<int>(std::min<std::int64_t>(left, frameSize));
            int err = av_frame_make_writable(audioFrame.get());
            if (err < 0)
                return err;
            audioFrame->nb_samples = (count < frameSize && !smallLast) ? frameSize : count;
            mixBuffer.assign(std::size_t(audioFrame->nb_samples) * AudioMixer::kChannels, 0.0f);
            mixer->mix(mixBuffer.data(), count);
            auto* left0 = reinterpret_cast<float*>(audioFrame->data[0]);
            auto* right = reinterpret_cast<float*>(audioFrame->data[1]);
            for (int i = 0; i < audioFrame->nb_samples; ++i) {
                left0[i] = mixBuffer[std::size_t(i) * 2];
                right[i] = mixBuffer[std::size_t(i) * 2 + 1];
            }
            audioFrame->pts = audioSamples;
            audioSamples += count;
            err = encode(audio.get(), audioStream, audioFrame.get());
            if (err < 0)
                return err;
        }
        return 0;
    }

    std::int64_t audioTargetFor(std::int64_t frameCount) const
    {
        return av_rescale(frameCount, AudioMixer::kSampleRate, effectiveFps(settings.fps));
    }

    // Flushes the encoders and writes the trailer; the file is then complete.
    void complete()
    {
        int err = pumpAudio(audioTargetFor(frames), true);
        if (err >= 0)
            err = encode(video.get(), videoStream, nullptr);
        if (err >= 0 && audio)
            err = encode(audio.get(), audioStream, nullptr);
        if (err >= 0)
            err = av_write_trailer(format.get());
        if (err < 0)
            throw ExportError::writeFailed("finishWriting failed: " + describeAvError(err));
        avio_closep(&format->pb);
        fileOpen = false;
    }

    void moveIntoPlace()
    {
        std::error_code ec;
        fs::rename(tempPath, destination, ec);
        if (ec) {
            // Another file system (the temp directory): copy over, then drop the temporary file.
            std::error_code copyError;
            fs::copy_file(tempPath, destination, fs::copy_options::overwrite_existing, copyError);
            if (copyError) {
                removeTemp();
                throw ExportError::writeFailed("Couldn't move the movie into place: " + copyError.message());
            }
            removeTemp();
        }
        tempPath.clear();
    }
};

MovieWriter::MovieWriter() : m(std::make_unique<State>())
{ }

MovieWriter::~MovieWriter()
{
    if (m->open)
        discard();
}

std::string MovieWriter::makeTempName(const std::string& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".mp4";
}

namespace {

void checkSettings(const MovieSettings& s)
{
    const int w = s.size.width();
    const int h = s.size.height();
    if (w > kMaxOutputSide || h > kMaxOutputSide)
        throw ExportError::writeFailed("Output size " + std::to_string(w) + " × " + std::to_string(h) +
                                       " is larger than " + std::to_string(kMaxOutputSide) + " pixels on a side");
    if (w < 2 || h < 2 || (w % 2) || (h % 2))
        throw ExportError::writeFailed("Output size " + std::to_string(w) + " × " + std::to_string(h) +
                                       " is not even and at least 2 × 2");
}

} // namespace

void MovieWriter::open(const std::string& destination, const MovieSettings& settings)
{
    if (m->open)
        discard();
    checkSettings(settings);
    State& s = *m;
    s.release();
    s.settings = settings;
    s.settings.fps = effectiveFps(settings.fps);
    s.destination = destination;
    s.frames = 0;
    s.audioSamples = 0;

    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    AVFormatContext* muxer = nullptr;
    const int made = mp4 ? avformat_alloc_output_context2(&muxer, mp4, nullptr, nullptr) : -1;
    s.format.reset(muxer);
    if (made < 0 || !s.format)
        throw ExportError(ExportError::Kind::cannotCreateWriter);

    // The temporary movie sits next to the destination so the final move is an atomic rename.
    fs::path dest(destination);
    fs::path dir = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    std::error_code dirError;
    if (!fs::is_directory(dir, dirError)) {
        s.release();
        throw ExportError(ExportError::Kind::cannotCreateWriter);
    }
    std::string name = makeTempName(settings.temporaryPrefix);
    std::vector<std::string> candidates = {(dir / name).string(),
                                           (fs::path(QDir::tempPath().toStdString()) / name).string()};
    for (const std::string& candidate : candidates) {
        if (avio_open(&s.format->pb, candidate.c_str(), AVIO_FLAG_WRITE) >= 0) {
            s.tempPath = candidate;
            s.fileOpen = true;
            // Fast start rewrites the finished file through its name.
            av_freep(&s.format->url);
            s.format->url = av_strdup(candidate.c_str());
            break;
        }
    }
    if (!s.fileOpen) {
        s.release();
        throw ExportError(ExportError::Kind::cannotCreateWriter);
    }
    s.open = true;

    auto fail = [&](const std::string& message) {
        ExportError error = ExportError::writeFailed(message);
        discard();
        throw error;
    };

    // Video: H.264 through libx264.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        fail("Writer rejected input: no H.264 encoder");
    s.videoStream = avformat_new_stream(s.format.get(), nullptr);
    s.video.reset(avcodec_alloc_context3(h264));
    s.packet.reset(av_packet_alloc());
    if (!s.videoStream || !s.video || !s.packet)
        fail("Writer rejected input");
    const int fps = s.settings.fps;
    s.video->width = settings.size.width();
    s.video->height = settings.size.height();
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->time_base = AVRational{1, fps};
    s.video->framerate = AVRational{fps, 1};
    s.video->sample_aspect_ratio = AVRational{1, 1};
    s.video->color_primaries = AVCOL_PRI_BT709;
    s.video->color_trc = AVCOL_TRC_BT709;
    s.video->colorspace = AVCOL_SPC_BT709;
    s.video->color_range = AVCOL_RANGE_MPEG;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* videoOptions = nullptr;
    av_dict_set(&videoOptions, "preset", settings.preset.c_str(), 0);
    if (!settings.tune.empty())
        av_dict_set(&videoOptions, "tune", settings.tune.c_str(), 0);
    av_dict_set(&videoOptions, "crf", std::to_string(settings.crf).c_str(), 0);
    int err = avcodec_open2(s.video.get(), h264, &videoOptions);
    av_dict_free(&videoOptions);
    if (err < 0)
        fail("Writer rejected input: " + describeAvError(err));
    if (avcodec_parameters_from_context(s.videoStream->codecpar, s.video.get()) < 0)
        fail("Writer rejected input");
    s.videoStream->time_base = s.video->time_base;
    s.videoStream->avg_frame_rate = AVRational{fps, 1};
    s.videoStream->r_frame_rate = AVRational{fps, 1};

    // Audio: the mix, AAC, only when some source takes part.
    if (settings.audio || !settings.videoAudioClips.empty()) {
        double length = double(std::max<std::int64_t>(settings.frameCount, 0)) / fps;
        auto mixer = std::make_unique<AudioMixer>(settings.audio, settings.videoAudioClips, length);
        if (mixer->activeSourceCount() > 0) {
            const AVCodec* aac = avcodec_find_encoder_by_name("aac");
            if (!aac)
                fail("Writer rejected input: no AAC encoder");
            s.audioStream = avformat_new_stream(s.format.get(), nullptr);
            s.audio.reset(avcodec_alloc_context3(aac));
            s.audioFrame.reset(av_frame_alloc());
            if (!s.audioStream || !s.audio || !s.audioFrame)
                fail("Writer rejected input");
            s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            s.audio->sample_rate = AudioMixer::kSampleRate;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            av_channel_layout_copy(&s.audio->ch_layout, &stereo);
            s.audio->bit_rate = 192000;
            s.audio->time_base = AVRational{1, AudioMixer::kSampleRate};
            if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
                s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            err = avcodec_open2(s.audio.get(), aac, nullptr);
            if (err < 0)
                fail("Writer rejected input: " + describeAvError(err));
            if (avcodec_parameters_from_context(s.audioStream->codecpar, s.audio.get()) < 0)
                fail("Writer rejected input");
            s.audioStream->time_base = s.audio->time_base;
            s.audioFrame->format = AV_SAMPLE_FMT_FLTP;
            s.audioFrame->sample_rate = AudioMixer::kSampleRate;
            av_channel_layout_copy(&s.audioFrame->ch_layout, &stereo);
            s.audioFrame->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
            if ((err = av_frame_get_buffer(s.audioFrame.get(), 0)) < 0)
                fail("Pixel buffer alloc failed: " + describeAvError(err));
            s.mixer = std::move(mixer);
        }
    }

    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "movflags", "+faststart", 0);
    err = avformat_write_header(s.format.get(), &formatOptions);
    av_dict_free(&formatOptions);
    if (err < 0)
        fail("startWriting failed: " + describeAvError(err));
    s.headerWritten = true;
}

void MovieWriter::append(const QImage& frame)
{
    if (!m->open)
        throw ExportError::writeFailed("append failed at frame " + std::to_string(m->frames) + ": writer not open");
    if (!m->converter)
        m->converter = std::make_unique<FrameConverter>(m->settings.size);
    append(m->converter->convert(frame));
}

void MovieWriter::append(PreparedFrame frame)
{
    State& s = *m;
    const std::int64_t index = s.frames;
    if (!s.open)
        throw ExportError::writeFailed("append failed at frame " + std::to_string(index) + ": writer not open");
    AVFrame* f = frame.get();
    if (!f || f->width != s.settings.size.width() || f->height != s.settings.size.height() ||
        f->format != AV_PIX_FMT_YUV420P)
        throw ExportError::writeFailed("append failed at frame " + std::to_string(index) +
                                       ": frame does not fit the movie");
    f->pts = index;
    f->pict_type = AV_PICTURE_TYPE_NONE;
    int err = s.encode(s.video.get(), s.videoStream, f);
    if (err >= 0) {
        s.frames = index + 1;
        err = s.pumpAudio(s.audioTargetFor(s.frames), false);
    }
    if (err < 0)
        throw ExportError::writeFailed("append failed at frame " + std::to_string(index) + ": " + describeAvError(err));
}

void MovieWriter::finish()
{
    State& s = *m;
    if (!s.open)
        throw ExportError::writeFailed("finishWriting failed: writer not open");
    try {
        s.complete();
        s.release();
        s.open = false;
        s.moveIntoPlace();
    } catch (...) {
        discard();
        throw;
    }
}

bool MovieWriter::finishPartial()
{
    State& s = *m;
    if (!s.open)
        return false;
    if (s.frames == 0) {
        discard();
        return false;
    }
    finish();
    return true;
}

void MovieWriter::discard()
{
    State& s = *m;
    s.release();
    s.removeTemp();
    s.tempPath.clear();
    s.open = false;
}

std::int64_t MovieWriter::framesWritten() const
{
    return m->frames;
}

bool MovieWriter::hasAudio() const
{
    return m->audio != nullptr;
}

QSize MovieWriter::size() const
{
    return m->settings.size;
}

std::string MovieWriter::temporaryPath() const
{
    return m->tempPath;
}

} // namespace knt::exporter
