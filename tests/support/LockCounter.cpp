#include "support/LockCounter.h"
#include "support/SanitizerBuild.h"

#include <pthread.h>

// These sanitizers intercept pthread_mutex_lock themselves; a second definition here would
// take their place.
#if MOTTLEWISP_ADDRESS_SANITIZER || MOTTLEWISP_THREAD_SANITIZER || MOTTLEWISP_MEMORY_SANITIZER ||            \
    MOTTLEWISP_REALTIME_SANITIZER
#define MOTTLEWISP_SANITIZED 1
#else
#define MOTTLEWISP_SANITIZED 0
#endif

namespace
{
thread_local int countingDepth = 0;
thread_local std::size_t locks = 0;
} // namespace

#if !MOTTLEWISP_SANITIZED

// glibc's own names for the same functions, exported under their original version only.
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver glibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");

extern "C"
{
    int glibcMutexLock(pthread_mutex_t*);
    int glibcMutexTrylock(pthread_mutex_t*);

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        if (countingDepth > 0)
            ++locks;
        return glibcMutexLock(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        if (countingDepth > 0)
            ++locks;
        return glibcMutexTrylock(mutex);
    }
}

#endif

namespace mw::testing
{
bool ScopedLockCounter::available()
{
    return !MOTTLEWISP_SANITIZED;
}

ScopedLockCounter::ScopedLockCounter() : startCount(locks)
{
    ++countingDepth;
}

ScopedLockCounter::~ScopedLockCounter()
{
    --countingDepth;
}

std::size_t ScopedLockCounter::count() const
{
    return locks - startCount;
}
} // namespace mw::testing
