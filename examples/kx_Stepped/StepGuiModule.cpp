// The stepped control's GUI side: snapping a value to its nearest step, and
// the two mappings between handle and animation position (StepGuiModule.h).
#include "StepGuiModule.h"

#include <math.h>
#include <string.h>

#include "step_pins.h"

void StepGuiModule::Initialise(bool flag)
{
    SEGUI_base::Initialise(flag);
    busy = false;
    // A control whose step count was never set (0, or negative zero) gets
    // the default; any other value, NaN included, counts as set.
    if (GetPin(PIN_STEP_COUNT).GetValueFloat() == 0.0f)
        GetPin(PIN_STEP_COUNT).SetValueFloat(DEFAULT_STEPS);
}

void StepGuiModule::OnPinValueChanged(GuiPinRef& pin)
{
    if (busy)
        return;
    if (pin.index == PIN_HANDLE || pin.index == PIN_STEP_COUNT)
        MapHandle();
    else if (pin.index == PIN_ANIMATION_POSITION)
        MapAnimation();
}

float StepGuiModule::Snap(float value, int32_t steps)
{
    if (!(value > 0.0f))
        return 0.0f;
    if (value >= 1.0f)
        return 1.0f;
    // In double precision, rounded once: every step k / (steps - 1) comes
    // out as the single nearest to it, and snapping a step gives it back.
    const double last = steps - 1;
    const double k = floor(static_cast<double>(value) * last + 0.5);
    return static_cast<float>(k / last);
}

int32_t StepGuiModule::StepsOf(float value)
{
    if (!(value >= 2.0f))
        return 2;
    if (value >= static_cast<float>(MAX_STEPS))
        return MAX_STEPS;
    return static_cast<int32_t>(floor(static_cast<double>(value) + 0.5));
}

void StepGuiModule::Put(int32_t index, float value)
{
    const float now = GetPin(index).GetValueFloat();
    if (memcmp(&now, &value, sizeof value) != 0)
        GetPin(index).SetValueFloat(value);
}

// The handle moves freely; the animation position follows it from step to
// step.
void StepGuiModule::MapHandle()
{
    const float handle = GetPin(PIN_HANDLE).GetValueFloat();
    const float step = Snap(handle, StepsOf(GetPin(PIN_STEP_COUNT).GetValueFloat()));
    busy = true;
    Put(PIN_ANIMATION_POSITION, step);
    Put(PIN_ON_STEP, handle == step ? 1.0f : 0.0f);
    busy = false;
}

// A value on pin 0 that is the handle's own step is this module's write
// coming back, or agrees with the handle: the handle stays where it is.
// Anything else came from elsewhere and takes the handle to its step.
void StepGuiModule::MapAnimation()
{
    const int32_t steps = StepsOf(GetPin(PIN_STEP_COUNT).GetValueFloat());
    const float step = Snap(GetPin(PIN_ANIMATION_POSITION).GetValueFloat(), steps);
    const float handle = GetPin(PIN_HANDLE).GetValueFloat();
    busy = true;
    Put(PIN_ANIMATION_POSITION, step);
    if (Snap(handle, steps) != step)
    {
        Put(PIN_HANDLE, step);
        Put(PIN_ON_STEP, 1.0f);
    }
    busy = false;
}
