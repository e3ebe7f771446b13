// Loads a module file by path and resolves its two exports, as a host does.
//
// Every path is made absolute before the loader sees it: given a bare or
// relative name, Windows searches the program's own folder first and the
// POSIX loader searches the library path, so either could load another file
// than the one named.
#pragma once

#include <stdint.h>

#include <string>

#include "file_system.h"
#include "module_file_kind.h"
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

// The absolute path of the regular file that `path` names, as the
// platform's loader takes it (under Windows an absolute Unix path becomes
// one on the Z: drive that maps /), made absolute without following links,
// so that both builds name a file through a link alike. False, with a
// one-line reason naming the absolute path, for a path that names nothing,
// a folder, a FIFO, a device or a socket; nothing is read from it. The
// file's identity, when asked for, is taken at the same time.
bool ResolveModulePath(const std::string& path, std::string* resolved, std::string* error,
                       FileIdentity* identity = nullptr);

// `path` made absolute as ResolveModulePath does, whether or not it names
// anything.
std::string AbsolutePath(const std::string& path);

// A path as text to print on one line: UTF-8 on every platform, with
// control characters escaped ("\n", "\x1b").
std::string DisplayPath(const std::string& path);
