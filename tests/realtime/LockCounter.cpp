/*
 * Counts the blocking pthread locks that the calling thread takes while a ScopedLockCounter lives.
 * It does so by defining pthread_mutex_lock, the timed mutex lock and both rwlock acquisitions
 * itself. Each one counts the lock, then forwards to the next definition of that name found
 * through dlsym. Try-locks are not wrapped here, so they pass uncounted.
 */
#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Per thread, so locks that other threads take never reach this count.
thread_local bool counting = false;
thread_local long locks = 0;

inline void noteLock() noexcept
{
    if (counting)
        ++locks;
}

// glibc's own function of this name, found on first use (long before any
// counting starts: start-up already takes locks).
template <typename Function>
Function real (std::atomic<Function>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_relaxed);

    if (function == nullptr)
    {
        // RTLD_NEXT skips these definitions and finds the library's own; the slot caches it, so
        // later calls skip the lookup.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_relaxed);
    }

    return function;
}

std::atomic<int (*) (pthread_mutex_t*)> mutexLock { nullptr };
std::atomic<int (*) (pthread_mutex_t*, const struct timespec*)> mutexTimedLock { nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> readLock { nullptr }, writeLock { nullptr };
} // namespace

ScopedLockCounter::ScopedLockCounter()
{
    // Reset before enabling, so the count starts from zero.
    locks = 0;
    counting = true;
}

ScopedLockCounter::~ScopedLockCounter() { counting = false; }

long ScopedLockCounter::count() const { return locks; }

//==============================================================================
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock();
    return real (mutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* timeout)
{
    noteLock();
    return real (mutexTimedLock, "pthread_mutex_timedlock") (mutex, timeout);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    noteLock();
    return real (readLock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    noteLock();
    return real (writeLock, "pthread_rwlock_wrlock") (lock);
}
}
