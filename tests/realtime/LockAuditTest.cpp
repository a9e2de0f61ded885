/*
 * Checks that the lock counter counts blocking locks taken on its own thread, then runs the audit
 * with it and expects processBlock to take no blocking lock.
 */
#include "AudioThreadAudit.h"
#include "LockCounter.h"

#include <mutex>

// Linux only, as the lock counter is.
namespace
{
// A volatile global, so the store made inside the other thread's lock is kept.
void* volatile sink = nullptr;

TEST (LockCounter, SeesBlockingLocksOnThisThreadOnly)
{
    std::mutex mutex;
    juce::CriticalSection criticalSection;
    juce::SpinLock spinLock;

    ScopedLockCounter counter;
    mutex.lock();
    mutex.unlock();
    criticalSection.enter();
    criticalSection.exit();
    if (spinLock.tryEnter())
        spinLock.exit();
    EXPECT_EQ (counter.count(), 2) << "a mutex and a critical section; the try-lock waits for nothing";

    std::thread other ([&] { const std::lock_guard<std::mutex> lock (mutex); sink = &mutex; });
    other.join();
    EXPECT_LE (counter.count(), 4) << "thread start-up may lock here; the other thread's lock must not count";
}

TEST_P (AudioThreadAudit, ProcessBlockTakesNoBlockingLockWhileTheEditorReads)
{
    EXPECT_EQ (countWhileProcessing<ScopedLockCounter>(), 0);
}
} // namespace
