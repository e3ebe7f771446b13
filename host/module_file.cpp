// Loading a module file by its absolute path and resolving its exports, on
// POSIX and on Windows, with the likely cause of a refusal (module_file.h).
#include "module_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace
{
#if !defined(_WIN32)
// "." and ".." taken out and slashes made single, by the text alone (the
// Windows build's GetFullPathNameW does the same).
std::string Normalise(const std::string& absolute)
{
    const size_t root = 1;
    std::vector<std::string> parts;
    size_t at = root;
    while (at <= absolute.size())
    {
        size_t end = at;
        while (end < absolute.size() && absolute[end] != '/')
            ++end;
        const std::string part = absolute.substr(at, end - at);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        at = end + 1;
    }
    std::string text = "/";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? "/" : "") + parts[i];
    return text;
}
#endif

// Under wine every program runs in a Windows locale made from the Unix
// one: in the C locale, letters beyond ASCII in the arguments lose their
// high bit before the program sees them, and no program can recover them.
std::string LocaleNote()
{
#if defined(_WIN32)
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    {
        const char* value = getenv(name);
        if (value && *value)
        {
            locale = value;
            break;
        }
    }
    const std::string text = locale ? locale : "C";
    if (text == "C" || text == "POSIX")
        return " (the locale is " + text +
               ", in which a name with letters beyond ASCII does not reach a Windows program intact; run modhost in a "
               "UTF-8 locale, such as LC_ALL=C.UTF-8)";
#endif
    return std::string();
}
}  // namespace

std::string AbsolutePath(const std::string& path)
{
#if defined(_WIN32)
    std::string native = path;
    if (!path.empty() && path[0] == '/' && !(path.size() > 1 && path[1] == '/'))
        native = "Z:" + path;
    const std::wstring wide = PathToWide(native);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return native;
    std::vector<wchar_t> full(length + 1);
    const DWORD got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    return got && got < full.size() ? WideToPath(full.data()) : native;
#else
    if (!path.empty() && path[0] == '/')
        return Normalise(path);
    std::vector<char> folder(PATH_MAX);
    if (!getcwd(folder.data(), folder.size()))
        return path;
    return Normalise(std::string(folder.data()) + "/" + path);
#endif
}

std::string DisplayPath(const std::string& path)
{
    return DisplayText(path);
}

bool ResolveModulePath(const std::string& path, std::string* resolved, std::string* error, FileIdentity* identity)
{
    if (path.empty())
    {
        *error = "cannot load \"\": an empty file name";
        return false;
    }
    *resolved = AbsolutePath(path);
    const PathInfo info = LookAtPath(*resolved);
    switch (info.kind)
    {
    case PathInfo::Regular:
        if (identity)
            *identity = info.identity;
        return true;
    case PathInfo::Folder:
        *error = "cannot load " + DisplayPath(*resolved) + ": it is a folder, not a module file";
        return false;
    case PathInfo::Other: *error = "cannot load " + DisplayPath(*resolved) + ": not a regular file"; return false;
    case PathInfo::Missing: break;
    }
    *error = "cannot load " + DisplayPath(*resolved) + ": " + info.error + LocaleNote();
    return false;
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
    m_handle = reinterpret_cast<void*>(LoadLibraryW(PathToWide(name).c_str()));
    const DWORD code = GetLastError();
    SetErrorMode(before);
    if (!m_handle)
    {
        const std::string cause = LikelyCause(kind);
        m_error =
            "cannot load " + DisplayPath(resolved) + ": " + WindowsMessage(code) + (cause.empty() ? "" : "; " + cause);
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
        const std::string cause = LikelyCause(kind);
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
