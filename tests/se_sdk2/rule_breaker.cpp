// A module file that breaks one rule of the format's file, chosen by a
// definition, for the check se_sdk2_add_module runs after each link. It is
// never loaded: only its tables matter.
#include "se_exports.h"

#if defined(BREAK_CXX_RUNTIME_DLL)
#include <chrono>
#endif
#if defined(BREAK_FOREIGN_IMPORT)
#include <windows.h>
#endif

// An export beyond the two, marked the way that reaches the export table
// whatever the export list says.
#if defined(BREAK_EXTRA_EXPORT)
#if defined(_WIN32)
extern "C" __declspec(dllexport) int32_t extraExport()
#else
extern "C" __attribute__((visibility("default"))) int32_t extraExport()
#endif
{
    return 1;
}
#endif

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t, ModuleProperties* properties)
{
    properties->sdk_version = SE_SDK_VERSION;
#if defined(BREAK_CXX_RUNTIME_DLL)
    // One call into the C++ runtime, resolved from its DLL.
    if (std::chrono::steady_clock::now().time_since_epoch().count() == 0)
        return 0;
#endif
#if defined(BREAK_FOREIGN_IMPORT)
    MessageBeep(0);
#endif
    return 0;
}

SE_EXPORT void* SE_CALL makeModule(int32_t, int32_t, HostCallback, int32_t)
{
    return nullptr;
}
