// The footprint floor: a library with the module's two exports and nothing
// behind them.
#include <stdint.h>

extern "C" int32_t getModuleProperties(int32_t, void*)
{
    return 0;
}

extern "C" void* makeModule(int32_t, int32_t, void*, int32_t)
{
    return nullptr;
}
