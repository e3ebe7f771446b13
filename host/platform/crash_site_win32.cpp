// The crash site on Windows: the image that holds the exception's address,
// its base, and the export directory for the nearest exported routine.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "crash_site.h"

namespace
{
const char* BaseName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    return name;
}

// The exported routine that starts nearest below `rva`, if any.
const char* NearestExport(const uint8_t* base, uintptr_t rva, uintptr_t* start)
{
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0)
        return nullptr;
    const IMAGE_EXPORT_DIRECTORY* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const DWORD* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const DWORD* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const WORD* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const char* best = nullptr;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    {
        const uintptr_t at = functions[ordinals[i]];
        if (at <= rva && (!best || at > *start))
        {
            best = reinterpret_cast<const char*>(base + names[i]);
            *start = at;
        }
    }
    return best;
}
// "FILE+0xOFFSET (SYMBOL+0xOFFSET)" for an address, or false when no
// loaded image holds it.
bool Place(const void* address, char* text, size_t size)
{
    HMODULE module = nullptr;
    char path[MAX_PATH];
    // A null name asks for the program's own image: never an answer here.
    if (!address)
        return false;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) ||
        !GetModuleFileNameA(module, path, sizeof path))
        return false;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(module);
    const uintptr_t rva = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (reinterpret_cast<uintptr_t>(address) < reinterpret_cast<uintptr_t>(base) ||
        rva >= nt->OptionalHeader.SizeOfImage)
        return false;
    uintptr_t start = 0;
    const char* symbol = NearestExport(base, rva, &start);
    if (symbol)
        snprintf(text, size, "%s+0x%lx (%s+0x%lx)", BaseName(path), static_cast<unsigned long>(rva), symbol,
                 static_cast<unsigned long>(rva - start));
    else
        snprintf(text, size, "%s+0x%lx", BaseName(path), static_cast<unsigned long>(rva));
    return true;
}
}  // namespace

void NoteCrashModule(const void*)
{
    // The exception record names the faulting image directly.
}

void WriteCrashSite(void* record)
{
    const EXCEPTION_POINTERS* pointers = static_cast<const EXCEPTION_POINTERS*>(record);
    const void* code = pointers->ExceptionRecord->ExceptionAddress;
    char line[700];
    char fault[300];
    if (!Place(code, fault, sizeof fault))
    {
        // Right after a call to an address that holds no code, the stack's
        // top word is the return address into the caller.
        char caller[300];
#if defined(__i386__)
        const void* const* top = reinterpret_cast<const void* const*>(pointers->ContextRecord->Esp);
#else
        const void* const* top = reinterpret_cast<const void* const*>(pointers->ContextRecord->Rsp);
#endif
        if (top && !IsBadReadPtr(top, sizeof *top) && Place(static_cast<const char*>(*top) - 1, caller, sizeof caller))
            snprintf(line, sizeof line, "%s0x%lx (no loaded file), called from %s\n", kCrashSiteMarker,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)), caller);
        else
            snprintf(line, sizeof line, "%s0x%lx (no loaded file)\n", kCrashSiteMarker,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(code)));
    }
    else
        snprintf(line, sizeof line, "%s%s\n", kCrashSiteMarker, fault);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(strlen(line)), &written, nullptr);
}
