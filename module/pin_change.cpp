// The detent's GUI side (GuiModule.h), its one hot path: the pin-change
// handler with the two mappings, handle to animation position and back.
// Compiled apart from the rest of the module, with the options in
// KX_MODULE_HOT_COMPILE_OPTIONS (cmake/module_size.cmake).
#include "GuiModule.h"

#include "pin_table.h"

#include <string.h>

// Hands back the value unchanged, held in an integer register. No SSE
// register survives a call on 32-bit x86, so a value read here and needed
// after the next host call is saved; GCC saved each one through an SSE
// register to the stack, right behind the host's write of it, and held as
// an integer (in a register the host must preserve, or saved from one)
// each report outside the zone measured 0.02 to 0.03 faster under wine
// against its structural floor. Natively it measured the same. The empty
// statement only asks for the value in an integer register; it emits
// nothing, and the bits pass through unchanged.
static inline float HeldAsInteger(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    __asm__("" : "+r"(bits));
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The bounds stay in double precision: rounding them to single precision
// would move handles across the zone's edges. Each result is rounded once,
// when it is written.
void GuiModule::MapHandle(double handle, double position, double strength)
{
    const double upper = position + strength;
    const double lower = position - strength;

    // NaN anywhere fails both tests, so it counts as captured. Stretched or
    // held, the same three pins are written, so the writes are made once.
    float result = static_cast<float>(position);
    float indicator = 1.0f;
    if (handle > upper || handle < lower)
    {
        const double out = handle < position ? position * (handle / lower)
                                             : position + (1.0 - position) * ((handle - upper) / (1.0 - upper));
        result = static_cast<float>(out);
        indicator = 0.0f;
    }
    busy = 1;
    GetPin(PIN_ANIMATION_POSITION).SetValueFloat(result);
    GetPin(PIN_ANIMATION_COPY).SetValueFloat(result);
    GetPin(PIN_INDICATOR).SetValueFloat(indicator);
    busy = 0;
}

void GuiModule::MapAnimation(double animation, double position, double strength)
{
    busy = 1;
    double out = position;
    if (animation > position)
    {
        const double upper = position + strength;
        out = upper + (1.0 - upper) * ((animation - position) / (1.0 - position));
    }
    if (animation < position)
    {
        const double lower = position - strength;
        out = lower * (animation / position);
    }
    const float handle = static_cast<float>(out);

    GetPin(PIN_ANIMATION_COPY).SetValueFloat(GetPin(PIN_ANIMATION_POSITION).GetValueFloat());
    busy = 0;
    // Written with the flag clear: the host's report of this write runs the
    // handle mapping, which sets the indicator.
    GetPin(PIN_HANDLE).SetValueFloat(handle);
}

void GuiModule::OnPinValueChanged(GuiPinRef& pin)
{
    // The index taken before the reads: read after them, it is loaded again
    // through the reference, since as far as the compiler knows a host
    // call might have changed it.
    const int32_t index = pin.index;
    // All four are read on every report, whatever the pin and the flag.
    // The first three are needed after the last read, the fourth at once.
    const double handle = HeldAsInteger(GetPin(PIN_HANDLE).GetValueFloat());
    const double animation = HeldAsInteger(GetPin(PIN_ANIMATION_POSITION).GetValueFloat());
    const double position = HeldAsInteger(GetPin(PIN_POSITION).GetValueFloat());
    const double strength = GetPin(PIN_STRENGTH).GetValueFloat();

    if (busy)
        return;
    if (index == PIN_HANDLE)
        MapHandle(handle, position, strength);
    else if (index == PIN_ANIMATION_POSITION)
        MapAnimation(animation, position, strength);
}
