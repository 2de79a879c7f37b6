/*
 * Supplies the default play toggle, which hosts inherit unless they override it.
 */
#include "timeline/TimelineHost.h"

#include "commands/EditContext.h"
#include "timeline/PlayheadMaths.h"

namespace knt {

TimelineHost::~TimelineHost() = default;

void TimelineHost::togglePlay()
{
    if (isPlaying()) {
        setPlaying(false);
        return;
    }
    const TweenDocument& doc = edit().document();
    // Without scenes the duration is 0, so any playhead at or past −0.0005 s restarts from 0.
    const double duration = doc.scenes.empty() ? 0.0 : doc.scenes[doc.clampedActiveIndex()].duration;
    if (playRestartsFromZero(edit().playhead(), duration))
        edit().setPlayhead(0);
    setPlaying(true);
}

} // namespace knt
