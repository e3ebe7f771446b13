#include "module_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace
{
uint32_t Word(const std::vector<unsigned char>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
    return value;
}

uint64_t Long(const std::vector<unsigned char>& bytes, size_t at)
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

bool ThisBuildIsPe()
{
#if defined(_WIN32)
    return true;
#else
    return false;
#endif
}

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

int ThisBits()
{
    return static_cast<int>(sizeof(void*) * 8);
}

void LookAtElf(const std::vector<unsigned char>& b, ModuleFileKind* kind)
{
    const bool wide = b.size() > 4 && b[4] == 2;
    const int bits = wide ? 64 : 32;
    const uint32_t type = Word(b, 16, 2);
    const uint32_t machine = Word(b, 18, 2);
    const char* what = type == 3 ? "shared object" : type == 2 ? "program" : type == 1 ? "object file" : "file";
    kind->description = "a " + std::to_string(bits) + "-bit ELF " + what + " (" + ElfMachine(machine) + ")";
    kind->loadable_here = !ThisBuildIsPe() && bits == ThisBits() && strcmp(ElfMachine(machine), ThisMachine()) == 0;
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

void LookAtPe(const std::vector<unsigned char>& b, ModuleFileKind* kind)
{
    const uint32_t pe = Word(b, 0x3C, 4);
    if (b.size() < 0x40 || pe + 24 > b.size() || Word(b, pe, 4) != 0x00004550)
    {
        kind->description = b.size() < 0x40 ? "a DOS or Windows executable" : "a DOS program";
        kind->needed = b.size() < 0x40 ? 0x40 : 0;
        kind->loadable_here = false;
        return;
    }
    const uint32_t machine = Word(b, pe + 4, 2);
    const uint32_t sections = Word(b, pe + 6, 2);
    const uint32_t symbols_at = Word(b, pe + 12, 4), symbols = Word(b, pe + 16, 4);
    const uint32_t optional_size = Word(b, pe + 20, 2);
    const uint32_t characteristics = Word(b, pe + 22, 2);
    const uint32_t magic = Word(b, pe + 24, 2);
    const bool wide = magic == 0x20b;
    const bool dll = (characteristics & 0x2000) != 0;
    kind->description = std::string("a ") + (wide ? "64" : "32") + "-bit Windows " + (dll ? "DLL" : "program") +
                        " (" + (wide ? "PE32+" : "PE32") + ", " + PeMachine(machine) + ")";
    kind->loadable_here = ThisBuildIsPe() && dll && (wide ? 64 : 32) == ThisBits() &&
                          strcmp(PeMachine(machine), ThisMachine()) == 0;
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

std::string FirstBytes(const std::vector<unsigned char>& b)
{
    std::string text;
    char hex[4];
    for (size_t i = 0; i < b.size() && i < 4; ++i)
    {
        snprintf(hex, sizeof hex, "%s%02x", i ? " " : "", b[i]);
        text += hex;
    }
    return text;
}

bool LooksLikeText(const std::vector<unsigned char>& b)
{
    for (unsigned char c : b)
        if (c < 0x09 || (c > 0x0d && c < 0x20) || c == 0x7f)
            return false;
    return true;
}

std::string ErrnoText(int number)
{
    return strerror(number);
}

#if defined(_WIN32)
// The system's words for an error code, on one line, with its inserts
// ("%1") named.
std::string SystemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text)
        LocalFree(text);
    for (size_t at; (at = message.find("%1")) != std::string::npos;)
        message.replace(at, 2, "the file");
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    for (char& c : message)
        if (c == '\r' || c == '\n')
            c = ' ';
    return (message.empty() ? std::string("error") : message) + " (error " + std::to_string(code) + ")";
}
#endif

// The likely cause of a refusal, from what the file is.
std::string Cause(const ModuleFileKind& kind)
{
    if (kind.size == 0)
        return "the file is empty";
    if (kind.loadable_here)
        return std::string();
    std::string cause = "it is " + kind.description + "; this modhost loads " + LoadableKind();
    const bool elf = kind.description.find("ELF") != std::string::npos;
    const bool pe = kind.description.find("PE32") != std::string::npos;
    if (ThisBuildIsPe() && elf)
        cause += ": run the native build of modhost on it";
    else if (!ThisBuildIsPe() && pe)
        cause += ": run the Windows build of modhost (modhost.exe, under wine) on it";
    else if (pe && ThisBuildIsPe() && kind.description.find("64-bit") != std::string::npos)
        cause += ": a 32-bit host cannot load a 64-bit module; build the module for 32-bit x86";
    return cause;
}
}  // namespace

std::string DisplayPath(const std::string& path)
{
#if defined(_WIN32)
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wide_size <= 0)
        return path;
    std::vector<wchar_t> wide(static_cast<size_t>(wide_size));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), wide_size);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return path;
    std::vector<char> text(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, text.data(), size, nullptr, nullptr);
    return text.data();
#else
    return path;
#endif
}

std::string LoadableKind()
{
    if (ThisBuildIsPe())
        return std::to_string(ThisBits()) + "-bit Windows DLLs (" + (ThisBits() == 64 ? "PE32+" : "PE32") + ", " +
               ThisMachine() + ")";
    return std::to_string(ThisBits()) + "-bit ELF shared objects (" + ThisMachine() + ")";
}

