// The parts of compare's trace that both sides' sessions share: what the
// module's pointers are told apart by (Known, PointerMeaning, Labels) and
// the host's callback that notes it (Thunk); the trace being written
// (Trace, with the unit kinds GuiKind and AudioKind); the host's buffers
// and records as the trace shows them (DescribeBuffer, FillPattern,
// Untouched, PinRecord, FreshPinRecord, Text); the watch on a side's
// requests (Watch, Breaches); a GUI object under the traffic
// (GuiUnderTrace); and the sessions of the other files (EdgeSession,
// PinTable, AudioSession).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "compare_difference.h"
#include "compare_script.h"
#include "file_system.h"
#include "host.h"
#include "module_file.h"
#include "module_run.h"
#include "names.h"
#include "text_hex.h"

namespace compare_trace
{
// Descriptions asked for at most; a walk stops there.
const int32_t kMaxDescriptions = 256;
// The byte pattern of the host's buffers and records, XOR their offset.
const uint8_t kPattern = 0xa5;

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
extern Known g_known;
extern std::string g_last_pointer;  // the meaning of the last request's ptr

std::string PointerMeaning(const void* pointer);
// Every object is made with this callback: it notes what the request's
// pointer means, then hands the request to the host as it stands.
int32_t SE_CALL Thunk(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);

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

std::string Text(const char* text);

// The kinds of the units of a GUI object's session, and of an audio one's.
inline TraceKind GuiKind(ReportMode mode, TracePart part)
{
    return {TraceSide::Gui, mode, part};
}
inline TraceKind AudioKind(TracePart part)
{
    return {TraceSide::Audio, ReportMode::Never, part};
}

// The trace: units of lines, each unit opened by its header line
// (TraceUnitHeader), written to its file as they come; nothing of it is
// held.
class Trace
{
public:
    explicit Trace(FILE* out) : m_out(out) {}
    void Unit(int step, const TraceKind& kind, const std::string& name, const std::string& sent)
    {
        if (name == sent)
            Step("%s", name.c_str());
        else
            Step("%s: %s", name.c_str(), sent.c_str());
        Line(TraceUnitHeader(step, kind, name));
        Line("sent " + sent);
    }
    void Line(const std::string& line)
    {
        Write(line);
        Write("\n");
    }
    // The module's request to the host, as it arrived.
    void Request(const HostRequestRecord& r, bool gui, const std::string& pointer, const std::string& answer)
    {
        const char* name = gui ? GuiHostRequestName(r.code) : AudioHostRequestName(r.code);
        Line(std::string(static_cast<size_t>(2 * r.depth), ' ') + "module: " + name + " (" + std::to_string(r.code) +
             "), index " + std::to_string(r.index) + ", value " + std::to_string(r.value) + ", ptr " + pointer +
             ", opt " + FloatBits(r.opt) + answer);
    }
    // The system's reason for the first write that failed; empty while
    // none has.
    const std::string& Error() const { return m_error; }

private:
    void Write(const std::string& text)
    {
        if (m_error.empty() && fwrite(text.data(), 1, text.size(), m_out) != text.size())
            m_error = LastSystemError();
    }

    FILE* m_out;
    std::string m_error;
};
// The host's buffer after a request that was lent it.
void DescribeBuffer(Trace& trace, const uint8_t* buffer, size_t size);
void FillPattern(void* block, size_t size);
bool Untouched(const void* block, size_t offset, size_t size);
// A description record's named fields start zero, its reserved words
// hold a pattern, so that what the module writes and what it leaves show.
std::string PinRecord(const SEPinProperties& pin);
SEPinProperties FreshPinRecord();

// The host's view of a side while a unit runs: its requests to the object,
// and the object's requests to it. `pin` is told of each pin a GUI object
// reads or writes and answers the host's value.
void Watch(Trace& trace, HostSide& host, bool gui, const std::function<float(int32_t)>& pin);
// Breaches of the host's rules and requests with no record, since last told.
void Breaches(Trace& trace, HostSide& host, size_t* seen_breaches, size_t* seen_orphans);

// A GUI object under the traffic, as both GUI sessions drive it: its host
// in a report mode, watched into the trace; the pins shown after each step
// (those given, and each the object reads or writes); and the breaches and
// withheld reports told so far.
class GuiUnderTrace
{
public:
    GuiUnderTrace(Trace& trace, ModuleFile& file, ReportMode mode, bool any_nan, std::set<int32_t> pins);
    GuiUnderTrace(const GuiUnderTrace&) = delete;
    GuiUnderTrace& operator=(const GuiUnderTrace&) = delete;

    GuiHost& Host() { return m_gui; }
    // Makes the object and adopts its record; false, with that traced,
    // when makeModule answers null.
    bool Make();
    // Changes a pin as the host does, and shows it from then on.
    void Change(int32_t pin, float value);
    // The pins, then what the host withheld and the breaches since last.
    void After();
    // The closing unit, named `name`.
    void Close(const std::string& name);

private:
    Trace& m_trace;
    ModuleFile& m_file;
    ReportMode m_mode;
    GuiHost m_gui;
    std::set<int32_t> m_pins;
    size_t m_breaches = 0, m_orphans = 0;
    int m_dropped = 0;
};

// The fixed edges of the GUI traffic, on a GUI object of their own, before
// the seeded steps of a report mode (EdgeSpecialValues and the rest, in
// compare_script.h).
void EdgeSession(Trace& trace, ModuleFile& file, ReportMode mode, bool any_nan);

// The audio side's units: the pin table, and the session with its steps.
void PinTable(Trace& trace, ModuleFile& file);
void AudioSession(Trace& trace, ModuleFile& file, const CompareScript& script, const std::vector<int>& selection);
}  // namespace compare_trace
