// The module's classes written once more for compare's fixtures, each
// variant differing from the module in one behaviour a host can see. With
// no VARIANT_ definition it behaves as the module does, which compare must
// find alike; linked with the module's own exports.cpp. The variants after
// VARIANT_EXIT_LATER each change one edge that compare's fixed opening
// steps reach, and nothing else.
#include <float.h>
#include <math.h>
#include <stdlib.h>

#include "GuiModule.h"
#include "Module.h"
#include "pin_table.h"

static const char s_animation[] = "Animation Position";
static const char s_handle[] = "Handle Image (AP)";
static const char s_indicator[] = "Indicator (AP)";
static const char s_position[] = "Tolvar Position";
static const char s_strength[] = "Tolvar Strength";

static const char* const s_labels[PIN_COUNT] = {
    s_animation, s_animation, s_handle, s_indicator, s_position, s_strength,
};

bool DescribeTolvarPin(int32_t index, SEPinProperties* properties)
{
    if (static_cast<uint32_t>(index) >= PIN_COUNT)
        return false;
    properties->name = s_labels[index];
    properties->direction = index == PIN_ANIMATION_POSITION ? DR_OUT : DR_IN;
    properties->datatype = DT_FLOAT32;
    properties->flags = IO_UI_COMMUNICATION;
#if defined(VARIANT_PIN_FLAG)
    if (index == PIN_POSITION)
        properties->flags |= IO_PATCH_STORE;
#endif
    return true;
}

bool Module::GetPinProperties(int32_t index, SEPinProperties* properties)
{
    return DescribeTolvarPin(index, properties);
}

void Module::Open()
{
    SetProcessFunction(static_cast<ProcessFunction>(&Module::PassiveProcess));
    SEModule_base::Open();
}

void Module::PassiveProcess(int32_t, int32_t)
{
    CallHost(HOST_REQUEST_10, 0, 0, nullptr, 0.0f);
#if defined(VARIANT_SECOND_PROCESS_CALL)
    CallHost(HOST_REQUEST_10, 0, 0, nullptr, 0.0f);
#endif
}

GuiModule::~GuiModule()
{
    CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
}

void GuiModule::Initialise(bool flag)
{
    CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
    SEGUI_base::Initialise(flag);
    busy = 0;
    if (!(GetPin(PIN_POSITION).GetValueFloat() == 0.0f))
        return;
    if (!(GetPin(PIN_STRENGTH).GetValueFloat() == 0.0f))
        return;
    GetPin(PIN_POSITION).SetValueFloat(0.5f);
#if defined(VARIANT_DEFAULT_STRENGTH)
    GetPin(PIN_STRENGTH).SetValueFloat(nextafterf(0.1f, 1.0f));
#else
    GetPin(PIN_STRENGTH).SetValueFloat(0.1f);
#endif
}

void GuiModule::OnGuiRequest6(int32_t, int32_t, void*) {}

void GuiModule::OnPinValueChanged(GuiPinRef& pin)
{
#if defined(VARIANT_CRASH_LATER) || defined(VARIANT_HANG_LATER) || defined(VARIANT_EXIT_LATER)
    // Misbehaves on the 60th report, part-way through a run.
    static int reports = 0;
    if (++reports == 60)
    {
#if defined(VARIANT_CRASH_LATER)
        volatile int* nowhere = nullptr;
        *nowhere = 1;
#elif defined(VARIANT_HANG_LATER)
        for (volatile unsigned spin = 0;; spin = spin + 1)
        {
        }
#else
        exit(0);
#endif
    }
#endif
#if defined(VARIANT_READ_ORDER)
    const double animation = GetPin(PIN_ANIMATION_POSITION).GetValueFloat();
    double handle = GetPin(PIN_HANDLE).GetValueFloat();
#else
    double handle = GetPin(PIN_HANDLE).GetValueFloat();
    const double animation = GetPin(PIN_ANIMATION_POSITION).GetValueFloat();
#endif
#if defined(VARIANT_SUBNORMAL_HANDLE)
    // Flushes a subnormal handle to zero.
    if (handle != 0.0 && fabs(handle) < FLT_MIN)
        handle = 0.0;
#elif defined(VARIANT_LARGEST_HANDLE)
    // Takes the largest float for the end of the travel.
    if (handle == FLT_MAX)
        handle = 1.0;
#elif defined(VARIANT_INFINITE_HANDLE)
    // Takes an infinite handle for the end of the travel on its side.
    if (isinf(handle))
        handle = handle > 0.0 ? 1.0 : 0.0;
#endif
    const double position = GetPin(PIN_POSITION).GetValueFloat();
    const double strength = GetPin(PIN_STRENGTH).GetValueFloat();

    if (busy)
        return;
    if (pin.index == PIN_HANDLE)
        MapHandle(handle, position, strength);
    else if (pin.index == PIN_ANIMATION_POSITION)
        MapAnimation(animation, position, strength);
}

