// Reading an ELF or PE file's headers for its format, word size, machine
// and type, and whether this build can load it (module_file_kind.h).
#include "module_file_kind.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "file_system.h"
#include "text_hex.h"

namespace
{
using Bytes = std::vector<unsigned char>;

uint32_t Word(const Bytes& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
    return value;
}

uint64_t Long(const Bytes& bytes, size_t at)
{
    return static_cast<uint64_t>(Word(bytes, at + 4, 4)) << 32 | Word(bytes, at, 4);
}

const char* ElfMachine(uint32_t machine)
{
    switch (machine)
    {
    case 3: return "x86";
    case 62: return "x86-64";
    case 40: return "ARM";
    case 183: return "arm64";
    default: return "an unknown machine";
    }
}

const char* PeMachine(uint32_t machine)
{
    switch (machine)
    {
    case 0x14c: return "x86";
    case 0x8664: return "x86-64";
    case 0x1c4: return "ARM";
    case 0xaa64: return "arm64";
    default: return "an unknown machine";
    }
}

const ModuleFileKind::Format kThisFormat =
#if defined(_WIN32)
    ModuleFileKind::Pe;
#else
    ModuleFileKind::Elf;
#endif

const char* ThisMachine()
{
#if defined(__i386__)
    return "x86";
#elif defined(__x86_64__)
    return "x86-64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__arm__)
    return "ARM";
#else
    return "an unknown machine";
#endif
}

const int kThisBits = static_cast<int>(sizeof(void*) * 8);

bool LoadableHere(const ModuleFileKind& kind)
{
    return kind.format == kThisFormat && kind.library && kind.bits == kThisBits &&
           strcmp(kind.machine, ThisMachine()) == 0;
}

void LookAtElf(const Bytes& b, ModuleFileKind* kind)
{
    const bool wide = b.size() > 4 && b[4] == 2;
    kind->format = ModuleFileKind::Elf;
    kind->bits = wide ? 64 : 32;
    const uint32_t type = Word(b, 16, 2);
    kind->machine = ElfMachine(Word(b, 18, 2));
    kind->library = type == 3;
    const char* what = type == 3 ? "shared object" : type == 2 ? "program" : type == 1 ? "object file" : "file";
    kind->description = "a " + std::to_string(kind->bits) + "-bit ELF " + what + " (" + kind->machine + ")";
    // The headers, the program headers and the sections must all lie
    // within the file.
    uint64_t needed = wide ? 64 : 52;
    const uint64_t phoff = wide ? Long(b, 0x20) : Word(b, 0x1C, 4);
    const uint64_t shoff = wide ? Long(b, 0x28) : Word(b, 0x20, 4);
    const uint32_t phentsize = Word(b, wide ? 0x36 : 0x2A, 2), phnum = Word(b, wide ? 0x38 : 0x2C, 2);
    const uint32_t shentsize = Word(b, wide ? 0x3A : 0x2E, 2), shnum = Word(b, wide ? 0x3C : 0x30, 2);
    needed = std::max(needed, phoff + static_cast<uint64_t>(phentsize) * phnum);
    if (shoff)
        needed = std::max(needed, shoff + static_cast<uint64_t>(shentsize) * shnum);
    for (uint32_t i = 0; i < phnum && phoff + (i + 1) * static_cast<uint64_t>(phentsize) <= b.size(); ++i)
    {
        const size_t at = static_cast<size_t>(phoff + i * static_cast<uint64_t>(phentsize));
        const uint64_t offset = wide ? Long(b, at + 8) : Word(b, at + 4, 4);
        const uint64_t filesz = wide ? Long(b, at + 32) : Word(b, at + 16, 4);
        needed = std::max(needed, offset + filesz);
    }
    kind->needed = needed;
}

void LookAtPe(const Bytes& b, ModuleFileKind* kind)
{
    const uint32_t pe = Word(b, 0x3C, 4);
    if (b.size() < 0x40 || pe + 24 > b.size() || Word(b, pe, 4) != 0x00004550)
    {
        kind->format = ModuleFileKind::Dos;
        kind->description = b.size() < 0x40 ? "a DOS or Windows executable" : "a DOS program";
        kind->needed = b.size() < 0x40 ? 0x40 : 0;
        return;
    }
    kind->format = ModuleFileKind::Pe;
    kind->machine = PeMachine(Word(b, pe + 4, 2));
    const uint32_t sections = Word(b, pe + 6, 2);
    const uint32_t symbols_at = Word(b, pe + 12, 4), symbols = Word(b, pe + 16, 4);
    const uint32_t optional_size = Word(b, pe + 20, 2);
    const uint32_t characteristics = Word(b, pe + 22, 2);
    const bool wide = Word(b, pe + 24, 2) == 0x20b;
    kind->bits = wide ? 64 : 32;
    kind->library = (characteristics & 0x2000) != 0;
    kind->description = std::string("a ") + (wide ? "64" : "32") + "-bit Windows " +
                        (kind->library ? "DLL" : "program") + " (" + (wide ? "PE32+" : "PE32") + ", " + kind->machine +
                        ")";
    const uint64_t table = static_cast<uint64_t>(pe) + 24 + optional_size;
    uint64_t needed = table + 40ull * sections;
    for (uint32_t i = 0; i < sections && table + 40ull * (i + 1) <= b.size(); ++i)
    {
        const size_t at = static_cast<size_t>(table + 40ull * i);
        const uint64_t raw_size = Word(b, at + 16, 4), raw_at = Word(b, at + 20, 4);
        if (raw_size)
            needed = std::max(needed, raw_at + raw_size);
    }
    if (symbols_at && symbols)
        needed = std::max<uint64_t>(needed, symbols_at + 18ull * symbols + 4);
    kind->needed = needed;
}

std::string FirstBytes(const Bytes& b)
{
    return HexBytes(b.data(), std::min<size_t>(b.size(), 4), " ");
}

bool LooksLikeText(const Bytes& b)
{
    for (unsigned char c : b)
        if (c < 0x09 || (c > 0x0d && c < 0x20) || c == 0x7f)
            return false;
    return true;
}
}  // namespace

