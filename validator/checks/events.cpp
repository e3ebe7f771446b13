// The events check: what the event entry does with the host's event
// record, by type code, and where a deferred call leads.
#include "checks.h"

#include <inttypes.h>
#include <string.h>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
// A routine of the validator's own that a deferred call can name, called
// as the module's compiler calls a member routine.
void* g_called_with = nullptr;
int g_calls = 0;
__attribute__((aligned(16))) void SE_THISCALL Deferred(void* object)
{
    g_called_with = object;
    ++g_calls;
}

std::vector<std::string> Traffic(const std::vector<HostRequestRecord>& log, size_t from)
{
    std::vector<std::string> texts;
    for (size_t i = from; i < log.size(); ++i)
        texts.push_back(DescribeHostRequest(false, log[i]));
    return texts;
}

// Delivers `event` from inside a pattern-filled block, as the host's own
// record, and checks that the module left the block as it was and asked
// for the sample clock once, first. The other requests it made are left
// in `asked` (the sample clock's excluded).
bool Deliver(CheckContext& c, AudioHost& host, HostEvent event, const std::string& what,
             std::vector<std::string>* asked)
{
    alignas(8) uint8_t block[64], pattern[64];
    FillBytes(block, sizeof block, event.event_type);
    const size_t at = 16;
    event.reserved = 0x5EED0000 ^ event.event_type;
    memcpy(block + at, &event, sizeof event);
    memcpy(pattern, block, sizeof block);
    const size_t from = host.log.size();
    host.clock = event.time_stamp;
    c.At("%s", what.c_str());
    host.DeliverRecord(reinterpret_cast<HostEvent*>(block + at));
    const int touched = Touched(block, pattern, 0, sizeof block);
    if (touched >= 0)
    {
        const bool inside = touched >= static_cast<int>(at) && touched < static_cast<int>(at + sizeof event);
        return c.Fail(Format("%s wrote into the host's event record (byte %d %s)", what.c_str(),
                             inside ? touched - static_cast<int>(at) : touched,
                             inside ? "of the record" : "around the record"));
    }
    if (!c.Expect(host.log.size() > from && host.log[from].code == HOST_GET_SAMPLE_CLOCK,
                  what + " did not ask for the sample clock first"))
        return false;
    std::vector<std::string> rest = Traffic(host.log, from + 1);
    for (size_t i = from + 1; i < host.log.size(); ++i)
        if (host.log[i].code == HOST_GET_SAMPLE_CLOCK)
            return c.Fail(what + " asked for the sample clock more than once", DescribeHostRequest(false, host.log[i]));
    *asked = rest;
    return true;
}

// Codes outside the table, and codes whose low byte or low half names one
// of the table's, do nothing past the sample clock. A deferred call's word
// is set to Open's, so that taking one for type 21 shows.
bool UnknownTypesDoNothing(CheckContext& c, Monitor& monitor, uint32_t open_word)
{
    std::vector<std::string> asked;
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return FailNullObject(c, SE_OBJECT_AUDIO);
    host.pin_count = c.Pins();
    c.At("MODULE_OPEN (0) with %" PRId32 " host pins", host.pin_count);
    host.Send(MODULE_OPEN);
    const int32_t types[] = {0x115, 0x10015, -0xEB, 3, 6, 99, -1, 0x102, 0x10002, 0x100, 0x10000};
    uint32_t clock = 500;
    for (int32_t type : types)
    {
        const std::string what = Format("an event of type %s (param1 2, param2 7, param3 %s)",
                                        Hex(static_cast<uint32_t>(type)).c_str(), Hex(open_word).c_str());
        if (!Deliver(c, host, HostEvent{clock += 64, type, 2, 7, static_cast<int32_t>(open_word), 0}, what, &asked))
            return false;
        if (!asked.empty())
            return c.Fail(what + " did more than ask for the sample clock: the type is compared on all 32 "
                                 "bits, and this one is not in the table",
                          asked.front());
        if (!monitor.Clean(&host))
            return false;
    }
    // Type 2 reaches a hook; what the hook does is the module's, but the
    // record stays the host's.
    if (!Deliver(c, host, HostEvent{clock += 64, EVENT_TYPE_2, 7, 0x0001FFFF, 0, 0}, "an event of type 2", &asked) ||
        !monitor.Clean(&host))
        return false;
    c.At("MODULE_CLOSE (1)");
    host.Close();
    return monitor.Clean(&host);
}

// A deferred call whose word names Open (virtual, odd) opens the object: the
// same traffic as request 0 to a twin.
bool DeferredOpenOpens(CheckContext& c, Monitor& monitor, uint32_t open_word)
{
    std::vector<std::string> asked;
    AudioHost twin(c.file.makeModule), host(c.file.makeModule);
    if (!CreateAudio(twin, monitor) || !CreateAudio(host, monitor))
        return FailNullObject(c, SE_OBJECT_AUDIO);
    c.At("MODULE_OPEN (0) to a twin, with no host pins");
    const size_t from = twin.log.size();
    twin.Send(MODULE_OPEN);
    const std::vector<std::string> opening = Traffic(twin.log, from);
    const std::string what =
        Format("a deferred call (event type 21) whose word %s names the virtual Open", Hex(open_word).c_str());
    if (!Deliver(c, host, HostEvent{640, EVENT_DEFERRED_CALL, 0, 0, static_cast<int32_t>(open_word), 0}, what, &asked))
        return false;
    if (asked != opening)
        return c.Fail(what + " did not do what opening does (its requests differ from those of request 0)",
                      asked.empty() ? std::string("no request after the sample clock") : asked.front());
    if (!c.Expect(host.Record()->process_entry == twin.Record()->process_entry,
                  what + " installed another process routine than opening does"))
        return false;
    c.At("MODULE_CLOSE (1)");
    twin.Close();
    host.Close();
    return monitor.Clean(&twin) && monitor.Clean(&host);
}

// A non-virtual word is the routine's address: it runs on the object.
void DeferredRoutineRuns(CheckContext& c, Monitor& monitor)
{
    std::vector<std::string> asked;
    const uintptr_t routine = reinterpret_cast<uintptr_t>(&Deferred);
    if (routine > UINT32_MAX || (routine & 1) != 0)
        return c.Note("a deferred call of a non-virtual routine not made: the validator's routine lies beyond the "
                      "32-bit word on a 64-bit build");
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return void(FailNullObject(c, SE_OBJECT_AUDIO));
    const std::string what = Format("a deferred call (event type 21) whose word %s names a non-virtual routine",
                                    Hex(static_cast<uint32_t>(routine)).c_str());
    g_calls = 0;
    g_called_with = nullptr;
    if (!Deliver(c, host, HostEvent{704, EVENT_DEFERRED_CALL, 0, 0, static_cast<int32_t>(routine), 0}, what, &asked))
        return;
    if (!c.Expect(g_calls == 1, Format("%s ran it %d times, not once", what.c_str(), g_calls)) ||
        !c.Expect(g_called_with == host.Record()->object, what + " ran it on another object than the record's"))
        return;
    c.At("MODULE_CLOSE (1)");
    host.Close();
    monitor.Clean(&host);
}
}  // namespace

void CheckEvents(CheckContext& c)
{
    if (!HasSide(c.file, SE_OBJECT_AUDIO))
        return c.Skip("the module has no audio side");
    Monitor monitor(c, c.options.pins);
    const uint32_t open_word = AudioVirtualWord(AudioVirtual::Open);
    if (UnknownTypesDoNothing(c, monitor, open_word) && DeferredOpenOpens(c, monitor, open_word))
        DeferredRoutineRuns(c, monitor);
}
}  // namespace validator
