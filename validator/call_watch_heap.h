// What both platforms' call watches share: the real routine behind each
// watched one, the look-up of a symbol in the platform's table, and the
// counting replacements of the heap routines whose shape both systems give
// them (malloc and operator new, calloc, realloc, free and operator delete).
// Only the platform files include it.
#pragma once

#include <stddef.h>
#include <string.h>

#include "call_watch.h"

namespace validator
{
namespace call_watch
{
// The real routine of each watched one, by its place in kWatchedCalls; a
// platform's Install fills it the first time it meets the routine.
constexpr size_t kMostWatched = 64;
extern void* g_original[kMostWatched];

template <typename F>
F Original(int id)
{
    return reinterpret_cast<F>(g_original[id]);
}

// The place of `symbol` in kWatchedCalls, or -1.
inline int FindWatched(const char* symbol)
{
    for (size_t i = 0; i < kWatchedCallCount; ++i)
        if (strcmp(symbol, kWatchedCalls[i].symbol) == 0)
            return static_cast<int>(i);
    return -1;
}

// malloc, operator new, operator new[].
template <int Id>
void* Allocate(size_t size)
{
    Count(Id);
    void* block = Original<void* (*)(size_t)>(Id)(size);
    Allocated(block, size);
    return block;
}

template <int Id>
void* AllocateZeroed(size_t count, size_t size)
{
    Count(Id);
    void* block = Original<void* (*)(size_t, size_t)>(Id)(count, size);
    Allocated(block, count * size);
    return block;
}

template <int Id>
void* Reallocate(void* old, size_t size)
{
    Count(Id);
    void* block = Original<void* (*)(void*, size_t)>(Id)(old, size);
    if (block || size == 0)
        Freed(old);
    Allocated(block, size);
    return block;
}

// free, operator delete, operator delete[], _aligned_free.
template <int Id>
void Release(void* block)
{
    Count(Id);
    Freed(block);
    Original<void (*)(void*)>(Id)(block);
}
}  // namespace call_watch
}  // namespace validator
