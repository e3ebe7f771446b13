// The detent's GUI side (GuiModule.h): its start and end, where it tells
// the host. The pin-change handler and its mappings are in pin_change.cpp.
#include "GuiModule.h"

#include "pin_table.h"

GuiModule::~GuiModule()
{
    CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
}

void GuiModule::Initialise(bool flag)
{
    CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
    SEGUI_base::Initialise(flag);
    busy = 0;

    // Defaults only for a control whose detent was never set: both zero
    // (either may be negative zero). A NaN counts as set.
    if (!(GetPin(PIN_POSITION).GetValueFloat() == 0.0f))
        return;
    if (!(GetPin(PIN_STRENGTH).GetValueFloat() == 0.0f))
        return;
    GetPin(PIN_POSITION).SetValueFloat(0.5f);
    GetPin(PIN_STRENGTH).SetValueFloat(0.1f);
}

void GuiModule::OnGuiRequest6(int32_t, int32_t, void*) {}
