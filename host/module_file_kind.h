// What a file's first bytes say it is: its executable format, word size,
// machine and type, read from the headers' own fields, and whether this
// build's loader takes such a file. The loader (module_file.h) asks here
// for the likely cause of a refusal.
#pragma once

#include <stdint.h>

#include <string>

struct ModuleFileKind
{
    enum Format
    {
        Unreadable,  // the file could not be read; `description` says why
        Empty,
        Elf,
        Pe,   // a Windows image with a PE header
        Dos,  // "MZ" without a PE header
        Text,
        Unknown,  // no format this knows
    } format = Unreadable;
    int bits = 0;                // 32 or 64 for ELF and PE files
    const char* machine = "";    // "x86", "x86-64", "ARM", "arm64", "an unknown machine"
    bool library = false;        // an ELF shared object, a PE DLL
    std::string description;     // in words: "a 32-bit Windows DLL (PE32, x86)"
    bool loadable_here = false;  // the executable format this build loads
    // A file of that format shorter than its own headers say: the loader
    // would map missing pages (a bus error) rather than refuse it.
    bool truncated = false;
    uint64_t size = 0, needed = 0;
};

// Reads at most the first 4 MiB of a regular file.
ModuleFileKind LookAtModuleFile(const std::string& resolved);

// The same, of bytes already read; `size` is the whole file's.
ModuleFileKind LookAtModuleBytes(const unsigned char* bytes, size_t count, uint64_t size);

// What this build loads: "64-bit ELF shared objects (x86-64)".
std::string LoadableKind();

// The likely cause of a refusal by the loader, from what the file is;
// empty when the file is of the kind this build loads.
std::string LikelyCause(const ModuleFileKind& kind);
