/*
 * Holds one process-wide AppActions pointer: setShared replaces it and returns the previous one,
 * and the destructor clears it only when it points to that instance.
 */
#include "core/AppActions.h"

namespace knt {

namespace {
AppActions* s_shared = nullptr;
} // namespace

AppActions::~AppActions()
{
    if (s_shared == this)
        s_shared = nullptr;
}

AppActions* AppActions::shared()
{
    return s_shared;
}

AppActions* AppActions::setShared(AppActions* actions)
{
    AppActions* previous = s_shared;
    s_shared = actions;
    return previous;
}

} // namespace knt
