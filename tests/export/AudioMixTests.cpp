// The soundtrack and clip audio: placement, fade-out and the AAC stream of the movie.

#include "support/ExportTestSupport.h"
#include "support/TestSupport.h"

#include "export/core/AudioMixer.h"
#include "export/core/ExportError.h"
#include "export/core/Exporter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::exporter;

namespace {

// Placement starts, lengths and fade starts are sample counts at the mixer's fixed rate, so
// expectations are written as seconds times kRate.
constexpr int kRate = AudioMixer::kSampleRate;

// Root-mean-square level of the samples between two times. Seconds map to indices at `rate`, the
// start clamps at 0 and the end at the sample count, and an empty window gives 0. For a sine of
// amplitude A this is A/√2, the figure the movie tests compare against.
double rms(const std::vector<float>& samples, double from, double to, int rate)
{
    auto a = std::size_t(std::max(0.0, from * rate));
    auto b = std::min(samples.size(), std::size_t(to * rate));
    if (b <= a)
        return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
}

} // namespace

TEST(AudioMix, PlacesTheSoundtrackAndClipsOnTheMovie)
{
    test::TempDir dir;
    const QString tone = dir.file("tone.wav");
    // A 20 s mono 440 Hz tone at 8 kHz; the placement cases below depend on the 20 s length.
    test::writeSineWav(tone, 20, 8000, 1, 440, 0.5);
    const std::string path = tone.toStdString();

    // A 10 s movie with a soundtrack from 5 s, fading over its last 2 s.
    {
        // The arguments are the soundtrack, the video clips and the movie length in seconds. The
        // soundtrack starts at movie time 0 whatever its offset into the file, and the 2 s fade
        // starts at 10 − 2 = 8 s.
        AudioMixer mixer(ExportAudio{path, 5, 60, 2, 0.8f}, {}, 10);
        auto placed = mixer.placements();
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].start, 0);
        EXPECT_EQ(placed[0].length, 10 * kRate);
        EXPECT_EQ(placed[0].fadeStart, 8 * kRate);
        EXPECT_FLOAT_EQ(placed[0].volume, 0.8f);
    }
    struct Case {
        const char* what;
        ExportAudio audio;
        bool placed;
        std::int64_t length;
        std::int64_t fadeStart;
    };
    // A fadeStart of −1 means no fade. An offset of 25 s into a 20 s file, a 0.01 s soundtrack and
    // a missing file all give no placement rather than an error. Offset 15 leaves 5 s of file, so
    // a 1 s fade starts at 4 s. A fade as long as the 3 s stretch is dropped.
    const Case cases[] = {
        {"offset past the end", {path, 25, 60, 2, 1}, false, 0, -1},
        {"no fade", {path, 0, 60, 0, 1}, true, 10 * kRate, -1},
        {"negative fade", {path, 0, 60, -1, 1}, true, 10 * kRate, -1},
        {"fade as long as the stretch", {path, 0, 3, 3, 1}, true, 3 * kRate, -1},
        {"file shorter than the movie", {path, 15, 60, 1, 1}, true, 5 * kRate, 4 * kRate},
        {"0.01 s is not used", {path, 0, 0.01, 0, 1}, false, 0, -1},
        {"missing file", {dir.file("nothing.wav").toStdString(), 0, 60, 0, 1}, false, 0, -1},
    };
    for (const Case& c : cases) {
        AudioMixer mixer(c.audio, {}, 10);
        auto placed = mixer.placements();
        ASSERT_EQ(placed.size(), c.placed ? 1u : 0u) << c.what;
        if (c.placed) {
            EXPECT_EQ(placed[0].length, c.length) << c.what;
            EXPECT_EQ(placed[0].fadeStart, c.fadeStart) << c.what;
        }
    }

    // Clips: cut at the movie's end, skipped past it, 0.01 s is still used.
    AudioMixer clips(
        std::nullopt,
        {VideoAudioClip{path, 8, 0, 5, 1}, VideoAudioClip{path, 10, 0, 5, 1}, VideoAudioClip{path, 1, 0, 0.01, 0.5f}},
        10);
    // The clip at 8 s is cut to the 2 s left, and the one at 10 s starts at the movie's end and is
    // skipped. The 0.01 s clip is kept as kRate / 100 samples; because the skipped clip drops out,
    // it becomes placed[1].
    auto placed = clips.placements();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].start, 8 * kRate);
    EXPECT_EQ(placed[0].length, 2 * kRate);
    EXPECT_EQ(placed[1].start, 1 * kRate);
    EXPECT_EQ(placed[1].length, kRate / 100);
}

