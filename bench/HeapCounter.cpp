/*
 * Replaces the C allocation functions for the whole program, forwarding each to glibc's own entry
 * point and, while a ScopedHeapCounter is alive on the calling thread, tallying the number of
 * allocations and the usable bytes allocated and freed. The tallies are thread_local, so other
 * threads' allocations never count. The constructor zeroes them and starts counting; the
 * destructor stops it.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <cerrno>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local long count = 0;
thread_local size_t allocated = 0;
thread_local size_t freed = 0;

void* noteAllocation (void* p) noexcept
{
    if (counting && p != nullptr)
    {
        ++count;
        // The usable size can exceed the request, so the tallies count what the allocator actually
        // hands out.
        allocated += malloc_usable_size (p);
    }
    return p;
}

void noteFree (void* p) noexcept
{
    if (counting && p != nullptr)
        freed += malloc_usable_size (p);
}
} // namespace

ScopedHeapCounter::ScopedHeapCounter()
{
    count = 0;
    allocated = freed = 0;
    counting = true;
}

ScopedHeapCounter::~ScopedHeapCounter() { counting = false; }

long ScopedHeapCounter::allocations() const noexcept { return count; }
size_t ScopedHeapCounter::bytesAllocated() const noexcept { return allocated; }
// Negative when the counted code frees more than it allocates, such as blocks allocated before
// counting began.
long long ScopedHeapCounter::bytesHeld() const noexcept { return (long long) allocated - (long long) freed; }

extern "C"
{
void* malloc (size_t size) { return noteAllocation (__libc_malloc (size)); }
void* calloc (size_t n, size_t size) { return noteAllocation (__libc_calloc (n, size)); }
void* memalign (size_t alignment, size_t size) { return noteAllocation (__libc_memalign (alignment, size)); }
void* aligned_alloc (size_t alignment, size_t size) { return noteAllocation (__libc_memalign (alignment, size)); }

void* realloc (void* p, size_t size)
{
    // A realloc counts as freeing the old block plus one new allocation, even when the block grows
    // in place.
    noteFree (p);
    return noteAllocation (__libc_realloc (p, size));
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    void* p = noteAllocation (__libc_memalign (alignment, size));
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}
}
