// The process-routine check: what the process entry and request 13 show a
// host of the installed routine.
#include "checks.h"

#include <inttypes.h>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
int CountCode(const std::vector<HostRequestRecord>& log, size_t from, int32_t code)
{
    int count = 0;
    for (size_t i = from; i < log.size(); ++i)
        count += log[i].code == code;
    return count;
}

// One opening: the routine's change, if any, told by exactly one
// HOST_PROCESS_CHANGED, and none when it stays.
bool Opening(CheckContext& c, AudioHost& host, const char* which)
{
    const ProcessEntry before = host.Record()->process_entry;
    const size_t from = host.log.size();
    c.At("MODULE_OPEN (0), %s, with %" PRId32 " host pins", which, host.pin_count);
    host.Send(MODULE_OPEN);
    const bool changed = host.Record()->process_entry != before;
    const int told = CountCode(host.log, from, HOST_PROCESS_CHANGED);
    if (changed)
        return c.Expect(told == 1, Format("the %s opening changed process_entry and sent HOST_PROCESS_CHANGED %d "
                                          "times, not once",
                                          which, told));
    return c.Expect(told == 0, Format("the %s opening left the process routine as it was and sent "
                                      "HOST_PROCESS_CHANGED all the same",
                                      which));
}

// The answer to request 13 on the 32-bit build, where it is an address.
bool ReadProcessInfo(CheckContext& c, AudioHost& host, int32_t* address, uintptr_t* offset, const char* when)
{
    c.At("MODULE_PROCESS_INFO (13) %s", when);
    const int32_t answer = host.Send(MODULE_PROCESS_INFO);
    if (!c.Expect(answer != 0, Format("request 13 %s answered 0, not the address of its record", when)))
        return false;
    if (*address != 0 && !c.Expect(answer == *address, Format("request 13 %s answered a record at another address "
                                                              "(%s, before %s): there is one for the library",
                                                              when, Hex(static_cast<uint32_t>(answer)).c_str(),
                                                              Hex(static_cast<uint32_t>(*address)).c_str())))
        return false;
    *address = answer;
    const uint32_t* info = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
    if (!c.Expect(info[0] == PROCESS_INFO_WORD0 && info[1] == PROCESS_INFO_WORD1 && info[3] == PROCESS_INFO_WORD3,
                  Format("the ProcessInfo record %s reads %" PRIu32 ", %" PRIu32 ", -, %" PRIu32 ", not %d, %d, -, %d",
                         when, info[0], info[1], info[3], PROCESS_INFO_WORD0, PROCESS_INFO_WORD1,
                         PROCESS_INFO_WORD3)))
        return false;
    // The third word names a member of the answering object: the same
    // offset from every object's address, inside it.
    const uintptr_t object = reinterpret_cast<uintptr_t>(host.Record()->object);
    const uintptr_t member = info[2];
    if (!c.Expect(member >= object && member - object < 65536,
                  Format("the ProcessInfo record's third word %s (%s) is not inside the answering object (at %s)", when,
                         Hex(info[2]).c_str(), Hex(static_cast<uint32_t>(object)).c_str())))
        return false;
    if (*offset != UINTPTR_MAX && !c.Expect(member - object == *offset,
                                            Format("the ProcessInfo record's third word %s lies %u bytes into the "
                                                   "object, not %u as for the objects before",
                                                   when, static_cast<unsigned>(member - object),
                                                   static_cast<unsigned>(*offset))))
        return false;
    *offset = member - object;
    // A member routine reference: its code word, then its adjustment.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(member);
    const uint32_t code_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.Record()->process_entry));
    if (!c.Expect(words[kCodeWord] == code_word,
                  Format("the routine that ProcessInfo names %s (code word %s) is not the one in process_entry (%s)",
                         when, Hex(words[kCodeWord]).c_str(), Hex(code_word).c_str())))
        return false;
    return c.Expect(words[kAdjustmentWord] == 0,
                    Format("the routine that ProcessInfo names %s has adjustment %s, not 0", when,
                           Hex(words[kAdjustmentWord]).c_str()));
}
}  // namespace

void CheckProcessRoutine(CheckContext& c)
{
    if (!HasSide(c.file, SE_OBJECT_AUDIO))
        return c.Skip("the module has no audio side");
    Monitor monitor(c, c.options.pins);
    const bool readable = sizeof(void*) == 4;
    int32_t address = 0;
    uintptr_t offset = UINTPTR_MAX;
    AudioHost first(c.file.makeModule), second(c.file.makeModule);
    for (AudioHost* host : {&first, &second})
    {
        const char* which = host == &first ? "first object" : "second object";
        if (!CreateAudio(*host, monitor))
            return void(c.Fail("makeModule(0, 1) answered null on a later call"));
        host->pin_count = c.Pins();
        // Before any opening the installed routine is the default one,
        // which asks nothing of the host.
        const size_t from = host->log.size();
        c.At("the process entry of the %s before any opening", which);
        host->Process(0, 64);
        if (host->log.size() != from)
            return void(c.Fail("the process routine called the host before any opening",
                               DescribeHostRequest(false, host->log[from])));
        if (readable && !ReadProcessInfo(c, *host, &address, &offset, Format("of the %s before opening", which).c_str()))
            return;
        if (!Opening(c, *host, host == &first ? "first" : "first of the second object"))
            return;
        if (readable && !ReadProcessInfo(c, *host, &address, &offset, Format("of the %s after opening", which).c_str()))
            return;
        if (!monitor.Clean(host))
            return;
    }
    // The one record names whichever object answered last.
    if (readable && !ReadProcessInfo(c, first, &address, &offset, "of the first object again"))
        return;
    // A host opens an object once; if it opens it again, a routine that
    // stays is not announced again.
    if (!Opening(c, first, "second") || !monitor.Clean(&first))
        return;
    for (AudioHost* host : {&first, &second})
    {
        c.At("MODULE_CLOSE (1)");
        host->Close();
        if (!monitor.Clean(host))
            return;
    }
    if (!readable)
        c.Note("ProcessInfo not read: its address does not fit the 32-bit answer on a 64-bit build; the process "
               "entry and the openings were checked");
}
}  // namespace validator
