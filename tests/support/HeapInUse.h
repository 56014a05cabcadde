#pragma once

#include <malloc.h>

namespace mw::testing
{
// Heap in use, in kilobytes: what a leak adds to. (Resident size would also count memory the
// allocator keeps for reuse, and the OpenGL driver's caches.) Also used by the host tests.
inline long heapInUseKilobytes()
{
    return (long) (mallinfo2().uordblks / 1024);
}
} // namespace mw::testing
