#pragma once

// The editing state of one document window: the document, the selections, the playhead and play
// state, the timeline selection, the numeric-field undo gate, the inspector tab and the sheet inputs.
// Views and commands take an EditorState& and keep no copy of what it holds; they read it when they
// need it and repaint on its signals. Every signal fires only on a real change.
//
// Every change to the document's content goes through one of three doors:
// - mutate(name, edit[, reach]): a snapshot, the edit, tidy passes (full-screen zoom frames, text
//   sizes in every scene), cache invalidation, one undo step, one documentChanged. The edit reaches
//   the active scene (while the gate is open only the name is remembered), or with an EditReach
//   every scene and the scene list, and then the one step restores each scene it changed.
// - liveWrite(edit): in place, cache invalidated, one documentChanged, no undo step. Drags and
//   scrubs write through it while they run ...
// - commit(name, before): ... and close with one step from the scene (or the whole document) they
//   kept at the start.
// The commands reach the same doors under their interface's names (EditContext::mutateEveryScene
// is mutate over every scene, writeWithoutUndo is liveWrite). Besides the doors, only the history
// moves the document: undo and redo, Escape in a gated field (the held scene is put back) and
// replaceDocument (revert: another document, the history cleared). Switching the active scene
// (setActiveSceneIndex) changes no content and records no step.

#include "commands/EditContext.h"
#include "commands/timeline/SheetNumbers.h" // SpanSheetInputs (a plain struct)
#include "editor/EditPasses.h"
#include "editor/UndoCoordinator.h"
#include "model/Document.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"
#include "model/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QTimer;

namespace knt {

class DocumentAudioController;
class PreferenceStore;

// The tab chosen in the inspector panel.
enum class InspectorTab { properties, assistant };

// PlayMode (what playback does at the end of a scene, "kntPlayMode") is the timeline's, in
// model/TimelineModes.h: one enumeration for the clock and the timeline's picker.

// Readout shown while a video clip's edge is trimmed (set by the video track, drawn by the window).
struct VideoTrimOverlayState {
    double x = 0;
    double y = 0;
    double srcSeconds = 0;
    double totalSrc = 0;
    std::string videoPath;
    friend bool operator==(const VideoTrimOverlayState&, const VideoTrimOverlayState&) = default;
};

// Texts and choices of the span sheets and the Mix & Match sheet, kept while the window is open.
// (Whether a sheet is shown is the dialog's own business.)
struct SheetInputs {
    // Distribute gap "0.0", stagger amount "0.5", curve "0", order earliestFirst.
    SpanSheetInputs spanSheets;
    std::string mixMatchTextPool;
};

// Preference keys the editor reads, with their defaults.
namespace editorprefs {
inline constexpr const char* keyframeAtPlayhead = "kntKeyframeAtPlayhead"; // true
inline constexpr const char* ripplePushBefore = "kntRipplePushBefore";     // false
inline constexpr const char* ripplePushAfter = "kntRipplePushAfter";       // false
inline constexpr const char* rippleScope = "kntRippleScope";               // "all"
inline constexpr const char* playMode = "kntPlayMode";                     // "once"
} // namespace editorprefs

class EditorState : public QObject, public EditContext {
    Q_OBJECT

public:
    // Posts a command (the application's command hub unless a handler is installed).
    using PostHandler = std::function<void(const QString& name, const QVariantMap& userInfo)>;
    // Fits one text layer's size to its text (the pass calls it only for layers it has to measure).
    using TextRefit = std::function<void(Layer& layer)>;
    // The local file of a music bed, or nullopt when it cannot be found.
    using MusicResolver = std::function<std::optional<std::string>(const DocumentAudio& audio)>;

    // `prefs` must outlive the state. The music plays through the default audio device, or through
    // a silent output that keeps time when there is none.
    EditorState(TweenDocument document, PreferenceStore& prefs, QObject* parent = nullptr);
    ~EditorState() override;

    // ---- identity ----
    // Identifies this editor to command routing; unique per window.
    const Uuid& editorId() const { return m_editorId; }

