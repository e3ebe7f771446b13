// The GUI base's dispatch (SEGUI_base.h): each host request turned into
// its hook.
#include "SEGUI_base.h"

int32_t SEGUI_base::Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    switch (request)
    {
    case GUI_INITIALISE: Initialise(index == 1); return 0;
    case GUI_CLOSE:
        Close();
        // The derived destructor runs first and may still call the host.
        delete this;
        return 1;
    case GUI_REQUEST_2: OnGuiRequest2(index, ptr); return 0;
    case GUI_REQUEST_3:
    {
        IndexValuePair pair{index, value};
        OnGuiRequest3(ptr, opt, pair);
        return 0;
    }
    case GUI_REQUEST_4:
    {
        IndexValuePair pair{index, value};
        OnGuiRequest4(ptr, opt, pair);
        return 0;
    }
    case GUI_REQUEST_5:
    {
        IndexValuePair pair{index, value};
        OnGuiRequest5(ptr, opt, pair);
        return 0;
    }
    case GUI_REQUEST_6: OnGuiRequest6(value, index, ptr); return 0;
    case GUI_PIN_VALUE_CHANGED:
    {
        GuiPinRef pin{index, this};
        OnPinValueChanged(pin);
        return 0;
    }
    case GUI_REQUEST_8: OnGuiRequest8(ptr); return 0;
    case GUI_REQUEST_9: OnGuiRequest9(ptr); return 0;
    case GUI_REQUEST_10: return OnGuiRequest10() ? 1 : 0;
    case GUI_REQUEST_11: OnGuiRequest11(index); return 0;
    case GUI_REQUEST_12: OnGuiRequest12(index); return 0;
    default: return 0;
    }
}
