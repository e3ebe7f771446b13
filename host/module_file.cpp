#include "module_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

ModuleFile::~ModuleFile()
{
    Unload();
}

bool ModuleFile::Load(const std::string& path)
{
    Unload();
    const std::string native = NativeModulePath(path);
#if defined(_WIN32)
    m_handle = reinterpret_cast<void*>(LoadLibraryA(native.c_str()));
    if (!m_handle)
    {
        m_error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
#else
    m_handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
    {
        const char* reason = dlerror();
        m_error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
#endif
    getModuleProperties = reinterpret_cast<GetModulePropertiesFn>(Resolve("getModuleProperties"));
    makeModule = reinterpret_cast<MakeModuleFn>(Resolve("makeModule"));
    if (!getModuleProperties || !makeModule)
    {
        m_error = path + " lacks the export " + (getModuleProperties ? "makeModule" : "getModuleProperties");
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

std::string NativeModulePath(const std::string& path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/')
    {
        std::string windows = "Z:" + path;
        for (char& c : windows)
            if (c == '/')
                c = '\\';
        return windows;
    }
#endif
    return path;
}
