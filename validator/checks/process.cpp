// The process-routine check: what the process entry and request 13 show a
// host of the installed routine.
#include "checks.h"

#include <inttypes.h>
#include <string.h>

#include <functional>

#include "fixtures.h"
#include "module_image.h"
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

// The process_entry each HOST_PROCESS_CHANGED found, read inside the
// callback: the routine must be installed by the time the host is told.
struct Announcements
{
    std::vector<ProcessEntry> seen;
};

void WatchAnnouncements(AudioHost& host, Announcements& told)
{
    std::function<void(const HostRequestRecord&)> inner = host.observer;
    AudioHost* watched = &host;
    host.observer = [inner, watched, &told](const HostRequestRecord& r) {
        if (r.code == HOST_PROCESS_CHANGED)
            told.seen.push_back(watched->Record()->process_entry);
        if (inner)
            inner(r);
    };
}

// One opening: the routine's change, if any, told by exactly one
// HOST_PROCESS_CHANGED once process_entry holds it, and none when it stays.
bool Opening(CheckContext& c, AudioHost& host, Announcements& told, const char* which)
{
    const ProcessEntry before = host.Record()->process_entry;
    const size_t from = host.log.size();
    told.seen.clear();
    c.At("MODULE_OPEN (0), %s, with %" PRId32 " host pins", which, host.pin_count);
    host.Send(MODULE_OPEN);
    const ProcessEntry after = host.Record()->process_entry;
    const bool changed = after != before;
    const int count = CountCode(host.log, from, HOST_PROCESS_CHANGED);
    if (!changed)
        return c.Expect(count == 0, Format("the %s opening left the process routine as it was and sent "
                                           "HOST_PROCESS_CHANGED all the same",
                                           which));
    if (!c.Expect(count == 1, Format("the %s opening changed process_entry and sent HOST_PROCESS_CHANGED %d "
                                     "times, not once",
                                     which, count)))
        return false;
    return c.Expect(told.seen.size() == 1 && told.seen[0] == after,
                    Format("the %s opening sent HOST_PROCESS_CHANGED while process_entry still held %s routine", which,
                           told.seen.size() == 1 && told.seen[0] == before ? "the old" : "another"));
}

