/*
 * Allocates the capture ring as whole, 2 MB-aligned pages, asks Linux for huge pages, and zeroes
 * the floats on every assign. Moves hand the buffer over and leave the source empty, with a null
 * pointer and a count of 0.
 */
#include "engine/RingStorage.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mw
{
RingStorage::RingStorage(RingStorage&& other) noexcept
    : memory(std::move(other.memory)),
      values(std::exchange(other.values, nullptr)),
      count(std::exchange(other.count, 0))
{
}

RingStorage& RingStorage::operator=(RingStorage&& other) noexcept
{
    memory = std::move(other.memory);
    values = std::exchange(other.values, nullptr);
    count = std::exchange(other.count, 0);
    return *this;
}

void RingStorage::assign(std::size_t newCount)
{
    if (newCount != count)
    {
        // Whole 2 MB pages, aligned to them; where the system has no such pages (or declines),
        // the memory is the usual kind, nothing else changes.
        constexpr std::size_t kPage = std::size_t(2) << 20;
        // Rounds up to whole pages, since aligned_alloc wants a size that is a multiple of the
        // alignment: 960000 floats, 3840000 bytes, become two pages, 4194304 bytes.
        const std::size_t bytes = (newCount * sizeof(float) + kPage - 1) / kPage * kPage;
        // Emptied first, so a throw below leaves the object empty rather than pointing at freed
        // memory.
        memory.reset();
        values = nullptr;
        count = 0;
        auto* allocated = static_cast<char*>(std::aligned_alloc(kPage, bytes));
        if (allocated == nullptr)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(allocated, bytes, MADV_HUGEPAGE);
#endif
        memory.reset(allocated);
        values = reinterpret_cast<float*>(allocated);
        count = newCount;
    }
    std::fill_n(values, count, 0.0f);
}

void RingStorage::Free::operator()(char* p) const noexcept
{
    // Pairs with aligned_alloc in assign.
    std::free(p);
}
} // namespace mw
