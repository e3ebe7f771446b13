// The call watch on Windows: the module's import table entries of the
// watched routines are pointed at counting routines.
#if defined(_WIN32)
#include <windows.h>
#include <string.h>

#include "call_watch.h"
#include "module_image.h"

namespace validator
{
namespace
{
enum Id
{
    kMalloc,
    kCalloc,
    kRealloc,
    kFree,
    kAlignedMalloc,
    kAlignedFree,
    kHeapAlloc,
    kHeapReAlloc,
    kHeapFree,
    kEnterCriticalSection,
    kTryEnterCriticalSection,
    kAcquireSRWLockExclusive,
    kAcquireSRWLockShared,
    kWaitForSingleObject,
    kWaitForSingleObjectEx,
    kWaitForMultipleObjects,
    kSleepConditionVariableCS,
    kSleepConditionVariableSRW,
    kSleep,
    kSleepEx,
    kIds
};

void* g_original[kIds];

template <typename F>
F Original(int id)
{
    return reinterpret_cast<F>(g_original[id]);
}

void* __cdecl Malloc(size_t size)
{
    call_watch::Count(kMalloc);
    void* block = Original<void*(__cdecl*)(size_t)>(kMalloc)(size);
    call_watch::Allocated(block, size);
    return block;
}
void* __cdecl Calloc(size_t count, size_t size)
{
    call_watch::Count(kCalloc);
    void* block = Original<void*(__cdecl*)(size_t, size_t)>(kCalloc)(count, size);
    call_watch::Allocated(block, count * size);
    return block;
}
void* __cdecl Realloc(void* old, size_t size)
{
    call_watch::Count(kRealloc);
    void* block = Original<void*(__cdecl*)(void*, size_t)>(kRealloc)(old, size);
    if (block || size == 0)
        call_watch::Freed(old);
    call_watch::Allocated(block, size);
    return block;
}
void __cdecl Free(void* block)
{
    call_watch::Count(kFree);
    call_watch::Freed(block);
    Original<void(__cdecl*)(void*)>(kFree)(block);
}
void* __cdecl AlignedMalloc(size_t size, size_t alignment)
{
    call_watch::Count(kAlignedMalloc);
    void* block = Original<void*(__cdecl*)(size_t, size_t)>(kAlignedMalloc)(size, alignment);
    call_watch::Allocated(block, size);
    return block;
}
void __cdecl AlignedFree(void* block)
{
    call_watch::Count(kAlignedFree);
    call_watch::Freed(block);
    Original<void(__cdecl*)(void*)>(kAlignedFree)(block);
}
LPVOID WINAPI HeapAllocCounted(HANDLE heap, DWORD flags, SIZE_T size)
{
    call_watch::Count(kHeapAlloc);
    LPVOID block = Original<LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T)>(kHeapAlloc)(heap, flags, size);
    call_watch::Allocated(block, size);
    return block;
}
LPVOID WINAPI HeapReAllocCounted(HANDLE heap, DWORD flags, LPVOID old, SIZE_T size)
{
    call_watch::Count(kHeapReAlloc);
    LPVOID block = Original<LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T)>(kHeapReAlloc)(heap, flags, old, size);
    if (block)
    {
        call_watch::Freed(old);
        call_watch::Allocated(block, size);
    }
    return block;
}
BOOL WINAPI HeapFreeCounted(HANDLE heap, DWORD flags, LPVOID block)
{
    call_watch::Count(kHeapFree);
    call_watch::Freed(block);
    return Original<BOOL(WINAPI*)(HANDLE, DWORD, LPVOID)>(kHeapFree)(heap, flags, block);
}
template <int Id, typename R, typename... A>
R WINAPI Counted(A... arguments)
{
    call_watch::Count(Id);
    return Original<R(WINAPI*)(A...)>(Id)(arguments...);
}

