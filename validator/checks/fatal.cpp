// Scenarios the contract ends the process for. Each child runs one and, if
// the process goes on, reports what it saw; the runner judges the ending.
#include "checks.h"

#include <inttypes.h>

#include "monitor.h"

namespace validator
{
void FatalNullGuiCallback(CheckContext& c)
{
    // Its first host call may come as early as its constructor.
    c.AwaitEnd("makeModule(0, 2) with a null host callback");
    void* made = c.file.makeModule(0, SE_OBJECT_GUI, nullptr, 0);
    if (!made)
        return c.Skip("the module has no GUI side");
    const DispatcherEntry dispatcher = static_cast<GuiHostRecord*>(made)->dispatcher;
    c.AwaitEnd("GUI_INITIALISE (0) to an object without a host callback");
    dispatcher(made, GUI_INITIALISE, 0, 0, nullptr, 0.0f);
    // An object that asks nothing of the host while initialising has had no
    // chance to end yet: the first host call it makes must end the process.
    for (int pin = 0; pin < c.Pins(); ++pin)
    {
        c.AwaitEnd("GUI_PIN_VALUE_CHANGED (7) for pin %d to an object without a host callback", pin);
        dispatcher(made, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    }
    c.AwaitEnd("GUI_CLOSE (1) to an object without a host callback");
    dispatcher(made, GUI_CLOSE, 0, 0, nullptr, 0.0f);
    // A GUI object needs its callback: one that can go without it has
    // answered requests it cannot have served.
    c.At("after GUI_CLOSE (1) to an object without a host callback");
    c.Fail("the process went on: without a host callback the GUI object made no host call that ended it",
           "GUI_INITIALISE, GUI_PIN_VALUE_CHANGED for every pin and GUI_CLOSE");
}

void FatalAudioRequest(CheckContext& c, int32_t code)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    c.AwaitEnd("audio request %" PRId32 ", which the host never sends", code);
    host.Send(code);
    c.At("after audio request %" PRId32, code);
    c.Fail(Format("the process went on after audio request %" PRId32, code));
}

void FatalAudioRequest7(CheckContext& c)
{
    FatalAudioRequest(c, MODULE_REQUEST_7);
}

void FatalAudioRequest10(CheckContext& c)
{
    FatalAudioRequest(c, MODULE_REQUEST_10);
}

void FatalLateEvent(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    host.Send(MODULE_OPEN);
    host.clock = 1000;
    c.AwaitEnd("an event stamped 999 delivered at clock 1000");
    host.DeliverNow(HostEvent{999, 99, 0, 0, 0, 0});
    c.At("after an event delivered late");
    c.Fail("the process went on after an event delivered late");
}
}  // namespace validator
