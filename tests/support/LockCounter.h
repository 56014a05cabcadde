#pragma once

#include <cstddef>

// Counts the mutexes the current thread locks (pthread_mutex_lock and trylock, which every
// lock of the framework and of the standard library goes through) while a ScopedLockCounter is
// alive. Linked only into test executables that need it. Sanitizers own these functions; in
// their builds nothing is counted and available() is false (the real-time harness checks
// locks there).
namespace mw::testing
{
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    static bool available();
    std::size_t count() const;

    ScopedLockCounter(const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator=(const ScopedLockCounter&) = delete;

private:
    std::size_t startCount;
};
} // namespace mw::testing
