// Pointers by meaning, the host's buffers and records as the trace shows
// them, the watch on a side, and a GUI object under the traffic
// (compare_trace_parts.h).
#include "compare_trace_parts.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

namespace compare_trace
{
Known g_known;
std::string g_last_pointer;

namespace
{
bool Inside(const void* pointer, const void* base, size_t size)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer), b = reinterpret_cast<uintptr_t>(base);
    return base && p >= b && p < b + size;
}
}  // namespace

std::string PointerMeaning(const void* pointer)
{
    if (!pointer)
        return "null";
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    char text[80];
    if (Inside(pointer, g_known.gui_record, sizeof(GuiHostRecord)))
        snprintf(text, sizeof text, "the GUI record+%u",
                 static_cast<unsigned>(p - reinterpret_cast<uintptr_t>(g_known.gui_record)));
    else if (Inside(pointer, g_known.audio_record, sizeof(AudioHostRecord)))
        snprintf(text, sizeof text, "the audio record+%u",
                 static_cast<unsigned>(p - reinterpret_cast<uintptr_t>(g_known.audio_record)));
    else if (pointer == g_known.gui_object)
        return "the GUI object";
    else if (pointer == g_known.audio_object)
        return "the audio object";
    else if (Inside(pointer, g_known.lent, g_known.lent_size))
        snprintf(text, sizeof text, "the host's buffer+%u",
                 static_cast<unsigned>(p - reinterpret_cast<uintptr_t>(g_known.lent)));
    else
        return "an address of the module's";
    return text;
}

int32_t SE_CALL Thunk(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    g_last_pointer = PointerMeaning(ptr);
    return HostSide::CallbackEntry()(record, request, index, value, ptr, opt);
}
std::string Text(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "null";
}
void DescribeBuffer(Trace& trace, const uint8_t* buffer, size_t size)
{
    std::string changed;
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != static_cast<uint8_t>(kPattern ^ i))
            Append(&changed, " %u=%02x", static_cast<unsigned>(i), buffer[i]);
    trace.Line(changed.empty() ? "the host's buffer untouched" : "the host's buffer written:" + changed);
}

void FillPattern(void* block, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(kPattern ^ i);
}

bool Untouched(const void* block, size_t offset, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = offset; i < offset + size; ++i)
        if (bytes[i] != static_cast<uint8_t>(kPattern ^ i))
            return false;
    return true;
}

std::string PinRecord(const SEPinProperties& pin)
{
    std::string text;
    Append(&text, "name %s, direction %s (%" PRId32 "), datatype %s (%" PRId32 "), flags %s, variable %s",
           Text(pin.name).c_str(), DirectionName(pin.direction), pin.direction, DatatypeName(pin.datatype),
           pin.datatype, FlagNames(pin.flags).c_str(), PointerMeaning(pin.variable_address).c_str());
    const int32_t reserved[3] = {pin.reserved1, pin.reserved2, pin.reserved3};
    for (int i = 0; i < 3; ++i)
        if (reserved[i] != static_cast<int32_t>(0x5a5a5a5a + i))
            Append(&text, ", reserved%d written %s", i + 1, Hex(static_cast<uint32_t>(reserved[i])).c_str());
    return text;
}

SEPinProperties FreshPinRecord()
{
    SEPinProperties pin;
    memset(&pin, 0, sizeof pin);
    pin.reserved1 = 0x5a5a5a5a;
    pin.reserved2 = 0x5a5a5a5b;
    pin.reserved3 = 0x5a5a5a5c;
    return pin;
}
void Watch(Trace& trace, HostSide& host, bool gui, const std::function<float(int32_t)>& pin)
{
    host.observer = [&trace, gui, pin](const HostRequestRecord& r) {
        // Every pin the module reads or writes is among those shown after
        // the step.
        std::string answer;
        if (gui && (r.code == GUIHOST_GET_PIN_VALUE || r.code == GUIHOST_SET_PIN_VALUE))
        {
            pin(r.index);
            if (r.code == GUIHOST_GET_PIN_VALUE && !r.ptr_null)
                answer = " -> " + FloatBits(r.held);
        }
        trace.Request(r, gui, g_last_pointer, answer);
    };
    host.dispatch_observer = [&trace, &host, gui](int32_t request, int32_t index, bool returned, int32_t answer) {
        const std::string indent(static_cast<size_t>(2 * host.Depth()), ' ');
        const std::string name = gui ? GuiRequestName(request) : AudioRequestName(request);
        if (!returned)
            trace.Line(indent + "host: " + name + " (" + std::to_string(request) + "), index " + std::to_string(index));
        else if (!gui && request == MODULE_PROCESS_INFO)
            trace.Line(indent + (answer ? "answered an address" : "answered 0"));  // named below
        else
            trace.Line(indent + "answered " + std::to_string(answer));
    };
}

void Breaches(Trace& trace, HostSide& host, size_t* seen_breaches, size_t* seen_orphans)
{
    for (; *seen_breaches < host.breaches.size(); ++*seen_breaches)
        trace.Line("breach: " + host.breaches[*seen_breaches]);
    const std::vector<std::string>& orphans = HostSide::OrphanRequests();
    for (; *seen_orphans < orphans.size(); ++*seen_orphans)
        trace.Line("request with no host record: " + orphans[*seen_orphans]);
}

GuiUnderTrace::GuiUnderTrace(Trace& trace, ModuleFile& file, ReportMode mode, bool any_nan, std::set<int32_t> pins)
    : m_trace(trace), m_file(file), m_mode(mode), m_gui(file.makeModule), m_pins(std::move(pins))
{
    m_gui.report = mode;
    m_gui.nan_alike = any_nan;
    Watch(trace, m_gui, true, [this](int32_t index) {
        m_pins.insert(index);
        return m_gui.Pin(index);
    });
    m_orphans = HostSide::OrphanRequests().size();
}

bool GuiUnderTrace::Make()
{
    void* record = m_file.makeModule(0, SE_OBJECT_GUI, &Thunk, kGuiHostData);
    if (!record)
    {
        m_trace.Line("makeModule answered null");
        Breaches(m_trace, m_gui, &m_breaches, &m_orphans);
        return false;
    }
    m_gui.AdoptRecord(record);
    g_known.gui_record = record;
    g_known.gui_object = m_gui.Record()->object;
    return true;
}

void GuiUnderTrace::Change(int32_t pin, float value)
{
    m_pins.insert(pin);
    m_gui.ChangePin(pin, value);
}

void GuiUnderTrace::After()
{
    std::string line = "pins:";
    for (int32_t index : m_pins)
        Append(&line, " %" PRId32 "=%s", index, FloatBits(m_gui.Pin(index)).c_str());
    m_trace.Line(line);
    if (m_gui.dropped_reports != m_dropped)
        m_trace.Line("reports withheld by the host's cap: " + std::to_string(m_gui.dropped_reports - m_dropped));
    m_dropped = m_gui.dropped_reports;
    Breaches(m_trace, m_gui, &m_breaches, &m_orphans);
}

void GuiUnderTrace::Close(const std::string& name)
{
    m_trace.Unit(-1, GuiKind(m_mode, TracePart::Closing), name, "GUI_CLOSE (1)");
    if (m_gui.Alive())
        m_gui.Close();
    else
        m_trace.Line("the object is gone");
    Breaches(m_trace, m_gui, &m_breaches, &m_orphans);
    g_known.gui_record = g_known.gui_object = nullptr;
}
}  // namespace compare_trace
