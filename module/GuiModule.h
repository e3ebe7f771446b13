// The GUI side: a detent that holds the animation position at P while the
// handle lies within S of it, and stretches the rest of the handle's travel
// onto [0, P] and [P, 1].
#pragma once

#include "SEGUI_base.h"

class GuiModule : public SEGUI_base
{
public:
    GuiModule(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data), busy(0) {}
    ~GuiModule() override;

    void Initialise(bool flag) override;
    bool OnGuiRequest10() override { return true; }
    void OnGuiRequest6(int32_t value, int32_t index, void* ptr) override;
    void OnPinValueChanged(GuiPinRef& pin) override;

private:
    // Part of OnPinValueChanged at any optimisation level: a call of their
    // own, three doubles on the stack, was a tenth of what a report costs
    // under wine in the 32-bit DLL.
    __attribute__((always_inline)) inline void MapHandle(double handle, double position, double strength);
    __attribute__((always_inline)) inline void MapAnimation(double animation, double position, double strength);

    // Set while the mappings write pins: the host may report those writes
    // from inside the write, and such a report must not start a mapping.
    int32_t busy;
};
