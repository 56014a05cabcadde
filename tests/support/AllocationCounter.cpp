/*
 * Counts heap allocations per thread, but only while a ScopedAllocationCounter is alive on that
 * thread. Under a sanitizer, the counter installs malloc and free hooks that call noteAllocation.
 * Otherwise it replaces malloc, calloc, realloc, free and every operator new and delete with
 * forwarders to glibc's __libc_ functions. Each allocating forwarder notes the allocation before
 * it allocates. The thread-local depth and total are the only shared state: a counter snapshots
 * the total, raises the depth while it lives, and reports the growth since the snapshot.
 */
#include "support/AllocationCounter.h"
#include "support/SanitizerBuild.h"

#include <cstdlib>
#include <new>

// Sanitizers with an allocator of their own (AddressSanitizer, ThreadSanitizer, ...) own malloc
// and operator new: replacing them here would hand their memory to glibc's free. There the
// counter listens through the sanitizer's allocation hooks instead, which see every form of
// allocation, operator new included.
#if MOTTLEWISP_ADDRESS_SANITIZER || MOTTLEWISP_THREAD_SANITIZER || MOTTLEWISP_MEMORY_SANITIZER ||            \
    MOTTLEWISP_HWADDRESS_SANITIZER
#define MOTTLEWISP_COUNT_THROUGH_SANITIZER_HOOKS 1
#else
#define MOTTLEWISP_COUNT_THROUGH_SANITIZER_HOOKS 0
#endif

namespace
{
// Number of live counters on this thread. Because any positive depth counts, nested counters all
// see the same allocations.
thread_local int countingDepth = 0;
// Never reset; each counter subtracts its own snapshot. Being thread-local, allocations on other
// threads never show up here.
thread_local std::size_t allocations = 0;

inline void noteAllocation()
{
    if (countingDepth > 0)
        ++allocations;
}
} // namespace

#if MOTTLEWISP_COUNT_THROUGH_SANITIZER_HOOKS

#include <sanitizer/allocator_interface.h>

namespace
{
void onAllocation(const volatile void*, std::size_t)
{
    noteAllocation();
}

// Frees are not counted, so this hook has nothing to do.
void onFree(const volatile void*) {}

// Installed before main, before any test can count.
const bool hooksInstalled = [] {
    // A nonzero return is taken as success; otherwise hooksInstalled stays false and every
    // counter's constructor aborts.
    return __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
}();
} // namespace

#else

// glibc's underlying allocator. The replacements must call these, because calling malloc from
// inside malloc would recurse into the replacement.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace
{
// The replacements are linked in whenever this branch is built, so the constructor's check always
// passes here.
constexpr bool hooksInstalled = true;

void* allocate(std::size_t size)
{
    noteAllocation();
    // A zero-size request takes one byte so operator new still returns a usable non-null pointer;
    // a null result becomes std::bad_alloc.
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    noteAllocation();
    // __libc_memalign takes the alignment first, the reverse of this function's parameters.
    if (void* p = __libc_memalign(alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t n, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc(n, size);
    }

    // Counted once per call, whether the block grows, shrinks or moves.
    void* realloc(void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc(p, size);
    }

    void free(void* p)
    {
        __libc_free(p);
    }
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The nothrow forms return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, (std::size_t) a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, (std::size_t) a);
}
// Every delete form ignores size and alignment and goes to __libc_free, which releases blocks from
// both __libc_malloc and __libc_memalign.
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}

#endif

namespace mw::testing
{
// The snapshot is taken before the depth rises. Example: total 10 here, three allocations inside,
// count() gives 13 − 10 = 3.
ScopedAllocationCounter::ScopedAllocationCounter() : startCount(allocations)
{
    // A counter that cannot count would let every "allocates nothing" test pass.
    if (!hooksInstalled)
        std::abort();
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --countingDepth;
}

std::size_t ScopedAllocationCounter::count() const
{
    return allocations - startCount;
}
} // namespace mw::testing
