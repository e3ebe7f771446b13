// The fixed opening of compare's GUI traffic (EdgeSession): the same edges
// on every seed, each a unit of its own, on a GUI object of its own before
// the seeded steps; with the names of the pins it changes and the watch on
// the values the module reads and writes, fed back to it afterwards.
#include <inttypes.h>
#include <string.h>

#include <cmath>
#include <set>

#include "compare_trace_parts.h"
#include "pin_table.h"

namespace compare_trace
{
namespace
{
uint32_t BitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string PinName(int32_t pin)
{
    switch (pin)
    {
    case PIN_ANIMATION_POSITION: return "animation position (pin 0)";
    case PIN_HANDLE: return "handle (pin 2)";
    case PIN_POSITION: return "P (pin 4)";
    case PIN_STRENGTH: return "S (pin 5)";
    default: return "pin " + std::to_string(pin);
    }
}

// Every value the module reads or writes, by its bits, in the order first
// seen: fed back to it after the special values.
struct SeenValues
{
    std::set<uint32_t> bits;
    std::vector<float> in_order;
};

// Notes each value in *seen, after what the host's observer already does.
void WatchValues(GuiHost& gui, bool any_nan, SeenValues* seen)
{
    const std::function<void(const HostRequestRecord&)> shown = gui.observer;
    gui.observer = [shown, any_nan, seen](const HostRequestRecord& r) {
        shown(r);
        float value;
        if (r.code == GUIHOST_GET_PIN_VALUE && !r.ptr_null)
            value = r.held;
        else if (r.code == GUIHOST_SET_PIN_VALUE)
            value = r.opt;
        else
            return;
        // NaN itself is a special value; the module's own NaNs only where
        // their bits count.
        if (any_nan && std::isnan(value))
            return;
        if (seen->bits.insert(BitsOf(value)).second)
            seen->in_order.push_back(value);
    };
}
}  // namespace

void EdgeSession(Trace& trace, ModuleFile& file, ReportMode mode, bool any_nan)
{
    const std::string side = std::string("GUI, report ") + ReportModeName(mode) + ", ";
    std::set<int32_t> every;
    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        every.insert(pin);
    GuiUnderTrace object(trace, file, mode, any_nan, every);
    GuiHost& gui = object.Host();
    SeenValues seen;
    WatchValues(gui, any_nan, &seen);

    trace.Unit(-1, GuiKind(mode, TracePart::Opening), side + "edges, opening",
               "makeModule(0, SE_OBJECT_GUI), every pin 0, GUI_INITIALISE (0)");
    if (!object.Make())
        return;
    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        gui.SetPin(pin, 0.0f);
    gui.Send(GUI_INITIALISE, 0);
    object.After();

    // Each edge starts from the pins as a state left them: the host puts
    // them back without a report (the module keeps no copy of a pin).
    float rest[PIN_COUNT];
    auto keep = [&]() {
        for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
            rest[pin] = gui.Pin(pin);
    };
    keep();
    int edge = 0;
    auto change = [&](int32_t pin, const EdgeValue& value, bool from_rest) {
        trace.Unit(-1, GuiKind(mode, TracePart::Edge), side + "edge " + std::to_string(edge++),
                   PinName(pin) + " = " + FloatBits(value.value) + ", reported: " + value.why);
        if (!gui.Alive())
        {
            trace.Line("the object is gone");
            return;
        }
        if (from_rest)
            for (int32_t other = 0; other < PIN_COUNT; ++other)
                gui.SetPin(other, rest[other]);
        gui.ChangePin(pin, value.value);
        object.After();
    };

    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        for (const EdgeValue& value : EdgeSpecialValues())
            change(pin, value, true);
    const std::vector<EdgeValue> fed_back = WithNeighbours(seen.in_order);
    for (const EdgeValue& value : fed_back)
        for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
            change(pin, {value.value, "fed back: " + value.why}, true);

    for (const DetentEdge& detent : DetentEdges())
    {
        for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
            gui.SetPin(pin, rest[pin]);
        change(PIN_POSITION, {detent.position, "a detent's P"}, false);
        change(PIN_STRENGTH, {detent.strength, "a detent's S"}, false);
        float outer[PIN_COUNT];
        memcpy(outer, rest, sizeof rest);
        keep();
        for (const EdgeValue& handle : detent.handles)
            change(PIN_HANDLE, handle, true);
        for (const EdgeValue& animation : detent.animations)
            change(PIN_ANIMATION_POSITION, animation, true);
        memcpy(rest, outer, sizeof rest);
    }

    object.Close(side + "edges, closing");
}
}  // namespace compare_trace
