/*
 * Implements the export-test helpers: a renderer that paints rectangle layers with linearly keyed
 * x, builders for solid scenes and moving squares, and a WAV writer. Written movies are checked by
 * running the ffprobe and ffmpeg command-line tools and parsing their stdout. Errors from those
 * tools come back as stderr text that callers are free to ignore.
 */
#include "support/ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

extern "C" {
#include <libavutil/log.h>
}

namespace knt::test {

namespace {

// The encoders' statistics lines would drown the test output.
const bool quietFfmpeg = [] {
    // Runs during static initialisation, before any test, and keeps only libav error messages.
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// Only x keyframes holding a number count. They are sorted by time, x is held before the first and
// after the last, and in between it is interpolated linearly. Example: keys 0 s→0 and 2 s→100 at
// t=0.5 give f=0.25 and x=25.
double keyedX(const Layer& layer, double t)
{
    std::vector<const Keyframe*> keys;
    for (const Keyframe& k : layer.keyframes)
        if (k.property == AnimatableProperty::x && k.value.asNumber())
            keys.push_back(&k);
    if (keys.empty())
        return layer.transform.x;
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return a->time < b->time; });
    if (t <= keys.front()->time)
        return *keys.front()->value.asNumber();
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (t <= keys[i + 1]->time) {
            double a = *keys[i]->value.asNumber();
            double b = *keys[i + 1]->value.asNumber();
            double span = keys[i + 1]->time - keys[i]->time;
            // Two keys at the same time give a zero span; f=1 then takes the later key's value
            // instead of dividing by zero.
            double f = span > 0 ? (t - keys[i]->time) / span : 1.0;
            return a + (b - a) * f;
        }
    }
    return *keys.back()->value.asNumber();
}

QColor toQColor(const ColorRGBA& c)
{
    // ColorRGBA components are taken to be in 0…1, the range fromRgbF expects.
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

QString runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, args);
    // Waits up to 60 seconds. Whatever has been written by then is read, even if the tool has not
    // finished.
    process.waitForFinished(60000);
    if (output)
        *output = process.readAllStandardOutput();
    return QString::fromUtf8(process.readAllStandardError());
}

} // namespace

