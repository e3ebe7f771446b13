// Modules built to break one rule of the host contract each, so that every
// check of the validator is seen to catch the fault it is meant for. Built
// without a BREAK_ definition, the module keeps the contract.
//
// The audio side describes two pins, an output and an input; the GUI side
// copies pin 0 to pin 1 whenever the host reports a change of pin 0.
#include "SEGUI_base.h"
#include "SEModule_base.h"
#include "se_abi.h"
#include "se_module_description.h"

namespace
{
const char kName[] = "broken";
const char kOutput[] = "Output";
const char kInput[] = "Input";

class Audio : public SEModule_base
{
public:
    Audio(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}

    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        if (index < 0 || index > 1)
            return false;
        properties->name = index == 0 ? kOutput : kInput;
        properties->direction = index == 0 ? DR_OUT : DR_IN;
        properties->datatype = DT_FLOAT32;
        properties->flags = IO_UI_COMMUNICATION;
#if defined(BREAK_PATCH_STORE)
        // An input that the patch stores, neither private nor the GUI's.
        if (index == 1)
            properties->flags = IO_PATCH_STORE;
#endif
        return true;
    }

#if defined(BREAK_UNKNOWN_ANSWERS_ONE)
    // Claims every request it does not know.
    int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt) override
    {
        switch (request)
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 10:
        case 12:
        case 13: return SEModule_base::Dispatch(request, index, value, ptr, opt);
        default: return 1;
        }
    }
#endif
};

class Gui : public SEGUI_base
{
public:
    Gui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data), m_busy(false)
    {
#if defined(BREAK_HOST_CALL_IN_CONSTRUCTOR)
        // The host does not know the record yet.
        CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
#endif
    }

#if defined(BREAK_CRASH_ON_CLOSE)
    void Close() override
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
#endif

    // Reads a pin at once, so that an object without a host callback ends
    // at its first request, as the binding has it.
    void Initialise(bool flag) override
    {
        SEGUI_base::Initialise(flag);
        GetPin(0).GetValueFloat();
    }

    void OnPinValueChanged(GuiPinRef& pin) override
    {
        if (pin.index != 0)
            return;
#if defined(BREAK_REPORT_LOOP)
        // Writes the reported pin back, changed, with no guard: a host that
        // reports the write starts the next round.
        GetPin(0).SetValueFloat(GetPin(0).GetValueFloat() + 1.0f);
#elif defined(BREAK_SHARED_STATIC)
        // One value for every object: each passes on the last one's.
        static float s_last = 0.0f;
        const float value = GetPin(0).GetValueFloat();
        GetPin(1).SetValueFloat(s_last);
        s_last = value;
#else
        if (m_busy)
            return;
        m_busy = true;
        GetPin(1).SetValueFloat(GetPin(0).GetValueFloat());
        m_busy = false;
#endif
    }

private:
    bool m_busy;
};
}  // namespace

#if defined(BREAK_STDCALL_EXPORT)
// Built with the convention in which the callee pops its arguments: a host
// calling it as cdecl finds its stack pointer moved. 32-bit x86 only.
#define BROKEN_CALL __attribute__((stdcall))
#else
#define BROKEN_CALL SE_CALL
#endif

SE_EXPORT int32_t BROKEN_CALL getModuleProperties(int32_t index, ModuleProperties* properties)
{
    properties->sdk_version = 2230;
    if (index != 0)
        return 0;
    properties->name = kName;
    properties->id = kName;
    properties->about = kName;
    properties->flags = 0;
    properties->flags2 = 0;
    return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0)
        return nullptr;
    if (type == 1)
    {
        Audio* audio = new Audio(callback, host_data);
        return audio ? audio->Record() : nullptr;
    }
    if (type == 2)
    {
        Gui* gui = new Gui(callback, host_data);
        if (!gui)
            return nullptr;
#if defined(BREAK_WRONG_MAGIC)
        gui->Record()->magic = AUDIO_RECORD_MAGIC;
#endif
        return gui->Record();
    }
    return nullptr;
}
