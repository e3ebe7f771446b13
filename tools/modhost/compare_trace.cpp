#include "compare_trace.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <stdlib.h>

#include <functional>
#include <map>
#include <set>

#include "module_run.h"
#include "names.h"
#include "pin_table.h"

namespace
{
const int32_t kMaxDescriptions = 256;
const uint8_t kPattern = 0xa5;

// The audio object's table of virtual operations as the format orders it,
// only measured, never made: a deferred call names a virtual routine by one
// plus its offset in the table, which the compiler lays out for this shape
// as it does for the module's objects.
struct AudioObjectShape
{
    virtual ~AudioObjectShape() {}
    virtual void OnPinStatusChanged(void* pin) = 0;
    virtual void HandleEvent(HostEvent* event) = 0;
    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
};

uint32_t VirtualWord(void (AudioObjectShape::*routine)())
{
    uintptr_t words[sizeof routine / sizeof(uintptr_t)];
    memcpy(words, &routine, sizeof words);
    return static_cast<uint32_t>(words[0]);
}

// What the module's pointers can be told apart by.
struct Known
{
    const void* gui_record = nullptr;
    const void* gui_object = nullptr;
    const void* audio_record = nullptr;
    const void* audio_object = nullptr;
    const uint8_t* lent = nullptr;  // a host buffer lent for the request in progress
    size_t lent_size = 0;
};
Known g_known;
std::string g_last_pointer;  // the meaning of the last request's ptr

bool Inside(const void* pointer, const void* base, size_t size)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer), b = reinterpret_cast<uintptr_t>(base);
    return base && p >= b && p < b + size;
}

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

// Every object is made with this callback: it notes what the request's
// pointer means, then hands the request to the host as it stands.
int32_t SE_CALL Thunk(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    g_last_pointer = PointerMeaning(ptr);
    return HostSide::CallbackEntry()(record, request, index, value, ptr, opt);
}

// Addresses of code and records, named in the order they are first seen.
class Labels
{
public:
    std::string Of(const void* pointer, const char* kind)
    {
        if (!pointer)
            return "null";
        auto found = m_labels.find(reinterpret_cast<uintptr_t>(pointer));
        if (found == m_labels.end())
            found = m_labels.emplace(reinterpret_cast<uintptr_t>(pointer), static_cast<int>(m_labels.size()) + 1).first;
        return std::string(kind) + " #" + std::to_string(found->second);
    }

private:
    std::map<uintptr_t, int> m_labels;
};

std::string Hex(uint32_t word)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08" PRIx32, word);
    return text;
}

std::string Text(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "null";
}

