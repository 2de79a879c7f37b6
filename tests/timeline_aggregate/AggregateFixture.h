/*
 * Builds one-scene documents for the aggregate-row tests. Helpers make layers, keyframes and video
 * layers, and Doc wraps the layers in an EditorState backed by a memory preference store, which it
 * installs as the shared one. Tests act through ctx(), which points the drag controllers at that
 * state, the ripple engine and the current timelinePrefs. They read results back through scene(),
 * at() and undo().
 */
#pragma once

// Small documents for the aggregate rows: layers with keyframes, pulses, spans and clips, and an
// editor state with its undo stack and a ripple engine, reached through a TimelineContext.

#include "commands/ripple/TimelineRippleState.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "timeline/TimelineContext.h"

#include <QUndoStack>

#include <memory>
#include <vector>

namespace knt::aggtest {

inline Layer layer(const char* name, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.name = name;
    l.kind = kind;
    return l;
}

inline Keyframe keyframe(double time, AnimatableProperty property = AnimatableProperty::x)
{
    Keyframe k;
    k.time = time;
    k.property = property;
    return k;
}

inline Layer videoLayer(const char* name, double start, double end, double sourceStart, double srcDuration)
{
    Layer l = layer(name, LayerKind::video);
    l.videoClip = VideoClip(start, end, sourceStart);
    l.videoDuration = srcDuration;
    return l;
}

struct Doc {
    explicit Doc(std::vector<Layer> layers, double duration = 10, std::int64_t fps = 30)
        : prefs(std::make_unique<MemoryPreferenceStore>())
    {
        // setShared returns the store it replaces; the destructor puts it back, after dropping the
        // state built on these preferences.
        previous = Preferences::setShared(&prefs);
        TweenDocument doc;
        doc.scenes[0].duration = duration;
        doc.scenes[0].fps = fps;
        doc.scenes[0].layers = std::move(layers);
        state = std::make_unique<EditorState>(doc, prefs.store());
        // Each count the ripple engine reports is appended to reported, which drag tests compare
        // after a release.
        ripple.setReport([this](int count) { reported.push_back(count); });
    }
    ~Doc()
    {
        state.reset();
        Preferences::setShared(previous);
    }
    TimelineContext ctx() const
    {
        TimelineContext c;
        c.edit = state.get();
        c.ripple = const_cast<TimelineRippleState*>(&ripple);
        // Copied on each call, so timelinePrefs must be set before the context that should see it
        // is built.
        c.prefs = timelinePrefs;
        return c;
    }
    const TweenScene& scene() const { return state->document().scenes[0]; }
    const Layer& at(std::size_t i) const { return scene().layers.at(i); }
    QUndoStack& undo() { return state->undoStack(); }
    void select(std::vector<TimelineItemRef> items)
    {
        state->setTimelineSelection(OrderedSet<TimelineItemRef>(items.begin(), items.end()));
    }

    Preferences prefs;
    Preferences* previous = nullptr;
    std::unique_ptr<EditorState> state;
    TimelineRippleState ripple;
    TimelinePrefs timelinePrefs;
    std::vector<int> reported;
};

} // namespace knt::aggtest
