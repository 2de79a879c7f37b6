#pragma once

// Scratch images for offscreen layers, masks and blurred halos. A frame needs dozens of them; the
// buffers are kept per thread and reused, so painting does not fault fresh memory in for each one.

#include <QImage>

namespace knt {

// A cleared (fully transparent) ARGB32-premultiplied image of `width` × `height` whose pixels live
// in a reusable per-thread buffer; the buffer is free again once the last copy of the image is
// gone. Safe to keep beyond the thread's life (the buffer then simply is not reused).
QImage scratchImage(int width, int height, bool clear = true);

} // namespace knt
