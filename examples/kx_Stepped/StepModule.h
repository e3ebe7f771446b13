// The audio side: it describes the pins and leaves the base's process
// routine, which does nothing, in place.
#pragma once

#include "SEModule_base.h"

class StepModule : public SEModule_base
{
public:
    StepModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}

    bool GetPinProperties(int32_t index, SEPinProperties* properties) override;
};
