// The unknown-requests and host-traffic checks: what each side answers, and
// every call it makes into the host.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <string.h>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
// One request of a side's table at a time: the answer the format fixes, and
// a buffer the request carries nothing in left as the host filled it.
class Asker
{
public:
    Asker(CheckContext& c, Monitor& monitor) : m_c(c), m_monitor(monitor) {}

    // The host's buffer, for the requests that carry one.
    void* Buffer() { return m_buffer; }

    template <typename Send>
    bool Ask(HostSide& host, Send send, const char* what, int32_t code, bool boolean, const char* when)
    {
        Fill(m_buffer, static_cast<uint32_t>(code) + 77);
        Fill(m_pattern, static_cast<uint32_t>(code) + 77);
        const std::string said = *when ? Format("%s %s", what, when) : std::string(what);
        m_c.At("%s", said.c_str());
        const int32_t answer = send(code);
        if (boolean ? !m_c.Expect(answer == 0 || answer == 1,
                                  Format("%s answered %" PRId32 ", not 0 or 1", said.c_str(), answer))
                    : !m_c.Expect(answer == 0, Format("%s answered %" PRId32 ", not 0", said.c_str(), answer)))
            return false;
        if (!m_c.Expect(memcmp(m_buffer, m_pattern, sizeof m_buffer) == 0,
                        Format("%s wrote into the host's buffer at ptr, which it carries nothing in", said.c_str())))
            return false;
        return m_monitor.Clean(&host);
    }

private:
    CheckContext& m_c;
    Monitor& m_monitor;
    uint32_t m_buffer[16], m_pattern[16];
};

// The audio side's table, before opening and after.
bool AudioAnswers(CheckContext& c, Monitor& monitor, Asker& asker)
{
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return FailNullObject(c, SE_OBJECT_AUDIO);
    host.pin_count = c.Pins();
    SEPinProperties clean;
    const struct
    {
        int32_t code, index, value;
        bool buffer, boolean;
        float opt;
        const char* what;
    } requests[] = {
        {MODULE_SET_SAMPLE_RATE, 0, 0, false, false, 48000.0f, "MODULE_SET_SAMPLE_RATE (2)"},
        {MODULE_SET_BLOCK_SIZE, 0, 256, false, false, 0.0f, "MODULE_SET_BLOCK_SIZE (3)"},
        {MODULE_GET_PIN_PROPERTIES, 0, 0, false, true, 0.0f, "MODULE_GET_PIN_PROPERTIES (6) for index 0"},
        {MODULE_GET_PIN_PROPERTIES, 100000, 0, false, true, 0.0f, "MODULE_GET_PIN_PROPERTIES (6) for index 100000"},
        {MODULE_REQUEST_8, 0, 0, false, false, 0.0f, "MODULE_REQUEST_8 (8) with index 0"},
        {MODULE_REQUEST_8, 5, 0, false, false, 0.0f, "MODULE_REQUEST_8 (8) with index 5"},
        {MODULE_REQUEST_12, 3, 9, true, false, 0.0f, "MODULE_REQUEST_12 (12) with a pattern at ptr"},
    };
    for (const char* when : {"before opening", "after opening"})
    {
        if (strcmp(when, "after opening") == 0 && !asker.Ask(
                                                      host, [&](int32_t) { return host.Send(MODULE_OPEN); },
                                                      "MODULE_OPEN (0)", MODULE_OPEN, false, "the first time"))
            return false;
        for (const auto& r : requests)
        {
            auto send = [&](int32_t code) {
                memset(&clean, 0, sizeof clean);
                void* ptr = code == MODULE_GET_PIN_PROPERTIES ? static_cast<void*>(&clean)
                            : r.buffer                        ? asker.Buffer()
                                                              : nullptr;
                return host.Send(code, r.index, r.value, ptr, r.opt);
            };
            if (!asker.Ask(host, send, r.what, r.code, r.boolean, when))
                return false;
        }
    }
    c.At("MODULE_CLOSE (1)");
    host.Close();
    return monitor.Clean(&host);
}

// The GUI side's table, after initialising with index 0 and with 1, and a
// pin change for every pin.
bool GuiAnswers(CheckContext& c, Monitor& monitor, Asker& asker)
{
    GuiHost host(c.file.makeModule);
    if (!CreateGui(host, monitor))
        return FailNullObject(c, SE_OBJECT_GUI);
    const struct
    {
        int32_t code;
        bool buffer, boolean;
        const char* what;
    } requests[] = {
        {GUI_REQUEST_2, true, false, "GUI_REQUEST_2 (2) with a pattern at ptr"},
        {GUI_REQUEST_3, true, false, "GUI_REQUEST_3 (3) with a pattern at ptr"},
        {GUI_REQUEST_4, true, false, "GUI_REQUEST_4 (4) with a pattern at ptr"},
        {GUI_REQUEST_5, true, false, "GUI_REQUEST_5 (5) with a pattern at ptr"},
        {GUI_REQUEST_6, true, false, "GUI_REQUEST_6 (6) with a pattern at ptr"},
        {GUI_REQUEST_8, true, false, "GUI_REQUEST_8 (8) with a pattern at ptr"},
        {GUI_REQUEST_9, true, false, "GUI_REQUEST_9 (9) with a pattern at ptr"},
        {GUI_REQUEST_10, false, true, "GUI_REQUEST_10 (10)"},
        {GUI_REQUEST_11, false, false, "GUI_REQUEST_11 (11)"},
        {GUI_REQUEST_12, false, false, "GUI_REQUEST_12 (12)"},
    };
    for (int32_t flag : {0, 1})
    {
        const char* what = flag ? "GUI_INITIALISE (0) with index 1" : "GUI_INITIALISE (0) with index 0";
        if (!asker.Ask(
                host, [&](int32_t code) { return host.Send(code, flag); }, what, GUI_INITIALISE, false, ""))
            return false;
        for (const auto& r : requests)
        {
            auto send = [&](int32_t code) {
                return host.Send(code, 3, 9, r.buffer ? asker.Buffer() : nullptr, r.buffer ? 0.25f : 0.0f);
            };
            if (!asker.Ask(host, send, r.what, r.code, r.boolean,
                           flag ? "after initialising with 1" : "after initialising"))
                return false;
        }
        for (int pin = 0; pin < c.Pins(); ++pin)
        {
            const std::string change = Format("GUI_PIN_VALUE_CHANGED (7) for pin %d", pin);
            host.SetPin(pin, 0.5f);
            if (!asker.Ask(
                    host, [&](int32_t code) { return host.Send(code, pin); }, change.c_str(), GUI_PIN_VALUE_CHANGED,
                    false, ""))
                return false;
        }
    }
    c.At("GUI_CLOSE (1)");
    host.Close();
    return monitor.Clean(&host);
}
}  // namespace

