// The module's classes written once more for compare's fixtures, each
// variant differing from the module in one behaviour a host can see. With
// no VARIANT_ definition it behaves as the module does, which compare must
// find alike; linked with the module's own exports.cpp.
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
    GetPin(PIN_STRENGTH).SetValueFloat(0.1f);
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
    const double handle = GetPin(PIN_HANDLE).GetValueFloat();
#else
    const double handle = GetPin(PIN_HANDLE).GetValueFloat();
    const double animation = GetPin(PIN_ANIMATION_POSITION).GetValueFloat();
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
#else
    if (handle > upper || handle < lower)
#endif
    {
        const double out = handle < position ? position * (handle / lower)
                                             : position + (1.0 - position) * ((handle - upper) / (1.0 - upper));
        const float result = static_cast<float>(out);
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
        GetPin(PIN_INDICATOR).SetValueFloat(1.0f);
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
        out = lower * (animation / position);
    }
    const float handle = static_cast<float>(out);

    GetPin(PIN_ANIMATION_COPY).SetValueFloat(GetPin(PIN_ANIMATION_POSITION).GetValueFloat());
    busy = 0;
    GetPin(PIN_HANDLE).SetValueFloat(handle);
}
