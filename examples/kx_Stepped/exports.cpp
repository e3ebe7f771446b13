// The library's two exports: the host's only ways in.
#include "StepGuiModule.h"
#include "StepModule.h"
// Declares both as the host resolves them: a definition that strayed from
// those types would not compile.
#include "se_exports.h"

static const char s_name[] = "kx_Stepped";
static const char s_about[] = "https://example.org/kx_Stepped";

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties)
{
    properties->sdk_version = SE_SDK_VERSION;
    if (index != 0)
        return 0;
    properties->name = s_name;
    properties->id = s_name;
    properties->about = s_about;
    properties->flags = MODULE_FLAGS_200;
    properties->flags2 = MODULE_FLAGS2_100;
    return 1;
}

// The host owns each object from here on and ends it with the close
// request; null stands for an index or type the library does not offer,
// and for an object that could not be had.
SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0)
        return nullptr;
    if (type == SE_OBJECT_AUDIO)
    {
        StepModule* module = new StepModule(callback, host_data);
        return module ? module->Record() : nullptr;
    }
    if (type == SE_OBJECT_GUI)
    {
        StepGuiModule* module = new StepGuiModule(callback, host_data);
        return module ? module->Record() : nullptr;
    }
    return nullptr;
}