void CheckKnownRequests(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    Asker asker(c, monitor);
    const bool audio = HasSide(c.file, SE_OBJECT_AUDIO);
    if (audio && !AudioAnswers(c, monitor, asker))
        return;
    const bool gui = HasSide(c.file, SE_OBJECT_GUI);
    if (gui && !GuiAnswers(c, monitor, asker))
        return;
    if (!audio && !gui)
        c.Skip("the module makes no objects");
}

void CheckUnknownRequests(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    uint32_t buffer[16], pattern[16];
    // An unknown request touches nothing: no answer but 0, no host call, no
    // write through ptr.
    auto try_code = [&](HostSide& host, auto send, const char* side, int32_t code, const char* when) {
        Fill(buffer, static_cast<uint32_t>(code));
        Fill(pattern, static_cast<uint32_t>(code));
        const size_t before = host.log.size();
        c.At("%s request %" PRId32 " %s (index 3, value 9, ptr to a pattern, opt 0.25)", side, code, when);
        const int32_t answer = send(code);
        if (!c.Expect(answer == 0,
                      Format("%s request %" PRId32 " %s answered %" PRId32 ", not 0", side, code, when, answer)))
            return false;
        if (host.log.size() != before)
            return c.Fail(Format("%s request %" PRId32 " %s called the host", side, code, when),
                          DescribeHostRequest(strcmp(side, "GUI") == 0, host.log[before]));
        return c.Expect(memcmp(buffer, pattern, sizeof buffer) == 0,
                        Format("%s request %" PRId32 " %s wrote through ptr", side, code, when));
    };
    bool any = false;
    if (HasSide(c.file, SE_OBJECT_AUDIO))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_AUDIO));
        host.pin_count = 1;
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {4, 5, 9, 11, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before opening", "after opening"})
        {
            if (strcmp(when, "after opening") == 0)
                host.Send(MODULE_OPEN);
            for (int32_t code : codes)
                if (!try_code(host, send, "audio", code, when))
                    return;
        }
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (HasSide(c.file, SE_OBJECT_GUI))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_GUI));
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {13, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before initialising", "after initialising"})
        {
            if (strcmp(when, "after initialising") == 0)
                host.Send(GUI_INITIALISE);
            for (int32_t code : codes)
                if (!try_code(host, send, "GUI", code, when))
                    return;
        }
        c.At("GUI_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (!any)
        c.Skip("the module makes no objects");
}

void CheckHostTraffic(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    bool any = false;
    if (HasSide(c.file, SE_OBJECT_GUI))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_GUI));
        c.At("GUI_INITIALISE (0)");
        host.Send(GUI_INITIALISE, 1);
        const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (ReportMode mode : {ReportMode::Never, ReportMode::AtOnce, ReportMode::Later})
        {
            host.report = mode;
            for (int pin = 0; pin < pins; ++pin)
                for (float value : values)
                {
                    c.At("GUI_PIN_VALUE_CHANGED (7) for pin %d = %s", pin, FloatText(value).c_str());
                    host.ChangePin(pin, value);
                    if (!monitor.Clean(&host))
                        return;
                }
        }
        c.At("GUI_REQUEST_10 (10)");
        host.Send(GUI_REQUEST_10);
        c.At("GUI_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (HasSide(c.file, SE_OBJECT_AUDIO))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(FailNullObject(c, SE_OBJECT_AUDIO));
        host.pin_count = pins;
        c.At("sample rate, block size and MODULE_OPEN (0) with %d host pins", pins);
        host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
        host.Send(MODULE_SET_BLOCK_SIZE, 0, 256);
        host.Send(MODULE_OPEN);
        if (!monitor.Clean(&host))
            return;
        for (int block = 0; block < 8; ++block)
        {
            c.At("the process entry, block %d", block);
            host.Process(0, 256);
        }
        for (int pin = 0; pin < pins; ++pin)
            for (int32_t status : {2, 1, 0})
            {
                c.At("pin-status event: pin %d, status %" PRId32, pin, status);
                host.Deliver(HostEvent{host.clock, EVENT_PIN_STATUS, status, 0, pin, 0});
            }
        c.At("event of type 2");
        host.Deliver(HostEvent{host.clock + 5, EVENT_TYPE_2, 7, 0x0001FFFF, 0, 0});
        c.At("event of an unknown type");
        host.Deliver(HostEvent{host.clock + 9, 99, 0, 0, 0, 0});
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (!any)
        c.Skip("the module makes no objects");
}
}  // namespace validator
