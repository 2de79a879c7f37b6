#pragma once

// The music bed player of one editor window, and the output it shares with the sound of the
// scene's video layers (VideoSound.h): both are mixed into one stream, the music at its volume, the
// videos at their own level. load() only probes the music file (its length, or failure); playing
// decodes it as it goes, a little ahead of the output. Music times are seconds in the file, which is
// document time; video sound times are scene times of the active scene.
//
// The output's stream starts once per play (startPlayback) and runs until playback stops: a jump
// while it runs (a seek, a loop wrap, another scene, a drift) only changes what the output takes
// next, ahead by what the device still holds so that it is heard in place. Restarting a device
// stream costs it its start-up time, and on a busy machine that costs more than any jump.

#include "editor/AudioOutput.h"
#include "editor/VideoSound.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace knt {

namespace media {
class AudioFileReader;
} // namespace media

class DocumentAudioController : public QObject {
    Q_OBJECT

public:
    // Without an output: the default device, or the null output when there is none.
    explicit DocumentAudioController(std::unique_ptr<AudioOutput> output = nullptr, QObject* parent = nullptr);
    ~DocumentAudioController() override; // stops and mutes what plays

    // The loaded file; nullopt when nothing is loaded.
    const std::optional<std::string>& loadedPath() const { return m_loadedPath; }
    bool isLoaded() const { return m_loadedPath.has_value(); }
    // Length of the loaded file in seconds; 0 when none.
    double duration() const { return m_duration; }

    // Loads a file, unless it is the one already loaded (then nothing changes, not even the play
    // state). The old music stops even when the new file fails; a failure leaves nothing loaded.
    // True when the file is loaded afterwards.
    bool load(const std::string& path);
    // Stops and forgets the music.
    void unload();
    void pause();
    // Plays from `time`, kept inside 0 … duration − 0.01.
    void play(double time);
    // Moves to `time` (kept inside 0 … duration); keeps playing when it was, unless at the end.
    void seek(double time);
    // The music's gain, clamped to 0 … 1 (the video layers' sound keeps its own level).
    void setVolume(double volume);
    double volume() const;
    // Whether the music plays.
    bool isPlaying() const;
    // Position in the file of the music being heard: where the last play or seek put it plus the
    // frames the output took, less those the device still holds.
    double currentTime() const;

    // Playback starts: the music (when loaded, by play()'s rule) at `musicTime` and the sound of
    // `scene`'s video layers at `sceneTime`, both in place before the output starts a new stream.
    void startPlayback(double musicTime, const TweenScene& scene, double sceneTime);

    // ---- the video layers' sound ----
    // Plays the sound of `scene`'s video layers from `sceneTime` (again from there when it played).
    void playVideoSound(const TweenScene& scene, double sceneTime);
    // The scene changed while its sound plays: layers come, go or change their clips; nothing jumps
    // (a first layer to hear starts at `sceneTime`).
    void updateVideoSound(const TweenScene& scene, double sceneTime);
    // Brings the sound back to `sceneTime` by the drift rule (SoundDrift.h); true when it moved.
    // The music is never touched.
    bool keepVideoSoundAt(double sceneTime);
    void stopVideoSound();
    bool isVideoSoundPlaying() const { return m_videoPlaying; }
    // Scene time of the video sound being heard now (what the output took, less what it still holds).
    double videoSoundTime() const;
    VideoSoundMixer& videoSound() { return m_video; }
    // The clock the drift rule reads, in seconds (a monotonic clock unless a test sets one).
    void setClock(std::function<double()> now) { m_now = std::move(now); }

    AudioOutput& output() { return *m_output; }

Q_SIGNALS:
    void loadedChanged();
    void playingChanged(bool playing);

private:
    std::int64_t pull(float* out, std::int64_t frames);
    void positionAt(double time);
    void moveVideoSound(double sceneTime);
    // Seconds of sound the output has taken but the device not played yet.
    double heldSeconds() const;
    void reachedEnd();
    void setMusicPlaying(bool playing);
    void followPlayState(); // the output plays while the music or the video sound does
    void forget();          // the loaded file let go: silent, no reader, no position

    std::unique_ptr<AudioOutput> m_output;
    std::optional<std::string> m_loadedPath;
    double m_duration = 0;
    // The reader is opened on the first play or seek. The output may pull on its own thread, so the
    // reader and the counters it moves are guarded.
    std::mutex m_readerMutex;
    std::unique_ptr<media::AudioFileReader> m_reader;
    double m_base = 0;                       // file time of the last play or seek
    std::atomic<std::int64_t> m_consumed{0}; // frames taken by the output since then
    bool m_endPending = false;
    // Read by the output's pull, which may run on its own thread.
    std::atomic<bool> m_musicPlaying{false};
    std::atomic<bool> m_videoPlaying{false}; // wanted, and a layer to hear
    bool m_videoWanted = false;              // the editor plays
    bool m_starting = false;                 // startPlayback() puts the sounds in place
    std::function<double()> m_now;
    double m_videoMovedAt = 0; // m_now() when the video sound last started or moved
    std::atomic<float> m_gain{1.0f};
    VideoSoundMixer m_video;
    std::vector<float> m_mixScratch;
};

} // namespace knt
