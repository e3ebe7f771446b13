// The GUI side of the control module's binding. A GUI object cannot work
// without its host: the runtime's assert ends the process at the first
// host call of an object made without a callback.
#ifdef NDEBUG
#error "the control module keeps its asserts on"
#endif
#include "SEGUI_base.h"

#include <cassert>
#include <cstring>

namespace
{
int32_t GuiDispatcher(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    SEGUI_base* object = static_cast<SEGUI_base*>(static_cast<GuiHostRecord*>(record)->object);
    return object->Dispatch(request, index, value, ptr, opt);
}
}  // namespace

SEGUI_base::SEGUI_base(HostCallback callback, int32_t host_data)
{
    seaudioMaster = callback;
    memset(&m_record, 0, sizeof m_record);
    m_record.magic = 0x5345504d;
    m_record.version = 1;
    m_record.dispatcher = GuiDispatcher;
    m_record.host_data = host_data;
    m_record.object = this;
}

int32_t SEGUI_base::CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    assert(seaudioMaster);
    return seaudioMaster(&m_record, request, index, value, ptr, opt);
}

int32_t SEGUI_base::Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    IndexValuePair pair = {index, value};
    GuiPinRef pin = {index, this};
    switch (request)
    {
    case 0: Initialise(index == 1); return 0;
    case 1:
        Close();
        delete this;
        return 1;
    case 2: OnGuiRequest2(index, ptr); return 0;
    case 3: OnGuiRequest3(ptr, opt, pair); return 0;
    case 4: OnGuiRequest4(ptr, opt, pair); return 0;
    case 5: OnGuiRequest5(ptr, opt, pair); return 0;
    case 6: OnGuiRequest6(value, index, ptr); return 0;
    case 7: OnPinValueChanged(pin); return 0;
    case 8: OnGuiRequest8(ptr); return 0;
    case 9: OnGuiRequest9(ptr); return 0;
    case 10: return OnGuiRequest10() ? 1 : 0;
    case 11: OnGuiRequest11(index); return 0;
    case 12: OnGuiRequest12(index); return 0;
    default: return 0;
    }
}