void* const kReplacements[] = {
    reinterpret_cast<void*>(&Malloc),
    reinterpret_cast<void*>(&Calloc),
    reinterpret_cast<void*>(&Realloc),
    reinterpret_cast<void*>(&Free),
    reinterpret_cast<void*>(&AlignedMalloc),
    reinterpret_cast<void*>(&AlignedFree),
    reinterpret_cast<void*>(&HeapAllocCounted),
    reinterpret_cast<void*>(&HeapReAllocCounted),
    reinterpret_cast<void*>(&HeapFreeCounted),
    reinterpret_cast<void*>(&Counted<kEnterCriticalSection, void, LPCRITICAL_SECTION>),
    reinterpret_cast<void*>(&Counted<kTryEnterCriticalSection, BOOL, LPCRITICAL_SECTION>),
    reinterpret_cast<void*>(&Counted<kAcquireSRWLockExclusive, void, PSRWLOCK>),
    reinterpret_cast<void*>(&Counted<kAcquireSRWLockShared, void, PSRWLOCK>),
    reinterpret_cast<void*>(&Counted<kWaitForSingleObject, DWORD, HANDLE, DWORD>),
    reinterpret_cast<void*>(&Counted<kWaitForSingleObjectEx, DWORD, HANDLE, DWORD, BOOL>),
    reinterpret_cast<void*>(&Counted<kWaitForMultipleObjects, DWORD, DWORD, const HANDLE*, BOOL, DWORD>),
    reinterpret_cast<void*>(&Counted<kSleepConditionVariableCS, BOOL, PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD>),
    reinterpret_cast<void*>(&Counted<kSleepConditionVariableSRW, BOOL, PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG>),
    reinterpret_cast<void*>(&Counted<kSleep, void, DWORD>),
    reinterpret_cast<void*>(&Counted<kSleepEx, DWORD, DWORD, BOOL>),
};
static_assert(sizeof kReplacements / sizeof kReplacements[0] == kIds, "one replacement per watched routine");

}  // namespace

const WatchedCall kWatchedCalls[] = {
    {"malloc", "malloc", CallKind::Allocation},
    {"calloc", "calloc", CallKind::Allocation},
    {"realloc", "realloc", CallKind::Allocation},
    {"free", "free", CallKind::Free},
    {"_aligned_malloc", "_aligned_malloc", CallKind::Allocation},
    {"_aligned_free", "_aligned_free", CallKind::Free},
    {"HeapAlloc", "HeapAlloc", CallKind::Allocation},
    {"HeapReAlloc", "HeapReAlloc", CallKind::Allocation},
    {"HeapFree", "HeapFree", CallKind::Free},
    {"EnterCriticalSection", "EnterCriticalSection", CallKind::Lock},
    {"TryEnterCriticalSection", "TryEnterCriticalSection", CallKind::Lock},
    {"AcquireSRWLockExclusive", "AcquireSRWLockExclusive", CallKind::Lock},
    {"AcquireSRWLockShared", "AcquireSRWLockShared", CallKind::Lock},
    {"WaitForSingleObject", "WaitForSingleObject", CallKind::Wait},
    {"WaitForSingleObjectEx", "WaitForSingleObjectEx", CallKind::Wait},
    {"WaitForMultipleObjects", "WaitForMultipleObjects", CallKind::Wait},
    {"SleepConditionVariableCS", "SleepConditionVariableCS", CallKind::Wait},
    {"SleepConditionVariableSRW", "SleepConditionVariableSRW", CallKind::Wait},
    {"Sleep", "Sleep", CallKind::Sleep},
    {"SleepEx", "SleepEx", CallKind::Sleep},
};
const size_t kWatchedCallCount = sizeof kWatchedCalls / sizeof kWatchedCalls[0];
static_assert(sizeof kWatchedCalls / sizeof kWatchedCalls[0] == kIds, "one entry per watched routine");

namespace call_watch
{
bool Install(const void* inside, std::string* error)
{
    ModuleImage image;
    if (!FindModuleImage(inside, &image))
    {
        *error = "the module's image is not among the loaded ones";
        return false;
    }
    uint8_t* base = reinterpret_cast<uint8_t*>(image.base);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0)
        return true;  // imports nothing: nothing to watch
    for (const IMAGE_IMPORT_DESCRIPTOR* library =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name != 0; ++library)
    {
        // The names come from the lookup table; the address table beside it
        // holds what the loader bound.
        if (library->OriginalFirstThunk == 0)
            continue;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        IMAGE_THUNK_DATA* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++bound)
        {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* symbol = reinterpret_cast<const char*>(by_name->Name);
            int index = -1;
            for (size_t i = 0; i < kWatchedCallCount; ++i)
                if (strcmp(symbol, kWatchedCalls[i].symbol) == 0)
                    index = static_cast<int>(i);
            if (index < 0)
                continue;
            DWORD old = 0;
            if (!VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, PAGE_READWRITE, &old))
            {
                *error = std::string("cannot replace the module's import of ") + symbol;
                return false;
            }
            if (!g_original[index])
                g_original[index] = reinterpret_cast<void*>(bound->u1.Function);
            bound->u1.Function = reinterpret_cast<uintptr_t>(kReplacements[index]);
            VirtualProtect(&bound->u1.Function, sizeof bound->u1.Function, old, &old);
        }
    }
    return true;
}
}  // namespace call_watch
}  // namespace validator
#endif