TEST(AudioMix, MovieCarriesTheMixedSoundtrackWithItsFadeOut)
{
    test::TempDir dir;
    const QString music = dir.file("music.wav");
    // 44.1 kHz stereo music and a 22.05 kHz mono 1000 Hz clip, so the mixer has to resample both
    // and fold the mono clip into the output.
    test::writeSineWav(music, 10, 44100, 2, 440, 0.5); // resampled to 48 kHz
    const QString clip = dir.file("clip.wav");
    test::writeSineWav(clip, 3, 22050, 1, 1000, 0.4);

    // 25 fps for 4 s gives the 100 frames checked below.
    TweenScene scene = test::solidScene(64, 32, 25, 4, Qt::white);
    test::SquareRenderer renderer;
    ExportOptions options;
    // The soundtrack starts 1 s into its file at volume 0.8 and fades over the last 1 s. The clip
    // is placed at 1 s, taken from 0.5 s into its file, for 1 s.
    options.audio = ExportAudio{music.toStdString(), 1.0, 60, 1.0, 0.8f};
    options.videoAudioClips = {VideoAudioClip{clip.toStdString(), 1.0, 0.5, 1.0, 1.0f}};
    const QString path = dir.file("sound.mp4");
    exportMP4(scene, path.toStdString(), options, renderer);

    test::ProbeResult probe = test::probeMovie(path);
    ASSERT_TRUE(probe.hasAudio);
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.frames, 100);
    EXPECT_NEAR(probe.audioDuration, 4.0, 0.03);

    const int rate = 8000;
    // Decoding at 8 kHz is enough for level checks; each window stays 0.2 s clear of the clip's
    // edges at 1 s and 2 s.
    std::vector<float> samples = test::decodeAudio(path, rate);
    EXPECT_NEAR(double(samples.size()) / rate, 4.0, 0.03);
    // 0.5 × 0.8 / √2 ≈ 0.283.
    const double full = 0.5 * 0.8 / std::sqrt(2.0); // the soundtrack's RMS at volume 0.8
    EXPECT_NEAR(rms(samples, 0.2, 0.8, rate), full, 0.02);
    // The clip plays from 1 s to 2 s on top of it.
    EXPECT_GT(rms(samples, 1.2, 1.8, rate), full * 1.2);
    EXPECT_NEAR(rms(samples, 2.2, 2.8, rate), full, 0.02);
    // Fade-out over the last second: about half way at 3.5 s, near silence at the end.
    EXPECT_NEAR(rms(samples, 3.45, 3.55, rate), full * 0.5, 0.03);
    EXPECT_LT(rms(samples, 3.9, 4.0, rate), full * 0.12);
    // The level keeps falling through the fade: 3.1–3.2 s is at least 1.5 times louder than
    // 3.6–3.7 s.
    EXPECT_GT(rms(samples, 3.1, 3.2, rate), rms(samples, 3.6, 3.7, rate) * 1.5);
}

TEST(AudioMix, CancelledMovieKeepsItsAudioUpToTheCut)
{
    test::TempDir dir;
    const QString music = dir.file("music.wav");
    test::writeSineWav(music, 5, 48000, 1, 440, 0.5);
    TweenScene scene = test::solidScene(64, 32, 10, 4, Qt::white);
    test::SquareRenderer renderer;
    ExportOptions options;
    options.audio = ExportAudio{music.toStdString(), 0, 60, 1, 1.0f};
    CancelToken cancel;
    ExportCallbacks callbacks;
    int frames = 0;
    // Cancelling during the twelfth progress report leaves 12 frames of a 10 fps scene, that is
    // 1.2 s.
    callbacks.progress = [&](double) {
        if (++frames == 12)
            cancel.cancel();
    };
    const QString path = dir.file("cut.mp4");
    // The cancelled export throws, yet the movie it leaves has audio cut to the video's 1.2 s
    // rather than the 5 s file or the 4 s scene.
    EXPECT_THROW(exportMP4(scene, path.toStdString(), options, renderer, callbacks, &cancel), ExportError);
    test::ProbeResult probe = test::probeMovie(path);
    EXPECT_EQ(probe.frames, 12);
    ASSERT_TRUE(probe.hasAudio);
    EXPECT_NEAR(probe.audioDuration, 1.2, 0.03);
    EXPECT_TRUE(test::leftoverTempFiles(dir.path()).isEmpty());
}

TEST(AudioMix, ClipAudioIsReadFromAMovieFromItsSourceStart)
{
    test::TempDir dir;
    const QString tone = dir.file("tone.wav");
    test::writeSineWav(tone, 3, 48000, 1, 440, 0.5);
    test::SquareRenderer renderer;

    // A movie with sound for the first 1.5 s only, used as the clip's source.
    ExportOptions sourceOptions;
    // The source movie has sound only for the first 1.5 s of its 3 s, taken from the start of the
    // tone.
    sourceOptions.audio = ExportAudio{tone.toStdString(), 0, 1.5, 0, 1.0f};
    const QString clipMovie = dir.file("clip source.mp4");
    exportMP4(test::solidScene(32, 16, 10, 3, Qt::gray), clipMovie.toStdString(), sourceOptions, renderer);

    // Source 1.0 … 2.0 s placed at output 0.5 s: sound from 0.5 s to 1.0 s, then the source's silence.
    ExportOptions options;
    options.videoAudioClips = {VideoAudioClip{clipMovie.toStdString(), 0.5, 1.0, 1.0, 1.0f}};
    const QString path = dir.file("with clip.mp4");
    exportMP4(test::solidScene(32, 16, 10, 2, Qt::white), path.toStdString(), options, renderer);

    const int rate = 8000;
    std::vector<float> samples = test::decodeAudio(path, rate);
    EXPECT_NEAR(double(samples.size()) / rate, 2.0, 0.03);
    const double level = 0.5 / std::sqrt(2.0); // a mono source plays at full level on both sides
    EXPECT_LT(rms(samples, 0.0, 0.45, rate), 0.01);
    // The windows stay 0.05 s clear of the sound's edges at 0.5 s and 1.0 s.
    EXPECT_NEAR(rms(samples, 0.55, 0.95, rate), level, 0.03);
    EXPECT_LT(rms(samples, 1.1, 2.0, rate), 0.01);
}
