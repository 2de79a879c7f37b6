/*
 * Reads the active scene and selection through the optional EditContext, and forwards writes to
 * the trim callback and preference store only when they are present. It also builds the time axis
 * that rows place items on. Each accessor checks its pointer first, so a default context answers
 * with empties and zeros and drops writes.
 */
#include "timeline/TimelineContext.h"

#include "commands/EditContext.h"
#include "model/PreferenceStore.h"

namespace knt {

const TweenScene* TimelineContext::activeScene() const
{
    // The empty check comes first because an index into scenes follows.
    if (!edit || edit->document().scenes.empty())
        return nullptr;
    return &edit->document().scenes[edit->document().clampedActiveIndex()];
}

double TimelineContext::sceneDuration() const
{
    const TweenScene* scene = activeScene();
    return scene ? scene->duration : 0;
}

std::int64_t TimelineContext::sceneFps() const
{
    const TweenScene* scene = activeScene();
    return scene ? scene->fps : 0;
}

OrderedSet<TimelineItemRef> TimelineContext::selection() const
{
    return edit ? edit->timelineSelection() : OrderedSet<TimelineItemRef>{};
}

void TimelineContext::setSelection(const OrderedSet<TimelineItemRef>& items) const
{
    if (edit)
        edit->setTimelineSelection(items);
}

void TimelineContext::setTrimOverlay(const VideoTrimOverlayState* state) const
{
    if (trimOverlay)
        trimOverlay(state);
}

void TimelineContext::setPreference(const char* key, bool value) const
{
    if (preferenceStore)
        preferenceStore->setValue(key, value);
}

TimeAxis TimelineContext::axisFor(const QRectF& content) const
{
    // Uses the held drag duration when one is set, and the panel's axis width in place of the
    // content width, so rows share one scale.
    return TimeAxis::make(viewport, axisSceneDuration(), content.left(), axisWidth.value_or(content.width()));
}

} // namespace knt