std::string LoadableKind()
{
    if (kThisFormat == ModuleFileKind::Pe)
        return std::to_string(kThisBits) + "-bit Windows DLLs (" + (kThisBits == 64 ? "PE32+" : "PE32") + ", " +
               ThisMachine() + ")";
    return std::to_string(kThisBits) + "-bit ELF shared objects (" + ThisMachine() + ")";
}

ModuleFileKind LookAtModuleBytes(const unsigned char* data, size_t count, uint64_t size)
{
    const Bytes bytes(data, data + count);
    ModuleFileKind kind;
    kind.size = size;
    kind.format = ModuleFileKind::Unknown;
    if (bytes.empty())
    {
        kind.format = ModuleFileKind::Empty;
        kind.description = "an empty file";
    }
    else if (bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
        LookAtElf(bytes, &kind);
    else if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z')
        LookAtPe(bytes, &kind);
    else if (LooksLikeText(bytes))
    {
        kind.format = ModuleFileKind::Text;
        kind.description = "a text file";
    }
    else
        kind.description = "not an executable format (its first bytes are " + FirstBytes(bytes) + ")";
    kind.loadable_here = LoadableHere(kind);
    kind.truncated = kind.needed > kind.size;
    return kind;
}

ModuleFileKind LookAtModuleFile(const std::string& resolved)
{
    uint64_t size = 0;
    std::string error;
    FILE* file = OpenRegularFile(resolved, &size, &error);
    if (!file)
    {
        ModuleFileKind kind;
        kind.description = "a file that cannot be read (" + error + ")";
        return kind;
    }
    // Module files are small; their headers lie within the first megabytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(std::min<uint64_t>(size, 4u << 20)));
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);
    return LookAtModuleBytes(bytes.data(), bytes.size(), size);
}

std::string LikelyCause(const ModuleFileKind& kind)
{
    if (kind.size == 0)
        return "the file is empty";
    if (kind.loadable_here)
        return std::string();
    std::string cause = "it is " + kind.description + "; this modhost loads " + LoadableKind();
    if (kThisFormat == ModuleFileKind::Pe && kind.format == ModuleFileKind::Elf)
        cause += ": run the native build of modhost on it";
    else if (kThisFormat == ModuleFileKind::Elf && kind.format == ModuleFileKind::Pe)
        cause += ": run the Windows build of modhost (modhost.exe, under wine) on it";
    else if (kind.format == ModuleFileKind::Pe && kind.bits == 64 && kThisBits == 32)
        cause += ": a 32-bit host cannot load a 64-bit module; build the module for 32-bit x86";
    return cause;
}
