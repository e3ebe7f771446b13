// The audio side: it describes the pins and processes no audio.
#pragma once

#include "SEModule_base.h"

class Module : public SEModule_base
{
public:
    Module(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}
    ~Module() override {}

    bool GetPinProperties(int32_t index, SEPinProperties* properties) override;
    void Open() override;

    // Installed on opening: tells the host once per block, and does nothing
    // else. The host call is in line here whatever the optimiser makes of
    // the binding's other calls to the host, which it may share as one.
    __attribute__((flatten)) void PassiveProcess(int32_t start, int32_t count);
};
