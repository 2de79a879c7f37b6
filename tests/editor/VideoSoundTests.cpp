#include "EditorTestSupport.h"

#include "editor/DocumentAudioController.h"
#include "editor/EditorState.h"
#include "editor/VideoSound.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace knt {
namespace {

constexpr int kRate = VideoSoundMixer::kSampleRate;

// A 4 s movie (pictures and AAC sound) whose tone tells where in the file it is: 250 Hz in the
// first half second, 500 Hz in the next, and so on up to 2000 Hz in the last.
class ToneClip {
public:
    ToneClip()
    {
        path = dir.filePath("tone.mp4");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "color=c=teal:s=64x36:r=10:d=4",
                      "-f",
                      "lavfi",
                      "-i",
                      "aevalsrc=0.5*sin(2*PI*t*250*(1+floor(2*t))):s=48000:d=4",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "192k",
                      "-shortest",
                      path});
        made = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }
    // The tone heard at a time of the file.
    static double toneAt(double sourceTime) { return 250.0 * (1 + std::floor(2 * sourceTime)); }

    QTemporaryDir dir;
    QString path;
    bool made = false;
};

// Made once for the suite.
const ToneClip& toneClip()
{
    static const ToneClip clip;
    return clip;
}

// The tone of a stretch of interleaved stereo samples (from its zero crossings); 0 for silence.
double toneOf(const float* samples, std::int64_t frames)
{
    double energy = 0;
    int crossings = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const float v = samples[i * 2];
        energy += double(v) * v;
        if (i > 0 && (samples[(i - 1) * 2] < 0) != (v < 0))
            ++crossings;
    }
    if (std::sqrt(energy / double(std::max<std::int64_t>(frames, 1))) < 0.02)
        return 0;
    return crossings / (2.0 * double(frames) / kRate);
}

// The tone the mixer gives for 0.05 s from `sceneTime`.
double toneAtSceneTime(VideoSoundMixer& mixer, double sceneTime)
{
    std::vector<float> out(std::size_t(kRate / 20) * 2, 0.0f);
    mixer.seek(sceneTime);
    mixer.mix(out.data(), kRate / 20);
    return toneOf(out.data(), kRate / 20);
}

Layer videoLayer(const QString& path, VideoClip clip)
{
    Layer layer;
    layer.kind = LayerKind::video;
    layer.videoURL = path.toStdString();
    layer.videoDuration = 4;
    layer.videoClip = clip;
    return layer;
}

TEST(VideoSound, EachLayerIsHeardFromThePlaceItsPictureShows)
{
    const ToneClip& clip = toneClip();
    if (!clip.made)
        GTEST_SKIP() << "ffmpeg is not available";

    VideoClip trimmed(1, 4, 0.5);
    VideoClip looped(0, 6, 1, VideoEndBehavior::loop);
    looped.sourceTrimLength = 1.5; // plays 1 … 2.5 s of the file again and again
    VideoClip frozen(0, 5, 0, VideoEndBehavior::freezeFrame);
    frozen.sourceTrimLength = 1;
    struct Case {
        const char* what;
        VideoClip clip;
        double sceneTime;
        double heardSource; // negative: silence
    };
    const Case cases[] = {
        {"trimmed, in the clip", trimmed, 2.0, 1.5},    {"trimmed, at its start", trimmed, 1.05, 0.55},
        {"trimmed, before the clip", trimmed, 0.5, -1}, {"trimmed, after the clip", trimmed, 4.2, -1},
        {"looped, first pass", looped, 0.6, 1.6},       {"looped, second pass", looped, 2.0, 1.5},
        {"looped, third pass", looped, 3.25, 1.25},     {"frozen, before the freeze", frozen, 0.6, 0.6},
        {"frozen, while frozen", frozen, 2.0, -1},
    };
    for (const Case& c : cases) {
        TweenScene scene;
        scene.duration = 6;
        scene.layers = {videoLayer(clip.path, c.clip)};
        VideoSoundMixer mixer;
        mixer.setScene(scene);
        ASSERT_EQ(mixer.voiceCount(), 1u);
        const double tone = toneAtSceneTime(mixer, c.sceneTime);
        if (c.heardSource < 0)
            EXPECT_EQ(tone, 0) << c.what;
        else
            EXPECT_NEAR(tone, ToneClip::toneAt(c.heardSource), 40) << c.what;
    }
}

