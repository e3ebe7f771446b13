// Scenarios the contract ends the process for. Each child runs one and, if
// the process goes on, reports what it saw; the parent judges the ending
// (judge.h).
#include "checks.h"

#include <inttypes.h>
#include <string.h>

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

void FatalPatchStoreRule(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    // A description the module refuses leaves the host's record as it was:
    // the rule then judges the host's words. First the combinations it
    // allows, then IO_PATCH_STORE alone on an input.
    const int32_t index = c.options.pins >= 0 ? c.options.pins : 100000;
    const struct
    {
        int32_t direction, flags;
        const char* what;
    } records[] = {
        {DR_IN, IO_PATCH_STORE | IO_PRIVATE, "IO_PATCH_STORE | IO_PRIVATE on an input"},
        {DR_IN, IO_PATCH_STORE | IO_UI_COMMUNICATION, "IO_PATCH_STORE | IO_UI_COMMUNICATION on an input"},
        {DR_OUT, IO_PATCH_STORE, "IO_PATCH_STORE on an output"},
        {DR_IN, IO_PRIVATE | IO_UI_COMMUNICATION, "IO_PRIVATE | IO_UI_COMMUNICATION on an input"},
        {DR_IN, IO_PATCH_STORE, nullptr},
    };
    for (const auto& r : records)
    {
        SEPinProperties record;
        memset(&record, 0, sizeof record);
        record.direction = r.direction;
        record.flags = r.flags;
        if (!r.what)
            c.AwaitEnd("MODULE_GET_PIN_PROPERTIES (6), refused index %" PRId32 ", into a record with IO_PATCH_STORE "
                       "alone on an input",
                       index);
        else
            c.At("MODULE_GET_PIN_PROPERTIES (6), refused index %" PRId32 ", into a record with %s", index, r.what);
        const int32_t answer = host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &record);
        if (r.what && !c.Expect(answer == 0, Format("description %" PRId32 " was answered", index)))
            return;
    }
    c.At("after request 6 left IO_PATCH_STORE alone on an input");
    c.Fail("the process went on after request 6 left a record with IO_PATCH_STORE alone on an input");
}

namespace
{
// A pin-status event at its time stamp to an opened object that holds
// `pins` host pins; the events before the last are ones the object takes.
void StatusEvents(CheckContext& c, int32_t pins, bool past_last)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    host.pin_count = pins;
    c.At("MODULE_OPEN (0) with %" PRId32 " host pins", pins);
    host.Send(MODULE_OPEN);
    uint32_t clock = 100;
    // The format's part: an event names its pin in param3 and the status in
    // param1, and the pins the host holds take theirs. Each status names no
    // pin, so a module that swaps the two words ends here.
    for (int32_t pin = 0; pin < pins; ++pin)
    {
        const int32_t status = pins + pin;
        c.At("pin-status event: pin %" PRId32 " of %" PRId32 ", status %" PRId32, pin, pins, status);
        host.Deliver(HostEvent{clock += 16, EVENT_PIN_STATUS, status, 0, pin, 0});
    }
    // Past the last pin the format leaves the number to the host; only
    // this project's binding ends there (the registry's trusts_host).
    if (past_last)
        c.AwaitEnd("a pin-status event for pin %" PRId32 " of %" PRId32, pins, pins);
    else
        c.AwaitEnd("pin-status event: pin 0 to an object without pins");
    host.Deliver(HostEvent{clock += 16, EVENT_PIN_STATUS, 1, 0, past_last ? pins : 0, 0});
    c.At("after a pin-status event for a pin the object does not hold");
    if (past_last)
        c.Warn(Format("the module trusts the host's pin number: a pin-status event for pin %" PRId32 " of %" PRId32
                      " went on (this binding ends the process there; the format leaves the bound to the host)",
                      pins, pins),
               Format("a pin-status event for pin %" PRId32 " of %" PRId32, pins, pins));
    else
        c.Fail("the process went on after a pin-status event to an object without pins");
}
}  // namespace

void FatalStatusWithoutPins(CheckContext& c)
{
    StatusEvents(c, 0, false);
}

void FatalStatusPastLastPin(CheckContext& c)
{
    StatusEvents(c, c.Pins(), true);
}
}  // namespace validator
