// Loads a module file by path and resolves its two exports, as a host does.
//
// Every path is made absolute before the loader sees it: given a bare or
// relative name, Windows searches the program's own folder first and the
// POSIX loader searches the library path, so either could load another file
// than the one named.
#pragma once

#include <stdint.h>

#include <string>

#include "se_abi.h"
#include "se_exports.h"
#include "se_module_description.h"

class ModuleFile
{
public:
    ModuleFile() = default;
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile();

    // False, with the reason in Error() (one line), when the file does not
    // resolve, is not a module file this build can load, does not load or
    // lacks an export.
    bool Load(const std::string& path);
    void Unload();
    const std::string& Error() const { return m_error; }
    // The absolute path that was loaded, as the platform's loader names it.
    const std::string& Path() const { return m_path; }

    void* Resolve(const char* name) const;
    // Windows only: the export with that ordinal, or null.
    void* ResolveOrdinal(int ordinal) const;

    GetModulePropertiesFn getModuleProperties = nullptr;
    MakeModuleFn makeModule = nullptr;

private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_path;
};

// The absolute path of an existing file that `path` names, as the platform's
// loader takes it (under Windows an absolute Unix path becomes one on the
// Z: drive that maps /). False, with a one-line reason, for a path that
// names nothing or a folder.
bool ResolveModulePath(const std::string& path, std::string* resolved, std::string* error);

// A path as text to print: UTF-8 on every platform (Windows names files
// in the system's code page).
std::string DisplayPath(const std::string& path);

// What a file's first bytes say it is, in words: "a 32-bit Windows DLL
// (PE32, x86)", "a text file", "an empty file" and the like.
struct ModuleFileKind
{
    std::string description;
    bool loadable_here = false;  // the executable format this build loads
    // A file of that format shorter than its own headers say: the loader
    // would map missing pages (a bus error) rather than refuse it.
    bool truncated = false;
    uint64_t size = 0, needed = 0;
};
ModuleFileKind LookAtModuleFile(const std::string& resolved);

// What this build loads: "64-bit Linux shared objects (ELF, x86-64)".
std::string LoadableKind();
