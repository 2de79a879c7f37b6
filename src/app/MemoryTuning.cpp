#include "app/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace knt {

bool tuneMemoryAllocator()
{
#if defined(__GLIBC__)
    // Every time the heap grows it grows by this much more than asked, and a heap shrinking after a
    // free keeps this much. With the default (128 KiB) an edit of 20,000 layers grows the heap a
    // few hundred times, and the memory the previous edit let go has been handed back, so nearly
    // every page the new copies touch is a fresh page fault: at 20,000 full layers that was 12,000
    // faults and more than half of a paste's time. With 256 MiB the heap grows in large steps the
    // kernel can back with huge pages, and freed memory stays for the next edit: a paste of 20,000
    // layers went from 230-310 ms to 120-135 ms and the open from 1.1 s to 0.7 s, at about 45 MB
    // more resident memory. The pad only reserves address space; pages count once they are used.
    constexpr int kTopPad = 256 << 20;
    return mallopt(M_TOP_PAD, kTopPad) == 1;
#else
    return false;
#endif
}

} // namespace knt
