// The crash site on ELF systems: the loader's view of which object holds
// the faulting address, and the unwinder's walk to the module's frame.
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include "crash_site.h"

namespace
{
const void* g_module_base = nullptr;

// The module's exported routines, gathered before any crash: the handler
// then only reads them.
struct Export
{
    uintptr_t address;
    const char* name;
};
Export g_exports[256];
size_t g_export_count = 0;

int GatherExports(struct dl_phdr_info* info, size_t, void* data)
{
    if (reinterpret_cast<const void*>(info->dlpi_addr) != data)
        return 0;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic)
        return 1;
    auto at = [info](ElfW(Addr) address) { return address < info->dlpi_addr ? address + info->dlpi_addr : address; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
    {
        if (d->d_tag == DT_SYMTAB)
            symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
        else if (d->d_tag == DT_STRTAB)
            names = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
    }
    // The string table follows the symbol table in every image the linker
    // makes: the gap between them counts the symbols.
    if (!symbols || !names || reinterpret_cast<uintptr_t>(names) <= reinterpret_cast<uintptr_t>(symbols))
        return 1;
    const size_t count =
        (reinterpret_cast<uintptr_t>(names) - reinterpret_cast<uintptr_t>(symbols)) / sizeof(ElfW(Sym));
    for (size_t i = 0; i < count && i < 100000 && g_export_count < sizeof g_exports / sizeof g_exports[0]; ++i)
    {
        const ElfW(Sym)& symbol = symbols[i];
        if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_name == 0)
            continue;
        g_exports[g_export_count++] = {info->dlpi_addr + symbol.st_value, names + symbol.st_name};
    }
    return 1;
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "FILE+0xOFFSET (SYMBOL+0xOFFSET)" for an address, or false when no loaded
// object holds it.
bool Place(const void* address, char* text, size_t size, const void** base)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    *base = info.dli_fbase;
    const uintptr_t here = reinterpret_cast<uintptr_t>(address);
    const uintptr_t offset = here - reinterpret_cast<uintptr_t>(info.dli_fbase);
    int used = snprintf(text, size, "%s+0x%lx", BaseName(info.dli_fname), static_cast<unsigned long>(offset));
    // The module's nearest export below the address; elsewhere the
    // loader's own answer, which needs the address inside the symbol.
    const char* name = info.dli_sname;
    uintptr_t start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    if (info.dli_fbase == g_module_base)
    {
        name = nullptr;
        for (size_t i = 0; i < g_export_count; ++i)
            if (g_exports[i].address <= here && (!name || g_exports[i].address > start))
            {
                name = g_exports[i].name;
                start = g_exports[i].address;
            }
    }
    if (name && start && used > 0 && static_cast<size_t>(used) < size)
        snprintf(text + used, size - static_cast<size_t>(used), " (%s+0x%lx)", name,
                 static_cast<unsigned long>(here - start));
    return true;
}
}  // namespace

void NoteCrashModule(const void* inside)
{
    Dl_info info;
    if (dladdr(inside, &info))
    {
        g_module_base = info.dli_fbase;
        g_export_count = 0;
        dl_iterate_phdr(GatherExports, const_cast<void*>(g_module_base));
    }
    // The first walk loads the unwinder; in a handler it must not have to.
    void* frames[4];
    backtrace(frames, 4);
}

void WriteCrashSite(void* record)
{
    const ucontext_t* context = static_cast<const ucontext_t*>(record);
    // The stack's top word: right after a call to an address that holds
    // no code, the return address into the caller.
#if defined(__x86_64__)
    const void* code = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
    const void* const* top = reinterpret_cast<const void* const*>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    const void* code = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_EIP]);
    const void* const* top = reinterpret_cast<const void* const*>(context->uc_mcontext.gregs[REG_ESP]);
#else
    const void* code = nullptr;
    const void* const* top = nullptr;
    (void)context;
#endif
    char line[512];
    char fault[200] = "an unknown address";
    const void* base = nullptr;
    const bool placed = Place(code, fault, sizeof fault, &base);
    if (!placed)
    {
        char caller[200];
        const void* caller_base = nullptr;
        const void* back = top ? static_cast<const char*>(*top) - 1 : nullptr;
        if (back && Place(back, caller, sizeof caller, &caller_base))
            snprintf(line, sizeof line, "%s0x%lx (no loaded file), called from %s\n", kCrashSiteMarker,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)), caller);
        else
            snprintf(line, sizeof line, "%s0x%lx (no loaded file)\n", kCrashSiteMarker,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)));
        ssize_t ignored = write(2, line, strlen(line));
        (void)ignored;
        return;
    }
    if (placed && g_module_base && base != g_module_base)
    {
        // Outside the module: its nearest frame on the stack says which of
        // its calls led there.
        void* frames[64];
        const int count = backtrace(frames, 64);
        for (int i = 0; i < count; ++i)
        {
            char caller[200];
            const void* frame_base = nullptr;
            // A return address points past its call: one byte back is the call.
            const void* call = static_cast<const char*>(frames[i]) - 1;
            if (Place(call, caller, sizeof caller, &frame_base) && frame_base == g_module_base)
            {
                snprintf(line, sizeof line, "%s%s, called from %s\n", kCrashSiteMarker, fault, caller);
                ssize_t ignored = write(2, line, strlen(line));
                (void)ignored;
                return;
            }
        }
    }
    snprintf(line, sizeof line, "%s%s\n", kCrashSiteMarker, fault);
    ssize_t ignored = write(2, line, strlen(line));
    (void)ignored;
}