void GuiModule::MapHandle(double handle, double position, double strength)
{
#if defined(VARIANT_SINGLE_PRECISION_BOUND)
    const double upper = static_cast<float>(position + strength);
#else
    const double upper = position + strength;
#endif
    const double lower = position - strength;

#if defined(VARIANT_INCLUSIVE_EDGE)
    if (handle >= upper || handle < lower)
#elif defined(VARIANT_ZERO_STRENGTH_AT_P)
    // No zone at all without a strength: P itself lies outside.
    if (handle > upper || handle < lower || (strength == 0.0 && handle == position))
#else
    if (handle > upper || handle < lower)
#endif
    {
#if defined(VARIANT_NEGATIVE_STRENGTH_AT_P)
        // A handle at P takes the lower stretch when the zone is empty.
        const bool below = strength < 0.0 ? handle <= position : handle < position;
#else
        const bool below = handle < position;
#endif
        const double out =
            below ? position * (handle / lower) : position + (1.0 - position) * ((handle - upper) / (1.0 - upper));
#if defined(VARIANT_BELOW_ONE)
        // Snaps the float just below one to one.
        const float result = static_cast<float>(out) == nextafterf(1.0f, 0.0f) ? 1.0f : static_cast<float>(out);
#else
        const float result = static_cast<float>(out);
#endif
        busy = 1;
        GetPin(PIN_ANIMATION_POSITION).SetValueFloat(result);
        GetPin(PIN_ANIMATION_COPY).SetValueFloat(result);
        GetPin(PIN_INDICATOR).SetValueFloat(0.0f);
        busy = 0;
    }
    else
    {
        const float held = static_cast<float>(position);
        busy = 1;
        GetPin(PIN_ANIMATION_POSITION).SetValueFloat(held);
        GetPin(PIN_ANIMATION_COPY).SetValueFloat(held);
#if defined(VARIANT_NAN_STRENGTH)
        // Without a strength that is a number, the zone holds nothing.
        GetPin(PIN_INDICATOR).SetValueFloat(isnan(strength) ? 0.0f : 1.0f);
#elif defined(VARIANT_NAN_HANDLE)
        GetPin(PIN_INDICATOR).SetValueFloat(isnan(handle) ? 0.0f : 1.0f);
#else
        GetPin(PIN_INDICATOR).SetValueFloat(1.0f);
#endif
#if defined(VARIANT_EXTRA_WRITE)
        GetPin(PIN_INDICATOR).SetValueFloat(1.0f);
#endif
        busy = 0;
    }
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
#if defined(VARIANT_NEGATIVE_ZERO)
        // Adding zero turns a result of -0 into +0, and changes nothing else.
        out = lower * (animation / position) + 0.0;
#else
        out = lower * (animation / position);
#endif
    }
#if defined(VARIANT_NAN_SIGN)
    // The NaN it makes carries the other sign: a difference in NaN bits
    // alone.
    const float handle = isnan(out) ? -static_cast<float>(out) : static_cast<float>(out);
#else
    const float handle = static_cast<float>(out);
#endif

    GetPin(PIN_ANIMATION_COPY).SetValueFloat(GetPin(PIN_ANIMATION_POSITION).GetValueFloat());
    busy = 0;
    GetPin(PIN_HANDLE).SetValueFloat(handle);
}