    // ---- document ----
    const TweenDocument& document() const override { return m_document; }
    // Replaces the whole document (revert, reload): the undo history is cleared, selections are
    // dropped, the playhead goes to 0 and playback stops.
    void replaceDocument(TweenDocument document);
    // The active scene (clamped index); a default scene when the document has none.
    const TweenScene& activeScene() const;
    std::int64_t activeSceneIndex() const { return static_cast<std::int64_t>(m_document.clampedActiveIndex()); }
    // Makes another scene active (no undo step; counts as a change of the document). The music
    // follows the new scene's start.
    void setActiveSceneIndex(std::int64_t index);

    // ---- the three doors (see the top of this file; main thread only) ----
    // What one mutate may change, and so what its one step restores.
    enum class EditReach {
        // The active scene; while the gate is open only the step's name is kept.
        activeScene,
        // Any scene and the scene list (the scene strip: adding, duplicating, deleting, moving,
        // renaming scenes and their transitions). An open gate is confirmed first, so its pending
        // step stays separate; the step restores every scene the edit changed and the scene list
        // itself (scenes it added, removed or moved). Switching the active scene alone, or no change
        // at all, records nothing.
        document,
        // As document, but an edit that changes nothing still records a step, as on the active
        // scene (Replace Font, through EditContext::mutateEveryScene).
        everyScene,
    };
    void mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit) override;
    void mutate(const QString& actionName, const std::function<void(TweenDocument&)>& edit);
    void mutate(const char* actionName, const std::function<void(TweenDocument&)>& edit)
    {
        mutate(std::string(actionName ? actionName : ""), edit);
    }
    // True when a step was recorded (always for activeScene).
    bool mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit, EditReach reach);

    // In-place write for drags: no snapshot, no tidy passes, no step.
    void liveWrite(const std::function<void(TweenDocument&)>& edit) override;
    // Whether a live write fits the text layers to their text before its change signal (a drag of a
    // font size or a text padding); mutate and commit always fit them.
    enum class LiveTextFit { skip, refit };
    // The same over the active scene.
    void liveWrite(const std::function<void(TweenScene&)>& edit, LiveTextFit fit = LiveTextFit::skip);

    // Closes a drag, scrub or colour batch: tidy passes, then one step holding `before` (a scene of
    // this document, addressed by its id). Not held back by the gate.
    void commit(const QString& actionName, const TweenScene& before);
    void commit(const std::string& actionName, const TweenScene& before) override;
    void commit(const char* actionName, const TweenScene& before)
    {
        commit(QString::fromUtf8(actionName ? actionName : ""), before);
    }
    // Closes a gesture written live over several scenes or the scene list (a rename typed letter by
    // letter, a chip dragged across the strip): one step from the document kept at its start, as
    // mutate with EditReach::document records it. True when a step was recorded.
    bool commit(const std::string& actionName, const TweenDocument& before);

    // Replaces the text refit the tidy passes run (refitTextLayer by default; tests and benchmarks
    // may count or skip it).
    void setTextRefit(TextRefit refit);

    // The document's content as a save writes it (the active scene index aside), kept cheaply:
    // each scene's layers are shared with the undo history. The shell keeps one from the last save
    // and asks whether the document still holds it.
    struct ContentMark {
        std::int64_t version = 0;
        std::optional<DocumentAudio> audio;
        std::vector<UndoCoordinator::StoredScene> scenes;
    };
    ContentMark markContent();
    bool hasContent(const ContentMark& mark) const;

    // Grows with every change of the document (edits, live writes, undo, redo, scene switches,
    // replaceDocument). The shell compares it with the value it saw at the last save.
    std::uint64_t changeCount() const { return m_changeCount; }

    // ---- undo ----
    QUndoStack& undoStack() { return m_undoStack; }
    UndoCoordinator& undoCoordinator() { return m_undo; }
    // Undo and redo of the window; they do nothing (false) while the numeric-field gate is open.
    bool undo();
    bool redo();

    // ---- numeric-field undo gate ----
    // Open: a text or number field of this window is being edited; edits record only their name.
    bool gateOpen() const { return m_gateScene.has_value(); }
    const std::string& gateActionName() const { return m_gateActionName; }
    // Records the pending step (if any), then holds a fresh copy of the active scene.
    void openNumericUndoGate();
    // Closes the gate; one step (held scene, latest name) when an edit was made meanwhile.
    void confirmNumericUndoGate();
    // Escape in a field: writes the held scene back (by its id), closes the gate, records nothing.
    void cancelNumericUndoGate();
    // Follows keyboard focus: a text field, text view, spin box, or a widget with the dynamic
    // property "kntGateField" set, inside `window` (or a dialog parented to it), opens the gate when
    // it gains focus and confirms it when focus leaves it. Focus in other windows is ignored.
    // Pass nullptr to stop following.
    void followTextFocus(QObject* window);

    // ---- selections ----
    const OrderedSet<Uuid>& selectedLayerIDs() const override { return m_selectedLayerIDs; }
    // A change of the layer selection drops the selected span and keyframe and the timeline selection.
    void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) override;
    // The first selected layer (the inspector and the timeline are built for it).
    std::optional<Uuid> primaryLayerID() const;
    const OrderedSet<TimelineItemRef>& timelineSelection() const override { return m_timelineSelection; }
    // Drops a selected span or keyframe whose own item is no longer in the new set.
    void setTimelineSelection(const OrderedSet<TimelineItemRef>& items) override;
    std::optional<Uuid> selectedKeyframeID() const override { return m_selectedKeyframeID; }
    void setSelectedKeyframeID(std::optional<Uuid> id) override;
    std::optional<Uuid> selectedSpanID() const override { return m_selectedSpanID; }
    void setSelectedSpanID(std::optional<Uuid> id) override;
    // Number of span items in the timeline selection (the menus show it).
    int currentSelectedSpanCount() const;

    const OrderedSet<Uuid>& timelinePinnedLayerIDs() const { return m_pinnedLayerIDs; }
    void setTimelinePinnedLayerIDs(const OrderedSet<Uuid>& ids);
    const std::set<Uuid>& expandedLayerGroups() const { return m_expandedGroups; }
    void setExpandedLayerGroups(const std::set<Uuid>& ids);
    std::optional<Uuid> renamingSceneID() const { return m_renamingSceneID; }
    void setRenamingSceneID(std::optional<Uuid> id);
    bool layersFocused() const { return m_layersFocused; }
    void setLayersFocused(bool focused);

    // ---- crop editor ----
    std::optional<Uuid> cropEditorLayerID() const { return m_cropEditorLayerID; }
    const std::optional<TweenScene>& cropOpenSnapshot() const { return m_cropOpenSnapshot; }
    bool cropOpenedFromFreshToggle() const { return m_cropFreshToggle; }
    // Opens (id) or closes (nullopt) the crop editor with the scene kept at opening.
    void setCropEditor(std::optional<Uuid> layerID, std::optional<TweenScene> snapshot = std::nullopt,
                       bool openedFromFreshToggle = false);

    // ---- video trim readout ----
    const std::optional<VideoTrimOverlayState>& videoTrimOverlay() const { return m_videoTrimOverlay; }
    void setVideoTrimOverlay(std::optional<VideoTrimOverlayState> overlay);

    // ---- inspector ----
    InspectorTab inspectorTab() const { return m_inspectorTab; }
    void setInspectorTab(InspectorTab tab);

    // ---- sheet inputs (plain texts; no signal) ----
    SheetInputs& sheetInputs() { return m_sheetInputs; }
    const SheetInputs& sheetInputs() const { return m_sheetInputs; }

    // ---- time and playback ----
    // Seconds from the start of the active scene.
    double playhead() const override { return m_playhead; }
    void setPlayhead(double seconds) override;
    // Playhead plus the active scene's start in the document.
    double globalPlayheadTime() const;
    bool isPlaying() const { return m_isPlaying; }
    // Starts or stops the clock (and the music with it).
    void setPlaying(bool playing);
    // Pauses when playing; otherwise starts, from 0 when the playhead sits at the scene's end.
    void togglePlay();
    // The "kntPlayMode" preference (any string but "once", "loop", "allScenes" reads as once). A
    // change applies from the next start of playback.
    PlayMode playMode() const;
    void setPlayMode(PlayMode mode);
    // Moves the playhead by n frames of the active scene (1 s per frame at fps 0), kept inside the
    // scene. Neither starts nor stops playback.
    void stepFrame(int frames);
    // One step of the clock: +1/60 s and the end-of-scene rule. Called by the timer; public so tests
    // and benchmarks can drive it. Does nothing while stopped.
    void tick();
    // Stops the clock and unloads the music (window closing, view leaving the screen).
    void tearDownAudioAndPlayback();
    // Whether the clock's timer is scheduled (for tests).
    bool hasPlayTimer() const;

    // ---- music bed ----
    DocumentAudioController& audio() { return *m_audio; }
    // Loads the document's music bed (or unloads when there is none or it cannot be found) and sets
    // its volume for the playhead.
    void syncDocumentAudio();
    void setMusicResolver(MusicResolver resolver);

    // ---- opening ----
    // Runs once, when the window is first shown: undo registration off and the music synced now;
    // 0.2 s later `relinkCheck` (missing videos), still with registration off; 0.3 s later (or when
    // the relink check has returned, if later) registration back on and the history cleared, so a
    // freshly opened document has nothing to undo. Later calls do nothing.
    void runOpenSequence(std::function<void()> relinkCheck = {});
    bool openSequenceDone() const { return m_openSettled; }

    // ---- preferences and services ----
    PreferenceStore& preferences() override { return m_prefs; }
    bool keyframeAtPlayhead() const;
    bool ripplePushBefore() const;
    bool ripplePushAfter() const;
    // The ripple mode the timeline commands apply ("kntRipplePushBefore", "kntRipplePushAfter").
    TimelineRippleMode rippleMode() const;
    std::optional<std::set<Uuid>> rippleScopeLayerIDs() const override;
    void beep() override;
    void post(const QString& name, const QVariantMap& userInfo = {}) override;
    void setPostHandler(PostHandler handler) { m_post = std::move(handler); }
    void setBeepHandler(std::function<void()> handler) { m_beep = std::move(handler); }
    std::mt19937_64& randomEngine() override { return m_random; }

    // What the commands ask of the window and of media import; each does nothing (or returns
    // nothing) until the window installs it.
    struct MediaServices {
        std::function<QStringList(const QString& message)> chooseImageFiles;
        std::function<void(const QStringList& paths, Point at, int cascadeOffset)> importMediaFiles;
        std::function<void(Point at)> insertVideoLayer;
    };
    void setMediaServices(MediaServices services) { m_media = std::move(services); }
    QStringList chooseImageFiles(const QString& message) override;
    void importMediaFiles(const QStringList& paths, Point at, int cascadeOffset) override;
    void insertVideoLayer(Point at) override;

