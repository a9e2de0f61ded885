#pragma once

// Counts the heap allocations (operator new and the malloc family) that the
// calling thread makes while an instance is alive. Other threads are not
// counted. One instance at a time.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    long count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
