// The creation check: makeModule refuses what the library does not offer and
// makes well-formed records, many at once.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fixtures.h"

namespace validator
{
namespace
{
// makeModule answers null, without calling the host, for every index and
// type the library does not offer.
bool RefusesWhatIsNotOffered(CheckContext& c, const std::vector<std::string>& orphans)
{
    const struct
    {
        int32_t index, type;
    } refused[] = {{1, 1},
                   {1, 2},
                   {-1, 1},
                   {-1, 2},
                   {7, 2},
                   {0x101, 1},
                   {0x100, 2},
                   {0, 0},
                   {0, 3},
                   {0, -1},
                   {0, 100},
                   {INT_MIN, 2},
                   // Codes are compared on all 32 bits: a low byte or low
                   // half that names a side names nothing.
                   {0, 0x101},
                   {0, 0x102},
                   {0, 0x10001},
                   {0, 0x10002},
                   {0, -0xFF},
                   {0, INT_MIN + 1}};
    for (const auto& r : refused)
    {
        c.At("makeModule(%" PRId32 ", %s)", r.index, Hex(static_cast<uint32_t>(r.type)).c_str());
        void* made = c.file.makeModule(r.index, r.type, HostSide::CallbackEntry(), 0x600D);
        if (!c.Expect(made == nullptr, Format("makeModule(%" PRId32 ", %s) made an object", r.index,
                                              Hex(static_cast<uint32_t>(r.type)).c_str())))
            return false;
        if (!orphans.empty())
            return c.Fail("makeModule called the host while refusing", orphans.front());
    }
    return true;
}

// The audio record as made with `host_data`: its magic, version, host data,
// object and entries, and zero reserved words.
bool AudioRecordWellFormed(CheckContext& c, const AudioHostRecord* r, int32_t host_data)
{
    return c.Expect(r->magic == AUDIO_RECORD_MAGIC,
                    Format("the audio record's magic is %s, not %s", Hex(static_cast<uint32_t>(r->magic)).c_str(),
                           Hex(AUDIO_RECORD_MAGIC).c_str())) &&
           c.Expect(r->version == 1, Format("the audio record's version is %" PRId32, r->version)) &&
           c.Expect(r->host_data == host_data, "the audio record does not carry the host's host_data") &&
           c.Expect(r->object != nullptr, "the audio record names no object") &&
           c.Expect(r->dispatcher && r->process_entry && r->event_entry, "the audio record lacks an entry") &&
           c.Expect(r->reserved0 == 0 && r->reserved[0] == 0 && r->reserved[1] == 0 && r->reserved[2] == 0 &&
                        r->reserved[3] == 0,
                    "a reserved word of the audio record is not zero");
}

// The GUI record likewise.
bool GuiRecordWellFormed(CheckContext& c, const GuiHostRecord* r, int32_t host_data)
{
    return c.Expect(r->magic == GUI_RECORD_MAGIC,
                    Format("the GUI record's magic is %s, not %s", Hex(static_cast<uint32_t>(r->magic)).c_str(),
                           Hex(GUI_RECORD_MAGIC).c_str())) &&
           c.Expect(r->version == 1, Format("the GUI record's version is %" PRId32, r->version)) &&
           c.Expect(r->host_data == host_data, "the GUI record does not carry the host's host_data") &&
           c.Expect(r->object != nullptr, "the GUI record names no object") &&
           c.Expect(r->dispatcher != nullptr, "the GUI record lacks its dispatcher") &&
           c.Expect(std::all_of(r->reserved, r->reserved + 5, [](int32_t w) { return w == 0; }),
                    "a reserved word of the GUI record is not zero");
}

// Each side the library offers, made, looked at and closed: the number of
// sides it made, or -1 once a failure is reported.
int MakesEachSide(CheckContext& c, const std::vector<std::string>& orphans)
{
    int sides = 0;
    const int32_t host_data = 0x5A17C0DE;
    for (int32_t type : {SE_OBJECT_AUDIO, SE_OBJECT_GUI})
    {
        const char* side = type == SE_OBJECT_AUDIO ? "audio" : "GUI";
        c.At("makeModule(0, %" PRId32 ")", type);
        void* made = c.file.makeModule(0, type, HostSide::CallbackEntry(), host_data);
        if (!orphans.empty())
        {
            c.Fail(Format("the %s object called the host while it was being constructed", side), orphans.front());
            return -1;
        }
        if (!made)
            continue;
        ++sides;
        QuietHost host;
        host.AdoptRecord(made);
        const bool audio = type == SE_OBJECT_AUDIO;
        const DispatcherEntry dispatcher =
            audio ? static_cast<AudioHostRecord*>(made)->dispatcher : static_cast<GuiHostRecord*>(made)->dispatcher;
        if (audio ? !AudioRecordWellFormed(c, static_cast<AudioHostRecord*>(made), host_data)
                  : !GuiRecordWellFormed(c, static_cast<GuiHostRecord*>(made), host_data))
            return -1;
        c.At("closing the %s object", side);
        const int32_t closed = dispatcher(made, kCloseRequest, 0, 0, nullptr, 0.0f);
        if (!c.Expect(closed == kClosed,
                      Format("the %s close request answered %" PRId32 ", not %d", side, closed, kClosed)))
            return -1;
    }
    return sides;
}

// Many objects at once: each its own record, none overlapping another,
// each intact while the others live.
void ManyAtOnce(CheckContext& c, const std::vector<std::string>& orphans)
{
    c.At("creating 200 live objects");
    struct Live
    {
        std::unique_ptr<QuietHost> host;
        char* record;
        size_t size;
        std::vector<uint8_t> bytes;
    };
    std::vector<Live> live;
    for (int i = 0; i < 200; ++i)
    {
        const int32_t type = i % 2 ? SE_OBJECT_GUI : SE_OBJECT_AUDIO;
        void* made = c.file.makeModule(0, type, HostSide::CallbackEntry(), i);
        if (!made)
            continue;
        Live entry{std::unique_ptr<QuietHost>(new QuietHost),
                   static_cast<char*>(made),
                   type == SE_OBJECT_AUDIO ? sizeof(AudioHostRecord) : sizeof(GuiHostRecord),
                   {}};
        entry.bytes.assign(entry.record, entry.record + entry.size);
        entry.host->AdoptRecord(made);
        live.push_back(std::move(entry));
    }
    if (!orphans.empty())
        return void(c.Fail("an object called the host while it was being constructed", orphans.front()));
    std::vector<std::pair<char*, size_t>> spans;
    spans.reserve(live.size());
    for (const Live& entry : live)
        spans.emplace_back(entry.record, entry.size);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (!c.Expect(spans[i - 1].first + spans[i - 1].second <= spans[i].first,
                      "two live objects share or overlap their records"))
            return;
    for (const Live& entry : live)
        if (!c.Expect(memcmp(entry.bytes.data(), entry.record, entry.size) == 0,
                      "a record changed while other objects were created"))
            return;
    c.At("closing 200 live objects");
    for (Live& entry : live)
    {
        const DispatcherEntry dispatcher = entry.size == sizeof(AudioHostRecord)
                                               ? reinterpret_cast<AudioHostRecord*>(entry.record)->dispatcher
                                               : reinterpret_cast<GuiHostRecord*>(entry.record)->dispatcher;
        if (!c.Expect(dispatcher(entry.record, kCloseRequest, 0, 0, nullptr, 0.0f) == kClosed,
                      Format("a close request did not answer %d", kClosed)))
            return;
    }
}
}  // namespace

void CheckCreation(CheckContext& c)
{
    std::vector<std::string>& orphans = HostSide::OrphanRequests();
    orphans.clear();
    if (!RefusesWhatIsNotOffered(c, orphans))
        return;
    const int sides = MakesEachSide(c, orphans);
    if (sides < 0 || !c.Expect(sides > 0, "makeModule(0, 1) and makeModule(0, 2) both answered null"))
        return;
    ManyAtOnce(c, orphans);
}
}  // namespace validator
