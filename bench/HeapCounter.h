#pragma once

#include <cstddef>

// Counts what this thread takes from the heap while one of these is alive:
// every C and C++ allocation goes through the replaced malloc family, FFTW's
// planner included.
class ScopedHeapCounter
{
public:
    ScopedHeapCounter();
    ~ScopedHeapCounter();

    long allocations() const noexcept;
    size_t bytesAllocated() const noexcept;
    // Allocated minus freed while counting: what the counted code keeps.
    long long bytesHeld() const noexcept;

    ScopedHeapCounter (const ScopedHeapCounter&) = delete;
    ScopedHeapCounter& operator= (const ScopedHeapCounter&) = delete;
};