// Request 13's answer: the low 32 bits of the address of the library's
// ProcessInfo record, which lies in the module's image. Every answer
// rewrites all four words: the host scribbles over them between requests.
bool ReadProcessInfo(CheckContext& c, AudioHost& host, const ModuleImage& image, uintptr_t* address, uintptr_t* offset,
                     const char* when)
{
    ProcessInfo pattern;
    uint32_t fill[sizeof pattern / 4];
    Fill(fill, 13);
    memcpy(&pattern, fill, sizeof pattern);
    if (*address)
        memcpy(reinterpret_cast<void*>(*address), &pattern, sizeof pattern);
    c.At("MODULE_PROCESS_INFO (13) %s", when);
    const int32_t answer = host.Send(MODULE_PROCESS_INFO);
    if (!c.Expect(answer != 0, Format("request 13 %s answered 0, not the address of its record", when)))
        return false;
    const uintptr_t found = AddressInImage(image, static_cast<uint32_t>(answer));
    if (!c.Expect(found != 0 && image.Contains(found, sizeof(ProcessInfo)),
                  Format("request 13 %s answered %s, which names no record inside the module's image", when,
                         Hex(static_cast<uint32_t>(answer)).c_str())))
        return false;
    if (*address != 0 && !c.Expect(found == *address, Format("request 13 %s answered a record at another address "
                                                             "(%s, before %s): there is one for the library",
                                                             when, Hex(static_cast<uint32_t>(answer)).c_str(),
                                                             Hex(static_cast<uint32_t>(*address)).c_str())))
        return false;
    const bool scribbled = *address != 0;
    *address = found;
    ProcessInfo info;
    memcpy(&info, reinterpret_cast<const void*>(found), sizeof info);
    if (scribbled)
    {
        const uint8_t* now = reinterpret_cast<const uint8_t*>(&info);
        const uint8_t* old = reinterpret_cast<const uint8_t*>(&pattern);
        const struct
        {
            size_t offset, size;
            const char* name;
        } words[] = {{offsetof(ProcessInfo, word0), 4, "the first word"},
                     {offsetof(ProcessInfo, word1), 4, "the second word"},
                     {offsetof(ProcessInfo, process_function), sizeof(void*), "the routine's word"},
                     {offsetof(ProcessInfo, word3), 4, "the fourth word"}};
        for (const auto& word : words)
            if (!c.Expect(memcmp(now + word.offset, old + word.offset, word.size) != 0,
                          Format("request 13 %s left %s of the ProcessInfo record as the host had scribbled it", when,
                                 word.name)))
                return false;
    }
    if (!c.Expect(
            info.word0 == PROCESS_INFO_WORD0 && info.word1 == PROCESS_INFO_WORD1 && info.word3 == PROCESS_INFO_WORD3,
            Format("the ProcessInfo record %s reads %" PRId32 ", %" PRId32 ", -, %" PRId32 ", not %d, %d, -, %d", when,
                   info.word0, info.word1, info.word3, PROCESS_INFO_WORD0, PROCESS_INFO_WORD1, PROCESS_INFO_WORD3)))
        return false;
    // The routine's word names a member of the answering object: the same
    // offset from every object's address, inside it.
    const uintptr_t object = reinterpret_cast<uintptr_t>(host.Record()->object);
    const uintptr_t member = reinterpret_cast<uintptr_t>(info.process_function);
    if (!c.Expect(member >= object && member - object < 65536,
                  Format("the ProcessInfo record's routine word %s (%s) is not inside the answering object (at %s)",
                         when, Hex(static_cast<uint32_t>(member)).c_str(), Hex(static_cast<uint32_t>(object)).c_str())))
        return false;
    if (*offset != UINTPTR_MAX &&
        !c.Expect(member - object == *offset,
                  Format("the ProcessInfo record's routine word %s lies %u bytes into the "
                         "object, not %u as for the objects before",
                         when, static_cast<unsigned>(member - object), static_cast<unsigned>(*offset))))
        return false;
    *offset = member - object;
    // A member routine reference: the code word, then the adjustment.
    uintptr_t routine[2];
    memcpy(routine, reinterpret_cast<const void*>(member), sizeof routine);
    const uintptr_t code_word = reinterpret_cast<uintptr_t>(host.Record()->process_entry);
    if (!c.Expect(routine[kCodeWord] == code_word,
                  Format("the routine that ProcessInfo names %s (code word %s) is not the one in process_entry (%s)",
                         when, Hex(static_cast<uint32_t>(routine[kCodeWord])).c_str(),
                         Hex(static_cast<uint32_t>(code_word)).c_str())))
        return false;
    return c.Expect(routine[kAdjustmentWord] == 0,
                    Format("the routine that ProcessInfo names %s has adjustment %s, not 0", when,
                           Hex(static_cast<uint32_t>(routine[kAdjustmentWord])).c_str()));
}
}  // namespace

void CheckProcessRoutine(CheckContext& c)
{
    if (!HasSide(c.file, SE_OBJECT_AUDIO))
        return c.Skip("the module has no audio side");
    ModuleImage image;
    if (!FindModuleImage(reinterpret_cast<const void*>(c.file.makeModule), &image))
        return void(c.Fail("the module's image is not among the loaded ones"));
    Monitor monitor(c, c.options.pins);
    uintptr_t address = 0;
    uintptr_t offset = UINTPTR_MAX;
    Announcements told;
    AudioHost first(c.file.makeModule), second(c.file.makeModule);
    for (AudioHost* host : {&first, &second})
    {
        const char* which = host == &first ? "first object" : "second object";
        if (!CreateAudio(*host, monitor))
            return void(FailNullObject(c, SE_OBJECT_AUDIO));
        WatchAnnouncements(*host, told);
        host->pin_count = c.Pins();
        // Before any opening the installed routine is the default one,
        // which asks nothing of the host.
        const size_t from = host->log.size();
        c.At("the process entry of the %s before any opening", which);
        host->Process(0, 64);
        if (host->log.size() != from)
            return void(c.Fail("the process routine called the host before any opening",
                               DescribeHostRequest(false, host->log[from])));
        if (!ReadProcessInfo(c, *host, image, &address, &offset, Format("of the %s before opening", which).c_str()))
            return;
        if (!Opening(c, *host, told, host == &first ? "first" : "first of the second object"))
            return;
        if (!ReadProcessInfo(c, *host, image, &address, &offset, Format("of the %s after opening", which).c_str()))
            return;
        if (!monitor.Clean(host))
            return;
    }
    // The one record names whichever object answered last.
    if (!ReadProcessInfo(c, first, image, &address, &offset, "of the first object again"))
        return;
    // A host opens an object once; if it opens it again, a routine that
    // stays is not announced again.
    if (!Opening(c, first, told, "second") || !monitor.Clean(&first))
        return;
    for (AudioHost* host : {&first, &second})
    {
        c.At("MODULE_CLOSE (1)");
        host->Close();
        if (!monitor.Clean(host))
            return;
    }
}
}  // namespace validator