TEST(VideoSound, ALoopWrapsInsideOneStretchOfSoundAndHiddenOrMissingLayersAreSilent)
{
    const ToneClip& clip = toneClip();
    if (!clip.made)
        GTEST_SKIP() << "ffmpeg is not available";

    VideoClip looped(0, 6, 1, VideoEndBehavior::loop);
    looped.sourceTrimLength = 1.5;
    TweenScene scene;
    scene.duration = 6;
    scene.layers = {videoLayer(clip.path, looped)};
    VideoSoundMixer mixer;
    mixer.setScene(scene);
    // 0.4 s from scene time 1.3: the file from 2.3 s to the end of the loop, then again from 1.0 s.
    std::vector<float> out(std::size_t(kRate * 4 / 10) * 2, 0.0f);
    mixer.seek(1.3);
    mixer.mix(out.data(), kRate * 4 / 10);
    EXPECT_NEAR(mixer.position(), 1.7, 1e-9);
    EXPECT_NEAR(toneOf(out.data(), kRate / 10), ToneClip::toneAt(2.35), 40);
    EXPECT_NEAR(toneOf(out.data() + std::size_t(kRate * 3 / 10) * 2, kRate / 10), ToneClip::toneAt(1.15), 40);

    // Hidden, outside its span, inside a hidden group or a group outside its span: not heard.
    Layer hidden = videoLayer(clip.path, VideoClip(0, 4));
    hidden.isHidden = true;
    Layer spanned = videoLayer(clip.path, VideoClip(0, 4));
    spanned.spans = {TimeSpan(2, 3)};
    Layer group;
    group.kind = LayerKind::group;
    group.children = {videoLayer(clip.path, VideoClip(0, 4))};
    Layer hiddenGroup = group;
    hiddenGroup.isHidden = true;
    Layer spannedGroup = group;
    spannedGroup.spans = {TimeSpan(0, 0.5)};
    const Layer missing = videoLayer("/nowhere/tone.mp4", VideoClip(0, 4));
    struct Case {
        const char* what;
        Layer layer;
        double tone; // at scene time 1.0 (file time 1.0)
    };
    const Case cases[] = {
        {"hidden", hidden, 0},
        {"outside its span", spanned, 0},
        {"in a group", group, ToneClip::toneAt(1.1)},
        {"in a hidden group", hiddenGroup, 0},
        {"in a group outside its span", spannedGroup, 0},
    };
    for (const Case& c : cases) {
        scene.layers = {c.layer, missing};
        mixer.setScene(scene);
        EXPECT_NEAR(toneAtSceneTime(mixer, 1.0), c.tone, 40) << c.what;
    }
    scene.layers = {missing};
    mixer.setScene(scene);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

class VideoSoundPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!clip.made)
            GTEST_SKIP() << "ffmpeg is not available";
        TweenDocument doc = test::documentWithScenes({6, 3});
        doc.scenes[0].layers = {videoLayer(clip.path, VideoClip(1, 5, 0))};
        state = std::make_unique<EditorState>(doc, prefs);
        state->audio().setClock([this] { return now; });
        output = device.latest;
        ASSERT_NE(output, nullptr);
    }

    // The tone of the next 0.05 s the output takes.
    double nextTone()
    {
        std::vector<float> samples;
        EXPECT_EQ(output->pump(kRate / 20, &samples), kRate / 20);
        return toneOf(samples.data(), kRate / 20);
    }

    // Puts a music bed of 440 Hz at `volume` into the document.
    void addMusic(double volume)
    {
        const std::string music = dir.filePath("music.wav").toStdString();
        test::writeToneWav(QString::fromStdString(music), 20);
        state->mutate("Music", [&](TweenDocument& doc) { doc.audio = DocumentAudio{music, nullptr, volume, "music"}; });
        ASSERT_TRUE(state->audio().isLoaded());
    }

    const ToneClip& clip = toneClip();
    QTemporaryDir dir;
    test::FakeAudioDevice device;
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
    test::FakeAudioOutput* output = nullptr;
    double now = 100; // the drift rule's clock
};

