// The GUI side: the animation position is the handle's nearest of N evenly
// spaced steps from 0 to 1, and "On Step (AP)" reads 1 while the handle
// lies exactly on one. An animation position set from elsewhere snaps to
// its nearest step and moves the handle there.
#pragma once

#include "SEGUI_base.h"

class StepGuiModule : public SEGUI_base
{
public:
    // Past this many steps a control's steps are closer than its pixels.
    static constexpr int32_t MAX_STEPS = 1000;
    static constexpr float DEFAULT_STEPS = 5.0f;

    StepGuiModule(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data), busy(false) {}

    void Initialise(bool flag) override;
    bool OnGuiRequest10() override { return true; }
    void OnPinValueChanged(GuiPinRef& pin) override;

    // The step nearest to `value` of `steps` steps; NaN and anything below
    // 0 give the first, anything above 1 the last, a tie the upper one.
    static float Snap(float value, int32_t steps);
    // The pin's value as a number of steps: rounded, at least 2 and at
    // most MAX_STEPS; NaN gives 2.
    static int32_t StepsOf(float value);

private:
    void MapHandle();
    void MapAnimation();
    // Writes the pin only when its value is not already `value`, bit for
    // bit: a write the host reports back then finds nothing left to do, so
    // reports at once and later both settle.
    void Put(int32_t index, float value);

    // Set while the mappings write pins: the host may report those writes
    // from inside the write, and such a report must not start a mapping.
    bool busy;
};
