#pragma once

// Letting go of large objects away from the thread that drops them: freeing a million draw nodes,
// or the layers of many undo steps, would hold an edit up. The one way to do it.

#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace knt {

// Moves `doomed` to a thread of `pool` (Qt's global pool when none is named), where it is
// destroyed. A pool of one's own waits for it when the pool goes.
template <class T>
void freeAside(T&& doomed, QThreadPool& pool = *QThreadPool::globalInstance())
{
    static_assert(!std::is_lvalue_reference_v<T>, "freeAside takes what it frees: pass it with std::move");
    auto* held = new std::decay_t<T>(std::move(doomed));
    pool.start([held] { delete held; });
}

} // namespace knt
