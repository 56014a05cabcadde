#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedAllocationCounter is
// alive: operator new in every form, and malloc, calloc and realloc (JUCE's buffers use the
// C allocator). Linked only into test executables that need it.
namespace mw::testing
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
};
} // namespace mw::testing
