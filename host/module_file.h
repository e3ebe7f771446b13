// Loads a module file by path and resolves its two exports, as a host does.
#pragma once

#include <stdint.h>

#include <string>

#include "se_abi.h"
#include "se_module_description.h"

typedef int32_t(SE_CALL* GetModulePropertiesFn)(int32_t index, ModuleProperties* properties);
typedef void*(SE_CALL* MakeModuleFn)(int32_t index, int32_t type, HostCallback callback, int32_t host_data);

class ModuleFile
{
public:
    ModuleFile() = default;
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    ~ModuleFile();

    // False, with the reason in Error(), when the file does not load or
    // lacks an export.
    bool Load(const std::string& path);
    void Unload();
    const std::string& Error() const { return m_error; }

    void* Resolve(const char* name) const;
    // Windows only: the export with that ordinal, or null.
    void* ResolveOrdinal(int ordinal) const;

    GetModulePropertiesFn getModuleProperties = nullptr;
    MakeModuleFn makeModule = nullptr;

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// A path as the platform's loader takes it: under Windows an absolute Unix
// path (the build passes those) becomes one on the Z: drive that maps /.
std::string NativeModulePath(const std::string& path);