QImage SquareRenderer::renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec)
{
    // calls is atomic because renderFrame may run on several worker threads at once, up to
    // maxConcurrency.
    ++calls;
    if (onRender)
        onRender(sceneTime);
    QImage image(spec.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(toQColor(scene.background));
    QPainter painter(&image);
    // Stretches scene units to the frame on each axis independently. Example: a 960×540 scene
    // rendered at 1920×1080 scales by 2 on both axes.
    painter.scale(spec.size.width() / scene.width, spec.size.height() / scene.height);
    for (const Layer& layer : scene.layers) {
        // Only top-level rectangle layers are drawn; children, other kinds and hidden layers are
        // skipped.
        if (layer.kind != LayerKind::rectangle || layer.isHidden)
            continue;
        painter.fillRect(QRectF(keyedX(layer, sceneTime), layer.transform.y, layer.size.width, layer.size.height),
                         toQColor(layer.fill));
    }
    return image;
}

TweenScene solidScene(double width, double height, std::int64_t fps, double duration, QColor background)
{
    TweenScene scene;
    scene.width = width;
    scene.height = height;
    scene.fps = fps;
    scene.duration = duration;
    scene.endPause = 0;
    // The background's alpha is forced to 1 whatever the QColor carried.
    scene.background = ColorRGBA{background.redF(), background.greenF(), background.blueF(), 1.0};
    return scene;
}

Layer movingSquare(double side, double y, double x0, double t0, double x1, double t1)
{
    Layer layer;
    layer.kind = LayerKind::rectangle;
    layer.fill = ColorRGBA{1, 0, 0, 1};
    layer.size = Size{side, side};
    // transform.x equals x0, so a renderer that ignores keyframes still draws the square at its
    // starting place.
    layer.transform.x = x0;
    layer.transform.y = y;
    layer.keyframes.push_back(Keyframe(AnimatableProperty::x, t0, KeyValue::number(x0)));
    layer.keyframes.push_back(Keyframe(AnimatableProperty::x, t1, KeyValue::number(x1)));
    return layer;
}

ProbeResult probeMovie(const QString& path)
{
    ProbeResult result;
    QByteArray out;
    runTool("ffprobe",
            {"-v", "error", "-count_frames", "-show_entries",
             "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt,color_space,duration",
             "-of", "default=noprint_wrappers=0", path},
            &out);
    // One [STREAM] block per stream.
    std::map<std::string, std::string> fields;
    auto flush = [&] {
        if (fields["codec_type"] == "video") {
            result.videoCodec = fields["codec_name"];
            // Prefixing "0" keeps stoi from throwing on an empty field: "" becomes "0" and "1920"
            // becomes "01920", which still reads as 1920.
            result.width = std::stoi("0" + fields["width"]);
            result.height = std::stoi("0" + fields["height"]);
            result.frameRate = fields["r_frame_rate"];
            result.frames = std::stoll("0" + fields["nb_read_frames"]);
            result.pixFmt = fields["pix_fmt"];
            result.colorSpace = fields["color_space"];
            // atof gives 0 for an empty or non-numeric duration.
            result.videoDuration = std::atof(fields["duration"].c_str());
            result.ok = true;
        } else if (fields["codec_type"] == "audio") {
            result.hasAudio = true;
            result.audioCodec = fields["codec_name"];
            result.audioDuration = std::atof(fields["duration"].c_str());
        }
        fields.clear();
    };
    // Each line is scanned for '=' as well. The "[/STREAM]" marker has none, so flush runs on a
    // complete block and the cleared map starts empty for the next one.
    for (const QByteArray& line : out.split('\n')) {
        QByteArray l = line.trimmed();
        if (l == "[/STREAM]")
            flush();
        int eq = l.indexOf('=');
        if (eq > 0)
            fields[l.left(eq).toStdString()] = l.mid(eq + 1).toStdString();
    }
    return result;
}

QImage decodeFrame(const QString& path, int index, QSize size)
{
    QByteArray out;
    runTool("ffmpeg",
            {"-v", "error", "-i", path, "-vf", QString("select=eq(n\\,%1)").arg(index), "-frames:v", "1", "-f",
             "rawvideo", "-pix_fmt", "rgb24", "-"},
            &out);
    // Raw rgb24 is 3 bytes per pixel with no row padding, so a frame of 640×360 needs 691200
    // bytes. Shorter output gives a null image.
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 3;
    if (out.size() < bytes)
        return {};
    QImage image(reinterpret_cast<const uchar*>(out.constData()), size.width(), size.height(), size.width() * 3,
                 QImage::Format_RGB888);
    // This QImage constructor wraps out's buffer without owning it, so the copy is needed before
    // out goes out of scope.
    return image.copy();
}

std::vector<float> decodeAudio(const QString& path, int rate)
{
    QByteArray out;
    runTool(
        "ffmpeg",
        {"-v", "error", "-i", path, "-vn", "-af", "pan=mono|c0=c0", "-ar", QString::number(rate), "-f", "f32le", "-"},
        &out);
    // Integer division drops any trailing partial sample; empty output gives an empty vector.
    std::vector<float> samples(std::size_t(out.size()) / sizeof(float));
    std::memcpy(samples.data(), out.constData(), samples.size() * sizeof(float));
    return samples;
}

void writeSineWav(const QString& path, double seconds, int rate, int channels, double frequency, double amplitude)
{
    // Frame count is truncated, so 0.5 s at 44100 Hz gives 22050 frames, and each frame holds 2
    // bytes per channel.
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = frames * std::uint32_t(channels) * 2;
    QByteArray data;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        data.append(char(v & 0xff));
        data.append(char(v >> 8));
    };
    // The canonical 44-byte header: the RIFF size covers the 36 header bytes after it plus the
    // data. The fmt chunk is 16 bytes with format 1 (PCM), then the channel count, the sample
    // rate, byte rate = rate × channels × 2, block align = channels × 2, and 16 bits per sample.
    data.append("RIFF");
    u32(36 + dataBytes);
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    data.append("data");
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The sample is rounded to 16-bit range and the same value is written to every channel.
        auto v = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            u16(static_cast<std::uint16_t>(v));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
}

QStringList leftoverTempFiles(const QString& dir)
{
    // Matches only plain files whose names start with either prefix; subdirectories are not
    // searched.
    return QDir(dir).entryList({"kinetrope-export-*", "kinetrope-gpu-*"}, QDir::Files);
}

} // namespace knt::test
