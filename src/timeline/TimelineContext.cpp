#include "timeline/TimelineContext.h"

#include "commands/EditContext.h"
#include "model/PreferenceStore.h"

namespace knt {

double TimelineContext::sceneDuration() const
{
    if (!edit || edit->document().scenes.empty())
        return 0;
    return edit->document().scenes[edit->document().clampedActiveIndex()].duration;
}

std::int64_t TimelineContext::sceneFps() const
{
    if (!edit || edit->document().scenes.empty())
        return 0;
    return edit->document().scenes[edit->document().clampedActiveIndex()].fps;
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
    return TimeAxis::make(viewport, sceneDuration(), content.left(), axisWidth.value_or(content.width()));
}

} // namespace knt
