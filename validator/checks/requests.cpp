// The unknown-requests and host-traffic checks: what each side answers, and
// every call it makes into the host.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
void CheckUnknownRequests(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    uint32_t buffer[16], pattern[16];
    // An unknown request touches nothing: no answer but 0, no host call, no
    // write through ptr.
    auto probe = [&](HostSide& host, auto send, const char* side, int32_t code, const char* when) {
        Fill(buffer, static_cast<uint32_t>(code));
        Fill(pattern, static_cast<uint32_t>(code));
        const size_t before = host.log.size();
        c.At("%s request %" PRId32 " %s (index 3, value 9, ptr to a pattern, opt 0.25)", side, code, when);
        const int32_t answer = send(code);
        if (!c.Expect(answer == 0, Format("%s request %" PRId32 " %s answered %" PRId32 ", not 0", side, code, when,
                                          answer)))
            return false;
        if (host.log.size() != before)
            return c.Fail(Format("%s request %" PRId32 " %s called the host", side, code, when),
                          DescribeHostRequest(strcmp(side, "GUI") == 0, host.log[before]));
        return c.Expect(memcmp(buffer, pattern, sizeof buffer) == 0,
                        Format("%s request %" PRId32 " %s wrote through ptr", side, code, when));
    };
    bool any = false;
    if (HasSide(c.file, 1))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(c.Fail("makeModule(0, 1) answered null on a later call"));
        host.pin_count = 1;
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {4, 5, 9, 11, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before opening", "after opening"})
        {
            if (strcmp(when, "after opening") == 0)
                host.Send(MODULE_OPEN);
            for (int32_t code : codes)
                if (!probe(host, send, "audio", code, when))
                    return;
        }
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (HasSide(c.file, 2))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(c.Fail("makeModule(0, 2) answered null on a later call"));
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {13, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before initialising", "after initialising"})
        {
            if (strcmp(when, "after initialising") == 0)
                host.Send(GUI_INITIALISE);
            for (int32_t code : codes)
                if (!probe(host, send, "GUI", code, when))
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
    if (HasSide(c.file, 2))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(c.Fail("makeModule(0, 2) answered null on a later call"));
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
    if (HasSide(c.file, 1))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(c.Fail("makeModule(0, 1) answered null on a later call"));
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
