// The whole trace (RecordCompareTrace): the library's description and the
// objects it does not offer, then per report mode the edges and the GUI
// session with its seeded steps, then the audio side.
#include "compare_trace.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include "compare_trace_parts.h"
#include "pin_table.h"

namespace compare_trace
{
namespace
{
void Description(Trace& trace, ModuleFile& file)
{
    for (int32_t index : {0, 1, -1})
    {
        trace.Unit(-1, TraceKind(), "description " + std::to_string(index),
                   "getModuleProperties(" + std::to_string(index) + ")");
        ModuleProperties properties;
        FillPattern(&properties, sizeof properties);
        const int32_t answer = file.getModuleProperties(index, &properties);
        trace.Line("answered " + std::to_string(answer));
        auto text_field = [&](const char* name, size_t offset, const char* value) {
            trace.Line(std::string(name) + " " +
                       (Untouched(&properties, offset, sizeof(void*)) ? "unwritten" : Text(value)));
        };
        auto word_field = [&](const char* name, size_t offset, int32_t value) {
            trace.Line(
                std::string(name) + " " +
                (Untouched(&properties, offset, sizeof value) ? "unwritten" : Hex(static_cast<uint32_t>(value))));
        };
        text_field("name", offsetof(ModuleProperties, name), properties.name);
        text_field("id", offsetof(ModuleProperties, id), properties.id);
        if (!Untouched(&properties, offsetof(ModuleProperties, id), sizeof(void*)) && properties.id &&
            !Untouched(&properties, offsetof(ModuleProperties, name), sizeof(void*)))
            trace.Line(std::string("id is ") +
                       (properties.id == properties.name ? "the name's own text" : "a text of its own"));
        text_field("about", offsetof(ModuleProperties, about), properties.about);
        word_field("flags", offsetof(ModuleProperties, flags), properties.flags);
        word_field("flags2", offsetof(ModuleProperties, flags2), properties.flags2);
        word_field("sdk_version", offsetof(ModuleProperties, sdk_version), properties.sdk_version);
    }
    // The objects the library does not offer.
    const int32_t asked[][2] = {{1, SE_OBJECT_AUDIO}, {1, SE_OBJECT_GUI}, {0, 0}, {0, 3}, {-1, SE_OBJECT_GUI}};
    for (const auto& pair : asked)
    {
        trace.Unit(-1, TraceKind(), "makeModule(" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + ")",
                   "makeModule(" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + ")");
        // Whatever it answers is left alone: its kind of record is unknown.
        trace.Line(file.makeModule(pair[0], pair[1], &Thunk, kAudioHostData) ? "answered a record" : "answered null");
    }
}
std::string GuiRecord(const GuiHostRecord& record, Labels& code)
{
    std::string text;
    Append(&text, "record: magic %s, version %" PRId32 ", dispatcher %s, host_data %s, object %s, reserved",
           Hex(static_cast<uint32_t>(record.magic)).c_str(), record.version,
           code.Of(reinterpret_cast<const void*>(record.dispatcher), "code").c_str(),
           record.host_data == kGuiHostData ? "the host's" : Hex(static_cast<uint32_t>(record.host_data)).c_str(),
           record.object ? "set" : "null");
    for (int32_t word : record.reserved)
        Append(&text, " %s", Hex(static_cast<uint32_t>(word)).c_str());
    return text;
}
// One seeded step on the GUI object, up to the pins after it.
void GuiStep(Trace& trace, GuiUnderTrace& object, const CompareStep& step)
{
    GuiHost& gui = object.Host();
    switch (step.kind)
    {
    case CompareStepKind::Detent:
        // The pins after the first change as well.
        object.Change(step.extra ? PIN_STRENGTH : PIN_POSITION, step.extra ? step.y : step.x);
        object.After();
        if (gui.Alive())
            object.Change(step.extra ? PIN_POSITION : PIN_STRENGTH, step.extra ? step.x : step.y);
        break;
    case CompareStepKind::Handle:
    case CompareStepKind::Animation:
    case CompareStepKind::OtherPin: object.Change(step.code, step.x); break;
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
}

void GuiSession(Trace& trace, ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                ReportMode mode, bool any_nan)
{
    const std::string side = std::string("GUI, report ") + ReportModeName(mode);
    GuiUnderTrace object(trace, file, mode, any_nan, {PIN_POSITION, PIN_STRENGTH});
    GuiHost& gui = object.Host();
    Labels code;

    trace.Unit(-1, GuiKind(mode, TracePart::Opening), side + ", opening",
               "makeModule(0, SE_OBJECT_GUI), P (pin 4) = " + FloatBits(script.position) +
                   ", S (pin 5) = " + FloatBits(script.strength) + ", GUI_INITIALISE (0)");
    if (!object.Make())
        return;
    trace.Line(GuiRecord(*gui.Record(), code));
    gui.SetPin(PIN_POSITION, script.position);
    gui.SetPin(PIN_STRENGTH, script.strength);
    gui.Send(GUI_INITIALISE, 0);
    object.After();

    for (int index : selection)
    {
        const CompareStep& step = script.steps[static_cast<size_t>(index)];
        if (!IsGuiStep(step))
            continue;
        trace.Unit(index, GuiKind(mode, TracePart::Step), side + ", step " + std::to_string(index),
                   DescribeCompareStep(step));
        if (!gui.Alive())
        {
            trace.Line("the object is gone");
            continue;
        }
        GuiStep(trace, object, step);
        if (gui.Alive())
            trace.Line(GuiRecord(*gui.Record(), code));
        object.After();
    }
    object.Close(side + ", closing");
}
}  // namespace
}  // namespace compare_trace

bool RecordCompareTrace(ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                        const std::vector<ReportMode>& modes, bool any_nan, FILE* out, std::string* error)
{
    using namespace compare_trace;
    Trace trace(out);
    Description(trace, file);
    PinTable(trace, file);
    for (ReportMode mode : modes)
    {
        EdgeSession(trace, file, mode, any_nan);
        GuiSession(trace, file, script, selection, mode, any_nan);
    }
    AudioSession(trace, file, script, selection);
    *error = trace.Error();
    return error->empty();
}