TEST_F(VideoSoundPlayback, PlayingMixesTheVideoSoundInStepAndPausingSilencesIt)
{
    DocumentAudioController& audio = state->audio();
    state->setPlayhead(2.0);
    state->setPlaying(true);
    EXPECT_TRUE(audio.isVideoSoundPlaying());
    EXPECT_TRUE(output->isPlaying());
    EXPECT_NEAR(nextTone(), ToneClip::toneAt(1.0), 40); // scene 2.0 is 1.0 s into the clip
    EXPECT_NEAR(audio.videoSoundTime(), 2.05, 1e-6);

    // A seek while playing starts the sound again at the new place.
    state->setPlayhead(4.2);
    EXPECT_NEAR(audio.videoSoundTime(), 4.2, 1e-6);
    EXPECT_NEAR(nextTone(), ToneClip::toneAt(3.2), 40);

    // The drift rule: a playhead up to 0.2 s from the sound leaves it alone, further moves it, but
    // not within a second of the last move.
    struct Case {
        double offset;
        double later;
        bool moves;
    };
    for (const Case c : {Case{0.15, 1, false}, Case{-0.15, 1, false}, Case{0.25, 1, true}, Case{-0.3, 1, true},
                         Case{0.5, 0.9, false}}) {
        audio.playVideoSound(state->activeScene(), 2.0); // as a seek: the sound is at 2.0
        now += c.later;
        const bool moved = audio.keepVideoSoundAt(2.0 + c.offset);
        EXPECT_EQ(moved, c.moves) << c.offset;
        EXPECT_NEAR(audio.videoSoundTime(), c.moves ? 2.0 + c.offset : 2.0, 1e-6) << c.offset;
    }
    EXPECT_EQ(output->streams, 1); // every move kept the stream

    // Another scene (no video layer): nothing to hear, the output left to the music (none here).
    state->setActiveSceneIndex(1);
    EXPECT_FALSE(audio.isVideoSoundPlaying());
    EXPECT_FALSE(output->isPlaying());
    state->setActiveSceneIndex(0);
    EXPECT_TRUE(audio.isVideoSoundPlaying());

    // A layer hidden while playing falls silent at once, without a jump.
    state->setPlayhead(2.0);
    state->liveWrite([](TweenScene& s) { s.layers[0].isHidden = true; });
    EXPECT_EQ(nextTone(), 0);
    state->liveWrite([](TweenScene& s) { s.layers[0].isHidden = false; });
    EXPECT_NEAR(nextTone(), ToneClip::toneAt(1.1), 40);

    state->setPlaying(false);
    EXPECT_FALSE(audio.isVideoSoundPlaying());
    EXPECT_FALSE(output->isPlaying());
    EXPECT_EQ(output->pump(100), 0);
}

TEST_F(VideoSoundPlayback, TheMusicBedPlaysInTheSameOutputAtItsOwnVolume)
{
    addMusic(0.5);
    EXPECT_FLOAT_EQ(state->audio().volume(), 0.5f);

    // Before the clip only the music sounds; at half its volume.
    state->setPlayhead(0.2);
    state->setPlaying(true);
    std::vector<float> samples;
    output->pump(kRate / 10, &samples);
    EXPECT_NEAR(toneOf(samples.data(), kRate / 10), 440, 30);
    const float peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_NEAR(peak, 0.5f * 12000.0f / 32768.0f, 0.02f);

    // Pausing the music alone (the strip's Remove) leaves the video sound playing.
    state->setPlayhead(2.0);
    state->audio().pause();
    state->audio().unload();
    EXPECT_TRUE(output->isPlaying());
    EXPECT_NEAR(nextTone(), ToneClip::toneAt(1.0), 40);
    state->setPlaying(false);
    EXPECT_FALSE(output->isPlaying());
}

// A busy machine: the device starts late and then plays a little slower than the playhead moves,
// holding 0.3 s all along. The video sound is put back under the playhead at most once a second,
// the stream started once, and the music bed plays on untouched.
TEST_F(VideoSoundPlayback, ADeviceThatFallsBehindMovesTheVideoSoundAtMostOnceASecondAndNeverTheMusic)
{
    addMusic(1.0);
    DocumentAudioController& audio = state->audio();
    const std::int64_t held = kRate * 3 / 10;
    output->held = held;
    state->setPlayhead(0.5);
    state->setPlaying(true);
    ASSERT_TRUE(audio.isVideoSoundPlaying());
    EXPECT_EQ(output->streams, 1);
    EXPECT_EQ(output->pump(held), held); // the device fills its buffer, then stalls for 0.4 s

    std::vector<double> moves;
    std::int64_t pumped = held;
    const double started = now;
    for (int tick = 1; tick <= 5 * 60; ++tick) {
        now = started + tick / 60.0;
        const double sceneTime = 0.5 + tick / 60.0;
        if (now - started > 0.4) {
            output->pump(kRate / 60 * 9 / 10); // 90 % of real time
            pumped += kRate / 60 * 9 / 10;
        }
        if (audio.keepVideoSoundAt(sceneTime)) {
            moves.push_back(now - started);
            // Heard in place once the device has played what it holds.
            EXPECT_NEAR(audio.videoSoundTime(), sceneTime, 1e-6);
        }
        // The music is heard where it started plus what the device played, never moved.
        EXPECT_NEAR(audio.currentTime(), 0.5 + double(pumped - held) / kRate, 1e-6) << tick;
    }
    ASSERT_GE(moves.size(), 2u);
    EXPECT_GE(moves.front(), 1.0);
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_GE(moves[i] - moves[i - 1], 1.0 - 1e-9);
    EXPECT_EQ(output->streams, 1);

    // A seek keeps the stream as well; a new play starts one new stream.
    state->setPlayhead(1.0);
    EXPECT_EQ(output->streams, 1);
    state->setPlaying(false);
    state->setPlaying(true);
    EXPECT_EQ(output->streams, 2);
}

} // namespace
} // namespace knt
