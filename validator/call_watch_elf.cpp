// The call watch on ELF systems: the module's global offset table entries
// of the watched routines are pointed at counting routines.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "call_watch.h"
#include "call_watch_heap.h"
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
    kPosixMemalign,
    kAlignedAlloc,
    kNew,
    kNewArray,
    kNewNothrow,
    kNewArrayNothrow,
    kDelete,
    kDeleteArray,
    kDeleteSized,
    kDeleteArraySized,
    kMutexLock,
    kMutexTrylock,
    kMutexTimedlock,
    kRwlockRdlock,
    kRwlockWrlock,
    kSpinLock,
    kCondWait,
    kCondTimedwait,
    kSemWait,
    kSemTimedwait,
    kJoin,
    kNanosleep,
    kClockNanosleep,
    kUsleep,
    kSleep,
    kIds
};

using call_watch::Allocate;
using call_watch::AllocateZeroed;
using call_watch::Original;
using call_watch::Reallocate;
using call_watch::Release;

int PosixMemalign(void** out, size_t alignment, size_t size)
{
    call_watch::Count(kPosixMemalign);
    const int failed = Original<int (*)(void**, size_t, size_t)>(kPosixMemalign)(out, alignment, size);
    if (!failed)
        call_watch::Allocated(*out, size);
    return failed;
}
void* AlignedAlloc(size_t alignment, size_t size)
{
    call_watch::Count(kAlignedAlloc);
    void* block = Original<void* (*)(size_t, size_t)>(kAlignedAlloc)(alignment, size);
    call_watch::Allocated(block, size);
    return block;
}
template <int Id>
void* NewNothrow(size_t size, const std::nothrow_t& nothrow)
{
    call_watch::Count(Id);
    void* block = Original<void* (*)(size_t, const std::nothrow_t&)>(Id)(size, nothrow);
    call_watch::Allocated(block, size);
    return block;
}
template <int Id>
void DeleteSized(void* block, size_t size)
{
    call_watch::Count(Id);
    call_watch::Freed(block);
    Original<void (*)(void*, size_t)>(Id)(block, size);
}
template <int Id, typename... A>
int Counted(A... arguments)
{
    call_watch::Count(Id);
    return Original<int (*)(A...)>(Id)(arguments...);
}
unsigned Sleep(unsigned seconds)
{
    call_watch::Count(kSleep);
    return Original<unsigned (*)(unsigned)>(kSleep)(seconds);
}
}  // namespace

const WatchedCall kWatchedCalls[] = {
    {"malloc", "malloc", CallKind::Allocation},
    {"calloc", "calloc", CallKind::Allocation},
    {"realloc", "realloc", CallKind::Allocation},
    {"free", "free", CallKind::Free},
    {"posix_memalign", "posix_memalign", CallKind::Allocation},
    {"aligned_alloc", "aligned_alloc", CallKind::Allocation},
    {"_Znwm", "operator new", CallKind::Allocation},
    {"_Znam", "operator new[]", CallKind::Allocation},
    {"_ZnwmRKSt9nothrow_t", "operator new (nothrow)", CallKind::Allocation},
    {"_ZnamRKSt9nothrow_t", "operator new[] (nothrow)", CallKind::Allocation},
    {"_ZdlPv", "operator delete", CallKind::Free},
    {"_ZdaPv", "operator delete[]", CallKind::Free},
    {"_ZdlPvm", "operator delete (sized)", CallKind::Free},
    {"_ZdaPvm", "operator delete[] (sized)", CallKind::Free},
    {"pthread_mutex_lock", "pthread_mutex_lock", CallKind::Lock},
    {"pthread_mutex_trylock", "pthread_mutex_trylock", CallKind::Lock},
    {"pthread_mutex_timedlock", "pthread_mutex_timedlock", CallKind::Lock},
    {"pthread_rwlock_rdlock", "pthread_rwlock_rdlock", CallKind::Lock},
    {"pthread_rwlock_wrlock", "pthread_rwlock_wrlock", CallKind::Lock},
    {"pthread_spin_lock", "pthread_spin_lock", CallKind::Lock},
    {"pthread_cond_wait", "pthread_cond_wait", CallKind::Wait},
    {"pthread_cond_timedwait", "pthread_cond_timedwait", CallKind::Wait},
    {"sem_wait", "sem_wait", CallKind::Wait},
    {"sem_timedwait", "sem_timedwait", CallKind::Wait},
    {"pthread_join", "pthread_join", CallKind::Wait},
    {"nanosleep", "nanosleep", CallKind::Sleep},
    {"clock_nanosleep", "clock_nanosleep", CallKind::Sleep},
    {"usleep", "usleep", CallKind::Sleep},
    {"sleep", "sleep", CallKind::Sleep},
};
const size_t kWatchedCallCount = sizeof kWatchedCalls / sizeof kWatchedCalls[0];
static_assert(sizeof kWatchedCalls / sizeof kWatchedCalls[0] == kIds, "one entry per watched routine");
static_assert(kIds <= call_watch::kMostWatched, "room for every real routine");

