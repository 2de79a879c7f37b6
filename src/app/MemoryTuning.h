#pragma once

namespace knt {

// Tunes the C library's allocator for an editor whose large documents are copied and let go in
// bursts of tens of megabytes (a paste or undo of many layers). Call once, as early as possible.
// Returns whether the allocator took the settings.
bool tuneMemoryAllocator();

} // namespace knt
