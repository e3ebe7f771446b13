// The record-words check: each side's record keeps every word it had at
// creation, the reserved ones included, whenever the host can look at it:
// inside each call the module makes into the host as well as after each
// request.
#include "checks.h"

#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
struct Word
{
    size_t offset, size;
    const char* name;
};

#define WORD(record, field, name)                                                                                      \
    {                                                                                                                  \
        offsetof(record, field), sizeof(((record*)nullptr)->field), name                                               \
    }
// process_entry is left out: it changes whenever a routine is installed,
// which the process-routine check follows.
const Word kAudioWords[] = {
    WORD(AudioHostRecord, magic, "magic"),
    WORD(AudioHostRecord, version, "version"),
    WORD(AudioHostRecord, host_data, "host_data"),
    WORD(AudioHostRecord, object, "object"),
    WORD(AudioHostRecord, reserved0, "reserved0"),
    WORD(AudioHostRecord, dispatcher, "dispatcher"),
    WORD(AudioHostRecord, event_entry, "event_entry"),
    WORD(AudioHostRecord, reserved[0], "reserved[0]"),
    WORD(AudioHostRecord, reserved[1], "reserved[1]"),
    WORD(AudioHostRecord, reserved[2], "reserved[2]"),
    WORD(AudioHostRecord, reserved[3], "reserved[3]"),
};
const Word kGuiWords[] = {
    WORD(GuiHostRecord, magic, "magic"),
    WORD(GuiHostRecord, version, "version"),
    WORD(GuiHostRecord, dispatcher, "dispatcher"),
    WORD(GuiHostRecord, host_data, "host_data"),
    WORD(GuiHostRecord, object, "object"),
    WORD(GuiHostRecord, reserved[0], "reserved[0]"),
    WORD(GuiHostRecord, reserved[1], "reserved[1]"),
    WORD(GuiHostRecord, reserved[2], "reserved[2]"),
    WORD(GuiHostRecord, reserved[3], "reserved[3]"),
    WORD(GuiHostRecord, reserved[4], "reserved[4]"),
};
#undef WORD

// A copy of the record as it was made, compared word by word.
class RecordWatch
{
public:
    template <typename Record, size_t N>
    RecordWatch(CheckContext& c, const char* side, const Record* record, const Word (&words)[N])
        : m_c(c), m_side(side), m_record(reinterpret_cast<const uint8_t*>(record)), m_words(words), m_count(N)
    {
        static_assert(sizeof(Record) <= sizeof m_made, "room for the record");
        memcpy(m_made, m_record, sizeof(Record));
    }

    // The first word that differs, where it was seen; true when none does.
    bool Same(const std::string& where)
    {
        if (!m_breach.empty())
            return false;
        for (size_t i = 0; i < m_count; ++i)
        {
            const Word& w = m_words[i];
            if (memcmp(m_record + w.offset, m_made + w.offset, w.size) == 0)
                continue;
            uint64_t now = 0, made = 0;
            memcpy(&now, m_record + w.offset, w.size);
            memcpy(&made, m_made + w.offset, w.size);
            m_breach = Format("the %s record's %s read 0x%" PRIx64 " %s, not 0x%" PRIx64 " as at creation", m_side,
                              w.name, now, where.c_str(), made);
            return false;
        }
        return true;
    }

    bool Report() { return m_breach.empty() || m_c.Fail(m_breach); }

private:
    CheckContext& m_c;
    const char* m_side;
    const uint8_t* m_record;
    const Word* m_words;
    size_t m_count;
    uint8_t m_made[sizeof(AudioHostRecord) > sizeof(GuiHostRecord) ? sizeof(AudioHostRecord) : sizeof(GuiHostRecord)];
    std::string m_breach;
};

// Looks at the record inside every call the module makes into `host`.
template <typename Host>
void WatchInside(Host& host, RecordWatch& watch, bool gui)
{
    std::function<void(const HostRequestRecord&)> inner = host.observer;
    host.observer = [inner, &watch, gui](const HostRequestRecord& r) {
        watch.Same("inside " + DescribeHostRequest(gui, r));
        if (inner)
            inner(r);
    };
}
}  // namespace

void CheckRecordWords(CheckContext& c)
{
    // The host's other rules are the host-traffic check's: here the monitor
    // only lets the objects be made.
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    bool any = false;
    if (HasSide(c.file, SE_OBJECT_AUDIO))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_AUDIO));
        RecordWatch watch(c, "audio", host.Record(), kAudioWords);
        WatchInside(host, watch, false);
        host.pin_count = pins;
        auto step = [&](const std::string& what, const std::function<void()>& act) {
            c.At("%s", what.c_str());
            act();
            return watch.Same("after " + what);
        };
        if (!step("MODULE_SET_SAMPLE_RATE (2)", [&] { host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f); }) ||
            !step("MODULE_SET_BLOCK_SIZE (3)", [&] { host.Send(MODULE_SET_BLOCK_SIZE, 0, 128); }) ||
            !step(Format("MODULE_OPEN (0) with %d host pins", pins), [&] { host.Send(MODULE_OPEN); }) ||
            !step("MODULE_PROCESS_INFO (13)", [&] { host.Send(MODULE_PROCESS_INFO); }) ||
            !step("the process entry, 4 blocks", [&] {
                for (int block = 0; block < 4; ++block)
                    host.Process(0, 128);
            }))
            return void(watch.Report());
        for (int pin = 0; pin < pins; ++pin)
            if (!step(Format("pin-status event: pin %d, status 1", pin), [&] {
                    host.Deliver(HostEvent{host.clock, EVENT_PIN_STATUS, 1, 0, pin, 0});
                }))
                return void(watch.Report());
        if (!step("event of type 2", [&] { host.Deliver(HostEvent{host.clock + 3, EVENT_TYPE_2, 5, 1, 0, 0}); }))
            return void(watch.Report());
        // Inside close the record is still the host's to read; after it,
        // it is gone.
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!watch.Report())
            return;
    }
    if (HasSide(c.file, SE_OBJECT_GUI))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_GUI));
        RecordWatch watch(c, "GUI", host.Record(), kGuiWords);
        WatchInside(host, watch, true);
        host.report = ReportMode::AtOnce;
        auto step = [&](const std::string& what, const std::function<void()>& act) {
            c.At("%s", what.c_str());
            act();
            return watch.Same("after " + what);
        };
        if (!step("GUI_INITIALISE (0)", [&] { host.Send(GUI_INITIALISE, 1); }))
            return void(watch.Report());
        for (int pin = 0; pin < pins; ++pin)
            if (!step(Format("GUI_PIN_VALUE_CHANGED (7) for pin %d = 0.5", pin), [&] { host.ChangePin(pin, 0.5f); }))
                return void(watch.Report());
        c.At("GUI_CLOSE (1)");
        host.Close();
        if (!watch.Report())
            return;
    }
    if (!any)
        c.Skip("the module makes no objects");
}
}  // namespace validator
