// The library's two exports as the host sees them: their types, for every
// caller that resolves them (host, benchmarks, fuzzers, memory checks), and
// the codes that travel in them.
#pragma once

#include <stdint.h>

#include "se_abi.h"
#include "se_module_description.h"

// The object a makeModule call asks for; all 32 bits are compared.
enum ModuleObjectType : int32_t
{
    SE_OBJECT_AUDIO = 1,  // an audio-side object; answers its AudioHostRecord
    SE_OBJECT_GUI = 2,    // a GUI-side object; answers its GuiHostRecord
};

// Export 1: fills the description of module `index`; answers 1 for a module
// the library has and 0 otherwise. sdk_version is written on every call.
typedef int32_t(SE_CALL* GetModulePropertiesFn)(int32_t index, ModuleProperties* properties);
// Export 2: a new object of module `index` and the given type, or null. The
// host owns it from then on and ends it with the close request.
typedef void*(SE_CALL* MakeModuleFn)(int32_t index, int32_t type, HostCallback callback, int32_t host_data);

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties);
SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data);
