#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
unsigned long currentThread() noexcept;

// The counting thread by its id rather than in thread_local storage: MinGW
// emulates thread_local with blocks it allocates on a thread's first use,
// which from inside malloc would call malloc again.
std::atomic<unsigned long> countingThread { 0 };
std::atomic<long> allocations { 0 };

inline void noteAllocation() noexcept
{
    if (countingThread.load (std::memory_order_relaxed) == currentThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    countingThread = currentThread();
}

ScopedAllocationCounter::~ScopedAllocationCounter() { countingThread = 0; }

long ScopedAllocationCounter::count() const { return allocations; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <pthread.h>

// A sanitizer owns the allocation functions, and replacing them would blind it;
// its allocator reports every allocation to a hook instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
unsigned long currentThread() noexcept { return pthread_self(); }

// The sanitizers take a pair of hooks or none.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, size_t) { noteAllocation(); }, [] (const volatile void*) {});
} // namespace

#else
namespace
{
// The allocator beneath the replacements: the C library's own.
void* systemMalloc (size_t size) noexcept;
void* systemCalloc (size_t count, size_t size) noexcept;
void* systemRealloc (void* p, size_t size) noexcept;
void* systemAllocate (size_t size, size_t alignment) noexcept;
void systemFree (void* p) noexcept;
void systemFreeAligned (void* p) noexcept;

void* allocateOrThrow (size_t size, size_t alignment)
{
    noteAllocation();
    if (void* p = systemAllocate (size == 0 ? 1 : size, alignment))
        return p;
    throw std::bad_alloc();
}

void* allocateOrNull (size_t size, size_t alignment) noexcept
{
    noteAllocation();
    return systemAllocate (size == 0 ? 1 : size, alignment);
}
} // namespace

//==============================================================================
void* operator new (size_t size) { return allocateOrThrow (size, 0); }
void* operator new[] (size_t size) { return allocateOrThrow (size, 0); }
void* operator new (size_t size, std::align_val_t alignment) { return allocateOrThrow (size, (size_t) alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateOrThrow (size, (size_t) alignment); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, 0); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, 0); }
void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateOrNull (size, (size_t) alignment); }
void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateOrNull (size, (size_t) alignment); }

void operator delete (void* p) noexcept { systemFree (p); }
void operator delete[] (void* p) noexcept { systemFree (p); }
void operator delete (void* p, size_t) noexcept { systemFree (p); }
void operator delete[] (void* p, size_t) noexcept { systemFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { systemFree (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { systemFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { systemFreeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { systemFreeAligned (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { systemFreeAligned (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { systemFreeAligned (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { systemFreeAligned (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { systemFreeAligned (p); }

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return systemMalloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return systemCalloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return systemRealloc (p, size);
}
}

//==============================================================================
#if defined(_WIN32)
#include <windows.h>

// The CRT lives in a DLL. Defining malloc here takes the place of its import
// for all code linked statically (libstdc++, FFTW, JUCE), so the CRT's own is
// looked up in the DLL itself, the one that holds _aligned_free. Code that
// calls _aligned_malloc reaches the DLL directly and is not counted.
namespace
{
unsigned long currentThread() noexcept { return GetCurrentThreadId(); }

template <typename Function>
Function crt (std::atomic<Function>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_relaxed);

    if (function == nullptr)
    {
        HMODULE library = nullptr;
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&_aligned_free), &library);
        function = reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (library, name)));
        slot.store (function, std::memory_order_relaxed);
    }

    return function;
}

std::atomic<void* (*) (size_t)> crtMalloc { nullptr };
std::atomic<void* (*) (size_t, size_t)> crtCalloc { nullptr };
std::atomic<void* (*) (void*, size_t)> crtRealloc { nullptr };

void* systemMalloc (size_t size) noexcept { return crt (crtMalloc, "malloc") (size); }
void* systemCalloc (size_t count, size_t size) noexcept { return crt (crtCalloc, "calloc") (count, size); }
void* systemRealloc (void* p, size_t size) noexcept { return crt (crtRealloc, "realloc") (p, size); }

void* systemAllocate (size_t size, size_t alignment) noexcept
{
    return alignment > alignof (std::max_align_t) ? _aligned_malloc (size, alignment) : systemMalloc (size);
}

void systemFree (void* p) noexcept { free (p); }
void systemFreeAligned (void* p) noexcept { _aligned_free (p); }
} // namespace

#else
#include <pthread.h>

// glibc's own entry points, so that the replacements below can forward to them.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}

namespace
{
unsigned long currentThread() noexcept { return pthread_self(); }

void* systemMalloc (size_t size) noexcept { return __libc_malloc (size); }
void* systemCalloc (size_t count, size_t size) noexcept { return __libc_calloc (count, size); }
void* systemRealloc (void* p, size_t size) noexcept { return __libc_realloc (p, size); }

void* systemAllocate (size_t size, size_t alignment) noexcept
{
    return alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
}

void systemFree (void* p) noexcept { __libc_free (p); }
void systemFreeAligned (void* p) noexcept { __libc_free (p); }
} // namespace

// glibc's other allocation functions, which the Windows CRT does not have.
extern "C"
{
void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}

void free (void* p) { __libc_free (p); }
}
#endif
#endif
