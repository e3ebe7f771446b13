// The audio side under compare's traffic: the pin table (PinTable) and the
// session (AudioSession), with the record as the trace shows it, the
// object made, and each step told by kind: the process routine, an event
// and what the object wrote around its record, a request with what it
// wrote into what it was lent, and what a process-info answer names.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "compare_trace_parts.h"

namespace compare_trace
{
namespace
{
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

// makeModule(0, SE_OBJECT_AUDIO) for `audio`, its record and object known
// to the trace from then on; false, said in the trace, when it answers null.
bool MakeAudio(Trace& trace, ModuleFile& file, AudioHost& audio)
{
    void* record = file.makeModule(0, SE_OBJECT_AUDIO, &Thunk, kAudioHostData);
    if (!record)
    {
        trace.Line("makeModule answered null");
        return false;
    }
    audio.AdoptRecord(record);
    g_known.audio_record = record;
    g_known.audio_object = audio.Record()->object;
    return true;
}

// The event an event step sends, stamped `clock` and the step's offset.
HostEvent StepEvent(const CompareStep& step, uint32_t clock)
{
    HostEvent event = {clock + static_cast<uint32_t>(step.index), 0, 0, 0, 0, 0};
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
        event.param3 = static_cast<int32_t>(AudioVirtualWord(AudioVirtual::Open));
        break;
    case kEventDeferredOpen:
        event.event_type = EVENT_DEFERRED_CALL;
        event.param3 = static_cast<int32_t>(AudioVirtualWord(AudioVirtual::Open));
        break;
    default:
        event.event_type = EVENT_DEFERRED_CALL;
        event.param3 = static_cast<int32_t>(AudioVirtualWord(AudioVirtual::Close));
        break;
    }
    return event;
}

// Delivers an event step's event, and what the object wrote in or around
// its record.
void DeliverStepEvent(Trace& trace, AudioHost& audio, const CompareStep& step)
{
    HostEvent event = StepEvent(step, audio.clock);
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

// What a MODULE_PROCESS_INFO answer names. The answer is an address only
// in a 32-bit process; there the record it names is read as a host reads
// it.
void ProcessInfoAnswer(Trace& trace, AudioHost& audio, int32_t answer, Labels& answers)
{
    trace.Line(
        "the answer names " +
        answers.Of(reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer))), "record"));
    if (sizeof(void*) == 4)
    {
        const ProcessInfo* info =
            reinterpret_cast<const ProcessInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
        std::string line;
        Append(&line, "ProcessInfo: words %" PRId32 " %" PRId32 " %" PRId32 ", process_function %s", info->word0,
               info->word1, info->word3, PointerMeaning(info->process_function).c_str());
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

// A request step, with the host's buffer or a pin record lent when it
// takes one, and what the object wrote there.
void SendStepRequest(Trace& trace, AudioHost& audio, const CompareStep& step, Labels& answers)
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
        ProcessInfoAnswer(trace, audio, answer, answers);
}
}  // namespace

void PinTable(Trace& trace, ModuleFile& file)
{
    trace.Unit(-1, TraceKind(), "pin table",
               "makeModule(0, SE_OBJECT_AUDIO), MODULE_GET_PIN_PROPERTIES (6) from index 0 to the first refusal, and "
               "index -1");
    AudioHost audio(file.makeModule);
    Watch(trace, audio, false, nullptr);
    if (!MakeAudio(trace, file, audio))
        return;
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

    trace.Unit(-1, AudioKind(TracePart::Opening), "audio, opening",
               "makeModule(0, SE_OBJECT_AUDIO), MODULE_SET_SAMPLE_RATE (2) 44100, MODULE_SET_BLOCK_SIZE (3) 512, "
               "MODULE_OPEN (0) with " +
                   std::to_string(script.host_pins) + " host pins");
    if (!MakeAudio(trace, file, audio))
        return;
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
        trace.Unit(index, AudioKind(TracePart::Step), "audio, step " + std::to_string(index),
                   DescribeCompareStep(step));
        if (!audio.Alive())
        {
            trace.Line("the object is gone");
            continue;
        }
        if (step.kind == CompareStepKind::Process)
        {
            trace.Line("host: process routine (" +
                       code.Of(reinterpret_cast<const void*>(audio.Record()->process_entry), "code") + ")");
            audio.Process(step.index, step.value);
        }
        else if (step.kind == CompareStepKind::Event)
            DeliverStepEvent(trace, audio, step);
        else
            SendStepRequest(trace, audio, step, answers);
        after();
    }

    trace.Unit(-1, AudioKind(TracePart::Closing), "audio, closing", "MODULE_CLOSE (1)");
    if (audio.Alive())
        audio.Close();
    else
        trace.Line("the object is gone");
    Breaches(trace, audio, &breaches, &orphans);
    g_known.audio_record = g_known.audio_object = nullptr;
}
}  // namespace compare_trace
