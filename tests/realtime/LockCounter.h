#pragma once

// Counts the blocking locks (pthread mutexes, timed or not, and read-write
// locks; std::mutex and juce::CriticalSection among them) that the calling
// thread takes while an instance is alive. Try-locks and spin locks are not
// counted: they never wait. Other threads are not counted.
// Linux only: it interposes glibc's pthread functions, and a Windows program's imports cannot be interposed.
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    long count() const;

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;
};