Q_SIGNALS:
    // The document changed (any door; also undo, redo and scene switches).
    void documentChanged();
    void activeSceneChanged(qint64 index);
    void selectionChanged();
    void timelineSelectionChanged();
    // The selected keyframe or span id changed.
    void inspectedItemChanged();
    void pinnedLayersChanged();
    void expandedLayerGroupsChanged();
    void renamingSceneChanged();
    void layersFocusedChanged(bool focused);
    void cropEditorChanged();
    void videoTrimOverlayChanged();
    void inspectorTabChanged(knt::InspectorTab tab);
    // Separate from documentChanged: fires at 60 Hz while playing.
    void playheadChanged(double seconds);
    void playStateChanged(bool playing);
    void playModeChanged(knt::PlayMode mode);
    void gateChanged(bool open);

private:
    // EditContext's names for two of the doors.
    void mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit) override
    {
        mutate(actionName, edit, EditReach::everyScene);
    }
    void writeWithoutUndo(const std::function<void(TweenDocument&)>& edit) override { liveWrite(edit); }

    void documentDidChange(bool countChange = true);
    // Drops the selected layer ids that no layer of the active scene holds any more (an undo took
    // a pasted layer away, a redo deleted one). Each selected layer is looked for first where it was
    // found last, so while the selected layers stay in place this costs no walk of the scene.
    void dropVanishedSelection();
    // The tidy passes after an edit of the scenes with these ids (every scene when none is given).
    void runTidyPasses(std::initializer_list<Uuid> editedScenes = {});
    void refitTextLayersOf(TweenScene& scene);
    // Runs `edit` over the whole document as the edit in progress; an edit that leaves a scene
    // nested past what a file holds is put back to `before` (with a beep) and gives false.
    bool runDocumentEdit(const std::function<void(TweenDocument&)>& edit, const TweenDocument& before);
    bool recordDocumentChange(const TweenDocument& before, const QString& actionName, bool recordUnchanged);
    // The end of an edit over the document: tidy passes, one step from `before`, one change signal.
    bool closeDocumentEdit(const std::string& actionName, const TweenDocument& before, bool recordUnchanged);
    // The tidy passes mutate and commit run.
    void normalizeZoomLayers();
    void refitTextLayers();
    void sceneListRestored(bool activeSceneChanged);
    void registerOrGate(UndoCoordinator::StoredScene before, const QString& actionName);
    void scheduleTick();
    void onTimer();
    void startClock();
    void stopClock();
    void settleOpen(); // undo registration on, the history cleared
    void musicFollowsPlayState();
    void musicFollowsScene();
    void applyMusicVolume();
    // The video layers' sound starts again at the playhead (play, a seek, another scene) or, while
    // it plays on, is brought back when it has drifted.
    void videoSoundFollowsPlayhead();
    void switchSceneNoStep(std::int64_t index);
    void onFocusObjectChanged(QObject* object);
    bool isOwnGateField(QObject* object) const;

    TweenDocument m_document;
    PreferenceStore& m_prefs;
    Uuid m_editorId;
    QUndoStack m_undoStack;
    UndoCoordinator m_undo;
    std::uint64_t m_changeCount = 0;
    // Raised before every write to the document and after every change (the undo history's
    // content version; see UndoCoordinator::setContentVersion).
    std::uint64_t m_contentVersion = 1;
    void willWrite() { ++m_contentVersion; }
    TextRefit m_textRefit;
    TextRefitPass m_textRefitPass;
    // Scenes the text refit has walked since the document was opened or replaced.
    std::unordered_set<Uuid> m_fittedScenes;

    OrderedSet<Uuid> m_selectedLayerIDs;
    // Where each selected layer was found last (child indices from the top), in the selection's
    // order: the path of item i is m_selectionPaths[m_selectionPathStart[i] .. [i + 1]). Only a
    // hint: it is checked against the id found there.
    std::vector<std::uint32_t> m_selectionPathStart;
    std::vector<std::uint32_t> m_selectionPaths;
    OrderedSet<Uuid> m_pinnedLayerIDs;
    OrderedSet<TimelineItemRef> m_timelineSelection;
    std::optional<Uuid> m_selectedKeyframeID;
    std::optional<Uuid> m_selectedSpanID;
    std::set<Uuid> m_expandedGroups;
    std::optional<Uuid> m_renamingSceneID;
    bool m_layersFocused = false;
    std::optional<Uuid> m_cropEditorLayerID;
    std::optional<TweenScene> m_cropOpenSnapshot;
    bool m_cropFreshToggle = false;
    std::optional<VideoTrimOverlayState> m_videoTrimOverlay;
    InspectorTab m_inspectorTab = InspectorTab::properties;
    SheetInputs m_sheetInputs;

    std::optional<UndoCoordinator::StoredScene> m_gateScene;
    std::string m_gateActionName;
    QPointer<QObject> m_gateWindow;
    QPointer<QObject> m_gateField; // the field whose focus opened the gate
    QMetaObject::Connection m_focusConnection;

    double m_playhead = 0;
    bool m_isPlaying = false;
    PlayMode m_runningMode = PlayMode::once; // the mode read when playback started
    QTimer* m_playTimer = nullptr;
    double m_clockStartMs = 0;     // monotonic ms of tick 0
    std::int64_t m_clockTicks = 0; // ticks aimed at since the start
    bool m_inTick = false;         // the clock moves the playhead (not a seek)

    std::unique_ptr<DocumentAudioController> m_audio;
    MusicResolver m_musicResolver;
    std::optional<DocumentAudio> m_syncedAudio; // the music bed the controller was last synced to
    bool m_inMutate = false;

    bool m_openStarted = false;
    bool m_openSettled = false;
    bool m_openClearDue = false;
    bool m_inRelinkCheck = false;

    PostHandler m_post;
    MediaServices m_media;
    std::function<void()> m_beep;
    std::mt19937_64 m_random;
};

// Document time of the playhead: playhead + start of the active scene.
double globalPlayheadTime(const TweenDocument& document, double playhead);
// Music gain at a document time: the bed's volume (1 without one) times a linear fade over the
// document's last second; not clamped.
double audioFadeVolume(const TweenDocument& document, double globalTime);

} // namespace knt

Q_DECLARE_METATYPE(knt::InspectorTab)
