/*
 * Counts the calling thread's heap allocations by defining the test binary's own malloc, calloc,
 * realloc, aligned_alloc and posix_memalign. Each one notes the call and then forwards to glibc's
 * internal allocator. A ScopedAllocationCount switches a thread-local flag on when it is built and
 * off when it is destroyed, and get reads the thread-local total.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Both are thread-local, so allocations made on other threads never reach this thread's count.
thread_local bool counting = false;
thread_local int allocations = 0;

void noteAllocation()
{
    if (counting)
        ++allocations;
}
}

// The test binary's own malloc family wraps glibc's, so allocations from JUCE's
// heap blocks are seen as well as those from operator new.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

__attribute__ ((visibility ("default"))) void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

__attribute__ ((visibility ("default"))) void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

__attribute__ ((visibility ("default"))) void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    // On failure the function returns ENOMEM and leaves *result untouched.
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

ScopedAllocationCount::ScopedAllocationCount()
{
    // The count is zeroed before counting starts, so get reports only the allocations made since
    // this instance was built.
    allocations = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }

int ScopedAllocationCount::get() const { return allocations; }
