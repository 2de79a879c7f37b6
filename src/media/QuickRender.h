#pragma once

// Quick render: the active scene at half size, without motion blur or music, into a temporary
// movie that then plays in a loop. An unchanged scene from the same start replays the last movie.

#include "export/core/ExportTypes.h"
#include "media/ExportJob.h"
#include "model/Scene.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace knt {

class QuickRenderSheet;

struct QuickRenderState {
    enum class Phase { rendering, playing, error };
    Uuid id = Uuid::random();
    Phase phase = Phase::rendering;
    double progress = 0; // rendering
    std::string movie;   // playing
    std::string error;   // error
    QImage liveFrame;
};

// The cache key: the scene's compact JSON, "|start:" and the start time as the shortest text that
// reads back as the same number, always with a fraction ("0.0"). None when the scene cannot be
// encoded.
std::optional<std::string> quickRenderCacheKey(const TweenScene& scene, double start);

// The start time: 0, or from the playhead min(playhead, duration − 0.01) when that is not negative.
double quickRenderStart(const TweenScene& scene, double playhead, bool fromPlayhead);

// The sound of the scene's video clips for a movie starting at scene time `start`: each clip plays
// from max(sceneStart − start, 0), its source advanced by what the start cut off; clips that end
// before the start are left out.
std::vector<exporter::VideoAudioClip> quickRenderVideoAudio(const std::vector<Layer>& layers, double start);

class QuickRenderController : public QObject {
    Q_OBJECT
public:
    // `window` parents the sheet (may be null in tests).
    explicit QuickRenderController(QWidget* window, QObject* parent = nullptr);
    ~QuickRenderController() override;

    // Ignored while a quick render is shown. A closed render that is still winding down does not
    // hold a new one back.
    void start(const TweenScene& scene, double playhead, bool fromPlayhead);
    void close();

    const std::optional<QuickRenderState>& state() const { return m_state; }
    // Whether a render runs (the one shown, or closed ones winding down).
    bool isRendering() const { return !m_renders.empty(); }
    QuickRenderSheet* sheet() const;
    // Tests replace the engine.
    void setRunner(ExportRunner runner) { m_runner = std::move(runner); }
    // Whether the sheet is shown (tests run without a window).
    void setShowsSheet(bool shows) { m_showsSheet = shows; }

signals:
    void stateChanged();

private:
    void finished(std::uint64_t generation, const ExportOutcome& outcome);
    void refreshSheet();

    QPointer<QWidget> m_window;
    ExportRunner m_runner;
    std::optional<QuickRenderState> m_state;
    std::optional<std::string> m_cacheKey;
    std::string m_cacheMovie;
    // Renders running, by their number: the one shown, and closed ones until their end.
    struct Render {
        std::unique_ptr<ExportJob> job;
        std::optional<std::string> key;
        std::string movie;
    };
    std::map<std::uint64_t, Render> m_renders;
    std::uint64_t m_generation = 0;
    std::uint64_t m_shownRender = 0; // the render the sheet shows; 0 when none runs for it
    QPointer<QuickRenderSheet> m_sheet;
    bool m_showsSheet = true;
};

} // namespace knt