static void* const kReplacements[] = {
    reinterpret_cast<void*>(&Allocate<kMalloc>),
    reinterpret_cast<void*>(&AllocateZeroed<kCalloc>),
    reinterpret_cast<void*>(&Reallocate<kRealloc>),
    reinterpret_cast<void*>(&Release<kFree>),
    reinterpret_cast<void*>(&PosixMemalign),
    reinterpret_cast<void*>(&AlignedAlloc),
    reinterpret_cast<void*>(&Allocate<kNew>),
    reinterpret_cast<void*>(&Allocate<kNewArray>),
    reinterpret_cast<void*>(&NewNothrow<kNewNothrow>),
    reinterpret_cast<void*>(&NewNothrow<kNewArrayNothrow>),
    reinterpret_cast<void*>(&Release<kDelete>),
    reinterpret_cast<void*>(&Release<kDeleteArray>),
    reinterpret_cast<void*>(&DeleteSized<kDeleteSized>),
    reinterpret_cast<void*>(&DeleteSized<kDeleteArraySized>),
    reinterpret_cast<void*>(&Counted<kMutexLock, pthread_mutex_t*>),
    reinterpret_cast<void*>(&Counted<kMutexTrylock, pthread_mutex_t*>),
    reinterpret_cast<void*>(&Counted<kMutexTimedlock, pthread_mutex_t*, const struct timespec*>),
    reinterpret_cast<void*>(&Counted<kRwlockRdlock, pthread_rwlock_t*>),
    reinterpret_cast<void*>(&Counted<kRwlockWrlock, pthread_rwlock_t*>),
    reinterpret_cast<void*>(&Counted<kSpinLock, pthread_spinlock_t*>),
    reinterpret_cast<void*>(&Counted<kCondWait, pthread_cond_t*, pthread_mutex_t*>),
    reinterpret_cast<void*>(&Counted<kCondTimedwait, pthread_cond_t*, pthread_mutex_t*, const struct timespec*>),
    reinterpret_cast<void*>(&Counted<kSemWait, sem_t*>),
    reinterpret_cast<void*>(&Counted<kSemTimedwait, sem_t*, const struct timespec*>),
    reinterpret_cast<void*>(&Counted<kJoin, pthread_t, void**>),
    reinterpret_cast<void*>(&Counted<kNanosleep, const struct timespec*, struct timespec*>),
    reinterpret_cast<void*>(&Counted<kClockNanosleep, clockid_t, int, const struct timespec*, struct timespec*>),
    reinterpret_cast<void*>(&Counted<kUsleep, useconds_t>),
    reinterpret_cast<void*>(&Sleep),
};
static_assert(sizeof kReplacements / sizeof kReplacements[0] == kIds, "one replacement per watched routine");

namespace
{
struct Patch
{
    uintptr_t address;
    bool found;
    std::string error;
};

bool Writable(void** slot)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(slot) & ~(page - 1);
    return mprotect(reinterpret_cast<void*>(start), page, PROT_READ | PROT_WRITE) == 0;
}

int PatchObject(struct dl_phdr_info* info, size_t, void* data)
{
    Patch* patch = static_cast<Patch*>(data);
    const ElfW(Dyn)* dynamic = nullptr;
    bool inside = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && patch->address >= from && patch->address < from + segment.p_memsz)
            inside = true;
        if (segment.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(from);
    }
    if (!inside)
        return 0;
    patch->found = true;
    if (!dynamic)
    {
        patch->error = "the module has no dynamic section";
        return 1;
    }
    // The loader has relocated these addresses in place on most systems;
    // an address below the base is still the file's.
    auto at = [info](ElfW(Addr) address) { return address < info->dlpi_addr ? address + info->dlpi_addr : address; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela) * tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
        switch (d->d_tag)
        {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
        case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
        default: break;
        }
    if (!symbols || !names)
    {
        patch->error = "the module has no symbol table";
        return 1;
    }
    for (int t = 0; t < 2; ++t)
        for (size_t i = 0; tables[t] && i < sizes[t] / sizeof(ElfW(Rela)); ++i)
        {
            const ElfW(Rela)& r = tables[t][i];
            const unsigned type = ELF64_R_TYPE(r.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
                continue;
            const char* symbol = names + symbols[ELF64_R_SYM(r.r_info)].st_name;
            const int index = call_watch::FindWatched(symbol);
            if (index < 0)
                continue;
            void** slot = reinterpret_cast<void**>(info->dlpi_addr + r.r_offset);
            if (!call_watch::g_original[index])
                call_watch::g_original[index] = dlsym(RTLD_DEFAULT, symbol);
            if (!call_watch::g_original[index] || !Writable(slot))
            {
                patch->error = std::string("cannot replace the module's reference to ") + symbol;
                return 1;
            }
            *slot = kReplacements[index];
        }
    return 1;
}
}  // namespace

namespace call_watch
{
bool Install(const void* inside, std::string* error)
{
#if defined(__x86_64__)
    Patch patch{reinterpret_cast<uintptr_t>(inside), false, std::string()};
    dl_iterate_phdr(PatchObject, &patch);
    if (!patch.found)
        *error = "the module's image is not among the loaded ones";
    else
        *error = patch.error;
    return error->empty();
#else
    (void)inside;
    *error = "the module's calls are watched on x86-64 and on 32-bit Windows only";
    return false;
#endif
}
}  // namespace call_watch
}  // namespace validator
#endif
