// The footprint floor: a library with the module's two exports and nothing
// behind them.
#include "se_exports.h"

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t, ModuleProperties*)
{
    return 0;
}

SE_EXPORT void* SE_CALL makeModule(int32_t, int32_t, HostCallback, int32_t)
{
    return nullptr;
}
