// The control module: the detent written a second time, from the format's
// description alone, on the control binding beside it. The tests compare
// it with the shipped module request for request, and run the validator
// on it: a module that shares none of the shipped module's code.
#include <cstring>

#include "SEGUI_base.h"
#include "SEModule_base.h"

namespace
{
const char kName[] = "kx_Tolvar";
const char kAbout[] = "https://example.org/kx_Tolvar";

struct PinRow
{
    const char* label;
    int32_t direction;
};

const char kAnimation[] = "Animation Position";
const PinRow kPins[6] = {
    {kAnimation, DR_OUT},      {kAnimation, DR_IN},        {"Handle Image (AP)", DR_IN},
    {"Indicator (AP)", DR_IN}, {"Tolvar Position", DR_IN}, {"Tolvar Strength", DR_IN},
};

bool DescribePin(int32_t index, SEPinProperties* properties)
{
    if (static_cast<uint32_t>(index) > 5)
        return false;
    properties->name = kPins[index].label;
    properties->direction = kPins[index].direction;
    properties->datatype = DT_FLOAT32;
    properties->flags = IO_UI_COMMUNICATION;
    return true;
}

class Module : public SEModule_base
{
public:
    Module(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}
    ~Module() override {}

    void Open() override
    {
        SetProcessFunction(static_cast<ProcessFunction>(&Module::PassiveProcess));
        SEModule_base::Open();
    }
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        return DescribePin(index, properties);
    }
    void PassiveProcess(int32_t, int32_t) { CallHost(10, 0, 0, 0, 0.0f); }
};

class GuiModule : public SEGUI_base
{
public:
    // The flag starts clear: a report before the first GUI_INITIALISE then
    // finds the mappings free to run.
    GuiModule(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data), busy(0) {}
    ~GuiModule() override { CallHost(22, 0, 0, 0, 0.0f); }

    void Initialise(bool flag) override
    {
        CallHost(22, 0, 0, 0, 0.0f);
        SEGUI_base::Initialise(flag);
        busy = 0;
        if (!(GetPin(4).GetValueFloat() == 0.0f))
            return;
        if (!(GetPin(5).GetValueFloat() == 0.0f))
            return;
        GetPin(4).SetValueFloat(0.5f);
        GetPin(5).SetValueFloat(0.1f);
    }
    bool OnGuiRequest10() override { return true; }
    void OnGuiRequest6(int32_t, int32_t, void*) override {}

    void OnPinValueChanged(GuiPinRef& pin) override
    {
        // Every sum, product and comparison is made in double precision on
        // the pins' values; a result is rounded to single precision once,
        // when it is written.
        const double h = GetPin(2).GetValueFloat();
        const double a = GetPin(0).GetValueFloat();
        const double p = GetPin(4).GetValueFloat();
        const double s = GetPin(5).GetValueFloat();
        if (pin.index == 2 && !busy)
            HandleMoved(h, p, s);
        else if (pin.index == 0 && !busy)
            AnimationMoved(a, p, s);
    }

private:
    void HandleMoved(double h, double p, double s)
    {
        const double upper = p + s;
        const double lower = p - s;
        const bool outside = h > upper || h < lower;
        double out = p;
        if (outside)
            out = h < p ? p * (h / lower) : p + (1.0 - p) * ((h - upper) / (1.0 - upper));
        const float written = float(out);
        busy = 1;
        GetPin(0).SetValueFloat(written);
        GetPin(1).SetValueFloat(written);
        GetPin(3).SetValueFloat(outside ? 0.0f : 1.0f);
        busy = 0;
    }

    void AnimationMoved(double a, double p, double s)
    {
        busy = 1;
        double out = p;
        if (a > p)
            out = (p + s) + (1.0 - (p + s)) * ((a - p) / (1.0 - p));
        if (a < p)
            out = (p - s) * (a / p);
        const float handle = float(out);
        // The copy is the value read, bit for bit: it is never widened.
        GetPin(1).SetValueFloat(GetPin(0).GetValueFloat());
        busy = 0;
        GetPin(2).SetValueFloat(handle);
    }

    int32_t busy;
};
}  // namespace

#if defined(_WIN32)
#define CONTROL_EXPORT extern "C"
#else
#define CONTROL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

CONTROL_EXPORT int32_t getModuleProperties(int32_t index, ModuleProperties* properties)
{
    properties->sdk_version = 2230;
    if (index != 0)
        return 0;
    properties->name = kName;
    properties->id = kName;
    properties->about = kAbout;
    properties->flags = 0x200;
    properties->flags2 = 0x100;
    return 1;
}

CONTROL_EXPORT void* makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0)
        return 0;
    if (type == 1)
        return (new Module(callback, host_data))->Record();
    if (type == 2)
        return (new GuiModule(callback, host_data))->Record();
    return 0;
}
