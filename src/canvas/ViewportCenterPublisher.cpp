/*
 * Holds one process-wide instance, built on the first call to shared().
 */
#include "canvas/ViewportCenterPublisher.h"

namespace knt {

ViewportCenterPublisher& ViewportCenterPublisher::shared()
{
    static ViewportCenterPublisher instance;
    return instance;
}

} // namespace knt
