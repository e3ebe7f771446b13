// The fixed opening of compare's GUI traffic: the same edges on every
// seed, each a unit of its own, on a GUI object of its own before the
// seeded steps.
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
}  // namespace

void EdgeSession(Trace& trace, ModuleFile& file, ReportMode mode, bool any_nan)
{
    const std::string side = std::string("GUI, report ") + ReportModeName(mode) + ", ";
    GuiHost gui(file.makeModule);
    gui.report = mode;
    gui.nan_alike = any_nan;
    std::set<int32_t> pins;
    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        pins.insert(pin);
    Watch(trace, gui, true, [&gui, &pins](int32_t index) {
        pins.insert(index);
        return gui.Pin(index);
    });
    // Every value the module reads or writes, by its bits: fed back later.
    std::set<uint32_t> seen;
    std::vector<float> seen_in_order;
    const std::function<void(const HostRequestRecord&)> shown = gui.observer;
    gui.observer = [&](const HostRequestRecord& r) {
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
        if (seen.insert(BitsOf(value)).second)
            seen_in_order.push_back(value);
    };
    size_t breaches = 0, orphans = HostSide::OrphanRequests().size();
    int dropped = 0;
    auto after = [&]() {
        std::string line = "pins:";
        for (int32_t index : pins)
            Append(&line, " %" PRId32 "=%s", index, FloatBits(gui.Pin(index)).c_str());
        trace.Line(line);
        if (gui.dropped_reports != dropped)
            trace.Line("reports withheld by the host's cap: " + std::to_string(gui.dropped_reports - dropped));
        dropped = gui.dropped_reports;
        Breaches(trace, gui, &breaches, &orphans);
    };

    trace.Unit(-1, GuiKind(mode, TracePart::Opening), side + "edges, opening",
               "makeModule(0, SE_OBJECT_GUI), every pin 0, GUI_INITIALISE (0)");
    void* record = file.makeModule(0, SE_OBJECT_GUI, &Thunk, kGuiHostData);
    if (!record)
    {
        trace.Line("makeModule answered null");
        Breaches(trace, gui, &breaches, &orphans);
        return;
    }
    gui.AdoptRecord(record);
    g_known.gui_record = record;
    g_known.gui_object = gui.Record()->object;
    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        gui.SetPin(pin, 0.0f);
    gui.Send(GUI_INITIALISE, 0);
    after();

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
        after();
    };

    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        for (const EdgeValue& value : EdgeSpecialValues())
            change(pin, value, true);
    const std::vector<EdgeValue> fed_back = WithNeighbours(seen_in_order);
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

    trace.Unit(-1, GuiKind(mode, TracePart::Closing), side + "edges, closing", "GUI_CLOSE (1)");
    if (gui.Alive())
        gui.Close();
    else
        trace.Line("the object is gone");
    Breaches(trace, gui, &breaches, &orphans);
    g_known.gui_record = g_known.gui_object = nullptr;
}
}  // namespace compare_trace
