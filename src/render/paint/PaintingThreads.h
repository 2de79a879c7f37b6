#pragma once

// Painting workers run on threads of Qt's global pool, reserved for them: QPainter then fills large
// areas on the painting thread itself instead of splitting every fill across that pool and waiting
// for it (thousands of thread wake-ups a picture once every core is painting anyway). While they run,
// the pool's thread limit grows by their number, so other work queued on it still finds threads.
// The canvas and the exports start and stop workers at any time, so every change of the limit goes
// through here and is serialised in one place.

#include <functional>

namespace knt {

// Grows the pool's limit by `count` and runs work(0) … work(count − 1), each on a reserved thread.
void startPaintingThreads(int count, const std::function<void(int)>& work);
// Gives back the limit taken by startPaintingThreads(count, …) once those workers have returned.
void releasePaintingThreads(int count);

} // namespace knt
