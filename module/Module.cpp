// The audio side (Module.h): its pin descriptions, the process routine it
// names when opened, and that routine, which does nothing.
#include "Module.h"

#include "pin_table.h"

bool Module::GetPinProperties(int32_t index, SEPinProperties* properties)
{
    return DescribeTolvarPin(index, properties);
}

void Module::Open()
{
    // The host learns of the new routine before it is asked for pins.
    SetProcessFunction(static_cast<ProcessFunction>(&Module::PassiveProcess));
    SEModule_base::Open();
}

void Module::PassiveProcess(int32_t, int32_t)
{
    CallHost(HOST_REQUEST_10, 0, 0, nullptr, 0.0f);
}
