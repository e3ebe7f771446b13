// The lifecycle check: many create/open/process/close cycles on both sides.
#include "checks.h"

#include <inttypes.h>

#include <random>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
void CheckLifecycle(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    const bool audio = HasSide(c.file, SE_OBJECT_AUDIO);
    const bool gui = HasSide(c.file, SE_OBJECT_GUI);
    const int32_t counts[] = {0, 1, 2, static_cast<int32_t>(pins), static_cast<int32_t>(pins) + 3};
    std::mt19937 random(c.options.seed);
    for (int cycle = 0; cycle < c.options.cycles; ++cycle)
    {
        if (audio)
        {
            AudioHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 1)", cycle);
            if (!CreateAudio(host, monitor))
                return void(FailNullObject(c, SE_OBJECT_AUDIO));
            host.pin_count = counts[cycle % 5];
            c.At("cycle %d: the process entry before opening", cycle);
            host.Process(0, 32);
            c.At("cycle %d: sample rate and block size", cycle);
            host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
            host.Send(MODULE_SET_BLOCK_SIZE, 0, 128);
            c.At("cycle %d: MODULE_OPEN (0) with %" PRId32 " host pins", cycle, host.pin_count);
            host.Send(MODULE_OPEN);
            for (int block = 0; block < 4; ++block)
            {
                c.At("cycle %d: the process entry after opening, block %d", cycle, block);
                host.Process(block * 32, 32);
            }
            c.At("cycle %d: MODULE_CLOSE (1)", cycle);
            const int32_t closed = host.Close();
            if (!c.Expect(closed == kClosed,
                          Format("the audio close request answered %" PRId32 ", not %d", closed, kClosed)) ||
                !monitor.Clean(&host))
                return;
        }
        if (gui)
        {
            GuiHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 2)", cycle);
            if (!CreateGui(host, monitor))
                return void(FailNullObject(c, SE_OBJECT_GUI));
            host.report = cycle % 2 ? ReportMode::AtOnce : ReportMode::Later;
            c.At("cycle %d: GUI_INITIALISE (0)", cycle);
            host.Send(GUI_INITIALISE, cycle % 3 == 0 ? 1 : 0);
            for (int step = 0; step < 3; ++step)
            {
                const int pin = static_cast<int>(random() % static_cast<uint32_t>(pins));
                c.At("cycle %d: GUI_PIN_VALUE_CHANGED (7) for pin %d", cycle, pin);
                host.ChangePin(pin, static_cast<float>(random() % 101) / 100.0f);
            }
            if (cycle % 4 == 0)
            {
                c.At("cycle %d: a second GUI_INITIALISE (0)", cycle);
                host.Send(GUI_INITIALISE, 1);
            }
            c.At("cycle %d: GUI_CLOSE (1)", cycle);
            const int32_t closed = host.Close();
            if (!c.Expect(closed == kClosed,
                          Format("the GUI close request answered %" PRId32 ", not %d", closed, kClosed)) ||
                !monitor.Clean(&host))
                return;
        }
    }
    if (!audio && !gui)
        return c.Skip("the module makes no objects");
}
}  // namespace validator