ModuleFileKind LookAtModuleFile(const std::string& resolved)
{
    ModuleFileKind kind;
    FILE* file = fopen(resolved.c_str(), "rb");
    if (!file)
    {
        kind.description = "a file that cannot be read (" + ErrnoText(errno) + ")";
        return kind;
    }
    // Module files are small; their headers lie within the first megabytes.
    std::vector<unsigned char> bytes(4u << 20);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fseek(file, 0, SEEK_END);
    const long end = ftell(file);
    fclose(file);
    kind.size = end > 0 ? static_cast<uint64_t>(end) : bytes.size();
    if (bytes.empty())
        kind.description = "an empty file";
    else if (bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
        LookAtElf(bytes, &kind);
    else if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z')
        LookAtPe(bytes, &kind);
    else if (LooksLikeText(bytes))
        kind.description = "a text file";
    else
        kind.description = "not an executable format (its first bytes are " + FirstBytes(bytes) + ")";
    kind.truncated = kind.needed > kind.size;
    return kind;
}

bool ResolveModulePath(const std::string& path, std::string* resolved, std::string* error)
{
    if (path.empty())
    {
        *error = "cannot load \"\": an empty file name";
        return false;
    }
#if defined(_WIN32)
    std::string native = path;
    if (path[0] == '/')
    {
        native = "Z:" + path;
        for (char& c : native)
            if (c == '/')
                c = '\\';
    }
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(native.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
    {
        *error = "cannot load " + DisplayPath(path) + ": " + SystemMessage(GetLastError());
        return false;
    }
    *resolved = std::string(full, length);
#else
    char full[PATH_MAX];
    if (!realpath(path.c_str(), full))
    {
        *error = "cannot load " + DisplayPath(path) + ": " + ErrnoText(errno);
        return false;
    }
    *resolved = full;
#endif
    struct stat info;
    if (stat(resolved->c_str(), &info) != 0)
    {
        *error = "cannot load " + DisplayPath(path) + ": " + ErrnoText(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode))
    {
        *error = "cannot load " + DisplayPath(path) + ": it is a folder, not a module file";
        return false;
    }
    return true;
}

ModuleFile::~ModuleFile()
{
    Unload();
}

bool ModuleFile::Load(const std::string& path)
{
    Unload();
    m_path.clear();
    std::string resolved;
    if (!ResolveModulePath(path, &resolved, &m_error))
        return false;
    m_path = resolved;
    const ModuleFileKind kind = LookAtModuleFile(resolved);
    if (kind.loadable_here && kind.truncated)
    {
        m_error = "cannot load " + DisplayPath(resolved) + ": the file is truncated: " + std::to_string(kind.size) +
                  " bytes, where its headers need " + std::to_string(kind.needed);
        return false;
    }
#if defined(_WIN32)
    // Windows adds ".dll" to a name without an extension; a trailing dot
    // says there is none.
    std::string name = resolved;
    const size_t slash = name.find_last_of("\\/");
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += '.';
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    m_handle = reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
    const DWORD code = GetLastError();
    SetErrorMode(before);
    if (!m_handle)
    {
        const std::string cause = Cause(kind);
        m_error = "cannot load " + DisplayPath(resolved) + ": " + SystemMessage(code) + (cause.empty() ? "" : "; " + cause);
        return false;
    }
#else
    m_handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
    {
        const char* said = dlerror();
        std::string reason = said ? said : "unknown error";
        // dlerror names the file first; the message names it already.
        if (reason.compare(0, resolved.size() + 2, resolved + ": ") == 0)
            reason.erase(0, resolved.size() + 2);
        const std::string cause = Cause(kind);
        m_error = "cannot load " + DisplayPath(resolved) + ": " + reason + (cause.empty() ? "" : "; " + cause);
        for (char& c : m_error)
            if (c == '\n' || c == '\r')
                c = ' ';
        return false;
    }
#endif
    getModuleProperties = reinterpret_cast<GetModulePropertiesFn>(Resolve("getModuleProperties"));
    makeModule = reinterpret_cast<MakeModuleFn>(Resolve("makeModule"));
    if (!getModuleProperties || !makeModule)
    {
        m_error = "cannot load " + DisplayPath(resolved) + ": it has no export named " +
                  (getModuleProperties ? "makeModule" : "getModuleProperties") +
                  ", so it is not a module file of this format";
        Unload();
        return false;
    }
    m_error.clear();
    return true;
}

void ModuleFile::Unload()
{
    if (m_handle)
    {
#if defined(_WIN32)
        FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
#else
        dlclose(m_handle);
#endif
    }
    m_handle = nullptr;
    getModuleProperties = nullptr;
    makeModule = nullptr;
}

void* ModuleFile::Resolve(const char* name) const
{
    if (!m_handle)
        return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
#else
    return dlsym(m_handle, name);
#endif
}

void* ModuleFile::ResolveOrdinal(int ordinal) const
{
#if defined(_WIN32)
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(reinterpret_cast<HMODULE>(m_handle), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
#else
    (void)ordinal;
    return nullptr;
#endif
}