// The trace: units of lines, each unit opened by "@ STEP NAME".
class Trace
{
public:
    void Unit(int step, const std::string& name, const std::string& sent)
    {
        if (name == sent)
            Step("%s", name.c_str());
        else
            Step("%s: %s", name.c_str(), sent.c_str());
        Append(&m_text, "@ %d %s\n", step, name.c_str());
        Line("sent " + sent);
    }
    void Line(const std::string& line)
    {
        m_text += line;
        m_text += '\n';
    }
    // The module's request to the host, as it arrived.
    void Request(const HostRequestRecord& r, bool gui, const std::string& pointer, const std::string& answer)
    {
        const char* name = gui ? GuiHostRequestName(r.code) : AudioHostRequestName(r.code);
        Line(std::string(static_cast<size_t>(2 * r.depth), ' ') + "module: " + name + " (" + std::to_string(r.code) +
             "), index " + std::to_string(r.index) + ", value " + std::to_string(r.value) + ", ptr " + pointer +
             ", opt " + FloatBits(r.opt) + answer);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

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

// A description record's named fields start zero, its reserved words
// hold a pattern, so that what the module writes and what it leaves show.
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

void Description(Trace& trace, ModuleFile& file)
{
    for (int32_t index : {0, 1, -1})
    {
        trace.Unit(-1, "description " + std::to_string(index), "getModuleProperties(" + std::to_string(index) + ")");
        ModuleProperties properties;
        FillPattern(&properties, sizeof properties);
        const int32_t answer = file.getModuleProperties(index, &properties);
        trace.Line("answered " + std::to_string(answer));
        auto text_field = [&](const char* name, size_t offset, const char* value) {
            trace.Line(std::string(name) + " " + (Untouched(&properties, offset, sizeof(void*)) ? "unwritten" : Text(value)));
        };
        auto word_field = [&](const char* name, size_t offset, int32_t value) {
            trace.Line(std::string(name) + " " +
                       (Untouched(&properties, offset, sizeof value) ? "unwritten" : Hex(static_cast<uint32_t>(value))));
        };
        text_field("name", offsetof(ModuleProperties, name), properties.name);
        text_field("id", offsetof(ModuleProperties, id), properties.id);
        if (!Untouched(&properties, offsetof(ModuleProperties, id), sizeof(void*)) && properties.id &&
            !Untouched(&properties, offsetof(ModuleProperties, name), sizeof(void*)))
            trace.Line(std::string("id is ") + (properties.id == properties.name ? "the name's own text" : "a text of its own"));
        text_field("about", offsetof(ModuleProperties, about), properties.about);
        word_field("flags", offsetof(ModuleProperties, flags), properties.flags);
        word_field("flags2", offsetof(ModuleProperties, flags2), properties.flags2);
        word_field("sdk_version", offsetof(ModuleProperties, sdk_version), properties.sdk_version);
    }
    // The objects the library does not offer.
    const int32_t asked[][2] = {{1, SE_OBJECT_AUDIO}, {1, SE_OBJECT_GUI}, {0, 0}, {0, 3}, {-1, SE_OBJECT_GUI}};
    for (const auto& pair : asked)
    {
        trace.Unit(-1, "makeModule(" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + ")",
                   "makeModule(" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + ")");
        // Whatever it answers is left alone: its kind of record is unknown.
        trace.Line(file.makeModule(pair[0], pair[1], &Thunk, kAudioHostData) ? "answered a record" : "answered null");
    }
}

// The host's view of a side while a unit runs: its requests to the object,
// and the object's requests to it.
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

std::string GuiRecord(const GuiHostRecord& record, Labels& code)
{
    std::string text;
    Append(&text, "record: magic %s, version %" PRId32 ", dispatcher %s, host_data %s, object %s, reserved",
           Hex(static_cast<uint32_t>(record.magic)).c_str(), record.version, code.Of(reinterpret_cast<const void*>(record.dispatcher), "code").c_str(),
           record.host_data == kGuiHostData ? "the host's" : Hex(static_cast<uint32_t>(record.host_data)).c_str(),
           record.object ? "set" : "null");
    for (int32_t word : record.reserved)
        Append(&text, " %s", Hex(static_cast<uint32_t>(word)).c_str());
    return text;
}

std::string AudioRecord(const AudioHostRecord& record, Labels& code)
{
    // Labelled in the record's order.
    const std::string dispatcher = code.Of(reinterpret_cast<const void*>(record.dispatcher), "code");
    const std::string process = code.Of(reinterpret_cast<const void*>(record.process_entry), "code");
    const std::string event = code.Of(reinterpret_cast<const void*>(record.event_entry), "code");
    std::string text;
    Append(&text,
           "record: magic %s, version %" PRId32 ", host_data %s, object %s, reserved0 %s, dispatcher %s, "
           "process_entry %s, event_entry %s, reserved",
           Hex(static_cast<uint32_t>(record.magic)).c_str(), record.version,
           record.host_data == kAudioHostData ? "the host's" : Hex(static_cast<uint32_t>(record.host_data)).c_str(),
           record.object ? "set" : "null", Hex(static_cast<uint32_t>(record.reserved0)).c_str(), dispatcher.c_str(),
           process.c_str(), event.c_str());
    for (int32_t word : record.reserved)
        Append(&text, " %s", Hex(static_cast<uint32_t>(word)).c_str());
    return text;
}

void GuiSession(Trace& trace, ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                ReportMode mode)
{
    const std::string side = std::string("GUI, report ") + ReportModeName(mode);
    GuiHost gui(file.makeModule);
    gui.report = mode;
    std::set<int32_t> pins = {PIN_POSITION, PIN_STRENGTH};
    Watch(trace, gui, true, [&gui, &pins](int32_t index) {
        pins.insert(index);
        return gui.Pin(index);
    });
    size_t breaches = 0, orphans = HostSide::OrphanRequests().size();
    int dropped = 0;
    Labels code;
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

    trace.Unit(-1, side + ", opening",
               "makeModule(0, SE_OBJECT_GUI), P (pin 4) = " + FloatBits(script.position) + ", S (pin 5) = " +
                   FloatBits(script.strength) + ", GUI_INITIALISE (0)");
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
    trace.Line(GuiRecord(*gui.Record(), code));
    gui.SetPin(PIN_POSITION, script.position);
    gui.SetPin(PIN_STRENGTH, script.strength);
    gui.Send(GUI_INITIALISE, 0);
    after();

    for (int index : selection)
    {
        const CompareStep& step = script.steps[static_cast<size_t>(index)];
        if (!IsGuiStep(step))
            continue;
        trace.Unit(index, side + ", step " + std::to_string(index), DescribeCompareStep(step));
        if (!gui.Alive())
        {
            trace.Line("the object is gone");
            continue;
        }
        auto change = [&](int32_t pin, float value) {
            pins.insert(pin);
            gui.ChangePin(pin, value);
        };
        switch (step.kind)
        {
        case CompareStepKind::Detent:
            // The pins after the first change as well.
            change(step.extra ? PIN_STRENGTH : PIN_POSITION, step.extra ? step.y : step.x);
            after();
            if (gui.Alive())
                change(step.extra ? PIN_POSITION : PIN_STRENGTH, step.extra ? step.x : step.y);
            break;
        case CompareStepKind::Handle:
        case CompareStepKind::Animation:
        case CompareStepKind::OtherPin: change(step.code, step.x); break;
        case CompareStepKind::Initialise: gui.Send(GUI_INITIALISE, step.index); break;
        default:
        {
            alignas(8) uint8_t buffer[64];
            FillPattern(buffer, sizeof buffer);
            g_known.lent = step.buffer ? buffer : nullptr;
            g_known.lent_size = step.buffer ? sizeof buffer : 0;
            gui.Send(step.code, step.index, step.value, step.buffer ? buffer : nullptr, step.x);
            g_known.lent = nullptr;
            if (step.buffer)
                DescribeBuffer(trace, buffer, sizeof buffer);
            break;
        }
        }
        if (gui.Alive())
            trace.Line(GuiRecord(*gui.Record(), code));
        after();
    }

    trace.Unit(-1, side + ", closing", "GUI_CLOSE (1)");
    if (gui.Alive())
        gui.Close();
    else
        trace.Line("the object is gone");
    Breaches(trace, gui, &breaches, &orphans);
    g_known.gui_record = g_known.gui_object = nullptr;
}

void PinTable(Trace& trace, ModuleFile& file)
{
    trace.Unit(-1, "pin table",
               "makeModule(0, SE_OBJECT_AUDIO), MODULE_GET_PIN_PROPERTIES (6) from index 0 to the first refusal, and "
               "index -1");
    AudioHost audio(file.makeModule);
    Watch(trace, audio, false, nullptr);
    void* record = file.makeModule(0, SE_OBJECT_AUDIO, &Thunk, kAudioHostData);
    if (!record)
    {
        trace.Line("makeModule answered null");
        return;
    }
    audio.AdoptRecord(record);
    g_known.audio_record = record;
    g_known.audio_object = audio.Record()->object;
    Labels code;
    trace.Line(AudioRecord(*audio.Record(), code));
    for (int32_t index = -1; index < kMaxDescriptions; ++index)
    {
        SEPinProperties pin = FreshPinRecord();
        audio.dispatch_observer = nullptr;
        const int32_t answer = audio.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &pin, 0.0f);
        trace.Line("pin " + std::to_string(index) + ": answered " + std::to_string(answer) + ", " + PinRecord(pin));
        if (answer == 0 && index >= 0)
            break;
    }
    audio.Close();
    g_known.audio_record = g_known.audio_object = nullptr;
}

void AudioSession(Trace& trace, ModuleFile& file, const CompareScript& script, const std::vector<int>& selection)
{
    AudioHost audio(file.makeModule);
    audio.pin_count = script.host_pins;
    Watch(trace, audio, false, nullptr);
    size_t breaches = 0, orphans = HostSide::OrphanRequests().size();
    Labels code, answers;
    std::string last_record;
    auto after = [&]() {
        if (audio.Alive())
        {
            const std::string now = AudioRecord(*audio.Record(), code);
            if (now != last_record)
                trace.Line(now);
            last_record = now;
        }
        Breaches(trace, audio, &breaches, &orphans);
    };

    trace.Unit(-1, "audio, opening",
               "makeModule(0, SE_OBJECT_AUDIO), MODULE_SET_SAMPLE_RATE (2) 44100, MODULE_SET_BLOCK_SIZE (3) 512, "
               "MODULE_OPEN (0) with " + std::to_string(script.host_pins) + " host pins");
    void* record = file.makeModule(0, SE_OBJECT_AUDIO, &Thunk, kAudioHostData);
    if (!record)
    {
        trace.Line("makeModule answered null");
        return;
    }
    audio.AdoptRecord(record);
    g_known.audio_record = record;
    g_known.audio_object = audio.Record()->object;
    after();
    audio.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
    audio.Send(MODULE_SET_BLOCK_SIZE, 0, 512);
    audio.Send(MODULE_OPEN);
    after();

    for (int index : selection)
    {
        const CompareStep& step = script.steps[static_cast<size_t>(index)];
        if (IsGuiStep(step))
            continue;
        trace.Unit(index, "audio, step " + std::to_string(index), DescribeCompareStep(step));
        if (!audio.Alive())
        {
            trace.Line("the object is gone");
            continue;
        }
        if (step.kind == CompareStepKind::Process)
        {
            trace.Line("host: process routine (" + code.Of(reinterpret_cast<const void*>(audio.Record()->process_entry), "code") + ")");
            audio.Process(step.index, step.value);
        }
        else if (step.kind == CompareStepKind::Event)
        {
            HostEvent event = {audio.clock + static_cast<uint32_t>(step.index), 0, 0, 0, 0, 0};
            switch (step.code)
            {
            case kEventPinStatus:
                event.event_type = EVENT_PIN_STATUS;
                event.param1 = step.value;
                event.param3 = step.extra;
                break;
            case kEventType2:
                event.event_type = EVENT_TYPE_2;
                event.param1 = step.value;
                event.param2 = step.extra;
                break;
            case kEventUnknown:
                event.event_type = step.extra;
                event.param1 = step.value;
                event.param3 = static_cast<int32_t>(VirtualWord(&AudioObjectShape::Open));
                break;
            case kEventDeferredOpen:
                event.event_type = EVENT_DEFERRED_CALL;
                event.param3 = static_cast<int32_t>(VirtualWord(&AudioObjectShape::Open));
                break;
            default:
                event.event_type = EVENT_DEFERRED_CALL;
                event.param3 = static_cast<int32_t>(VirtualWord(&AudioObjectShape::Close));
                break;
            }
            // The host's own record, inside a block of its own, so that a
            // write into it or around it shows.
            alignas(8) uint8_t block[64];
            FillPattern(block, sizeof block);
            const size_t at = 16;
            event.reserved = 0x5eed;
            memcpy(block + at, &event, sizeof event);
            uint8_t before[64];
            memcpy(before, block, sizeof block);
            audio.clock = event.time_stamp;
            audio.DeliverRecord(reinterpret_cast<HostEvent*>(block + at));
            std::string written;
            for (size_t i = 0; i < sizeof block; ++i)
                if (block[i] != before[i])
                    Append(&written, " %d=%02x", static_cast<int>(i) - static_cast<int>(at), block[i]);
            trace.Line(written.empty() ? "the event record untouched" : "the event record written:" + written);
        }
        else
        {
            alignas(8) uint8_t buffer[64];
            FillPattern(buffer, sizeof buffer);
            SEPinProperties pin = FreshPinRecord();
            void* ptr = step.code == MODULE_GET_PIN_PROPERTIES ? static_cast<void*>(&pin)
                        : step.buffer                          ? static_cast<void*>(buffer)
                                                               : nullptr;
            g_known.lent = step.buffer && step.code != MODULE_GET_PIN_PROPERTIES ? buffer : nullptr;
            g_known.lent_size = g_known.lent ? sizeof buffer : 0;
            const int32_t answer = audio.Send(step.code, step.index, step.value, ptr, step.x);
            g_known.lent = nullptr;
            if (step.code == MODULE_GET_PIN_PROPERTIES)
                trace.Line("the record: " + PinRecord(pin));
            else if (ptr)
                DescribeBuffer(trace, buffer, sizeof buffer);
            if (step.code == MODULE_PROCESS_INFO && answer != 0)
            {
                // The answer is an address only in a 32-bit process; there
                // the record it names is read as a host reads it.
                trace.Line("the answer names " +
                           answers.Of(reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer))),
                                      "record"));
                if (sizeof(void*) == 4)
                {
                    const ProcessInfo* info =
                        reinterpret_cast<const ProcessInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
                    std::string line;
                    Append(&line, "ProcessInfo: words %" PRId32 " %" PRId32 " %" PRId32 ", process_function %s",
                           info->word0, info->word1, info->word3, PointerMeaning(info->process_function).c_str());
                    if (info->process_function && audio.Alive())
                    {
                        ProcessEntry entry;
                        memcpy(&entry, info->process_function, sizeof entry);
                        line += entry == audio.Record()->process_entry ? " (the installed routine's code word)"
                                                                       : " (another code word than process_entry)";
                    }
                    trace.Line(line);
                }
            }
        }
        after();
    }

    trace.Unit(-1, "audio, closing", "MODULE_CLOSE (1)");
    if (audio.Alive())
        audio.Close();
    else
        trace.Line("the object is gone");
    Breaches(trace, audio, &breaches, &orphans);
    g_known.audio_record = g_known.audio_object = nullptr;
}
}  // namespace

std::string RecordCompareTrace(ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                               const std::vector<ReportMode>& modes)
{
    Trace trace;
    Description(trace, file);
    PinTable(trace, file);
    for (ReportMode mode : modes)
        GuiSession(trace, file, script, selection, mode);
    AudioSession(trace, file, script, selection);
    return trace.Text();
}

std::vector<TraceUnit> SplitCompareTrace(const std::string& trace)
{
    std::vector<TraceUnit> units;
    size_t at = 0;
    while (at < trace.size())
    {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line[0] == '@' && line[1] == ' ')
        {
            TraceUnit unit;
            const size_t space = line.find(' ', 2);
            unit.step = atoi(line.substr(2, space - 2).c_str());
            unit.name = space == std::string::npos ? std::string() : line.substr(space + 1);
            units.push_back(unit);
        }
        else if (!units.empty())
            units.back().lines.push_back(line);
    }
    return units;
}
