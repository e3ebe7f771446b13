// The lifecycle check: many create/open/process/close cycles on both sides.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <random>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
// Where the answer to request 13 can be read: a 32-bit address.
bool CheckProcessInfo(CheckContext& c, AudioHost& host, int32_t* address)
{
    if (sizeof(void*) != 4)
        return true;
    c.At("MODULE_PROCESS_INFO (13)");
    const int32_t answer = host.Send(MODULE_PROCESS_INFO);
    if (!c.Expect(answer != 0, "request 13 answered 0, not the address of its record"))
        return false;
    if (*address != 0 && !c.Expect(answer == *address, "request 13 answered a record at another address"))
        return false;
    *address = answer;
    const ProcessInfo* info = reinterpret_cast<const ProcessInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
    if (!c.Expect(info->word0 == 1 && info->word1 == 8 && info->word3 == 1002,
                  Format("the process record reads %" PRId32 ", %" PRId32 ", -, %" PRId32 ", not 1, 8, -, 1002",
                         info->word0, info->word1, info->word3)))
        return false;
    uint32_t code_word;
    memcpy(&code_word, info->process_function, sizeof code_word);
    return c.Expect(code_word == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.Record()->process_entry)),
                    "the process record's routine is not the one in process_entry");
}
}  // namespace

void CheckLifecycle(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    const bool audio = HasSide(c.file, 1);
    const bool gui = HasSide(c.file, 2);
    const int32_t counts[] = {0, 1, 2, static_cast<int32_t>(pins), static_cast<int32_t>(pins) + 3};
    int32_t info_address = 0;
    std::mt19937 random(c.options.seed);
    for (int cycle = 0; cycle < c.options.cycles; ++cycle)
    {
        if (audio)
        {
            AudioHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 1)", cycle);
            if (!CreateAudio(host, monitor))
                return void(c.Fail("makeModule(0, 1) answered null on a later call"));
            host.pin_count = counts[cycle % 5];
            c.At("cycle %d: the process entry before opening", cycle);
            host.Process(0, 32);
            if (!CheckProcessInfo(c, host, &info_address))
                return;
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
            if (!CheckProcessInfo(c, host, &info_address))
                return;
            c.At("cycle %d: MODULE_CLOSE (1)", cycle);
            const int32_t closed = host.Close();
            if (!c.Expect(closed == 1, Format("the audio close request answered %" PRId32 ", not 1", closed)) ||
                !monitor.Clean(&host))
                return;
        }
        if (gui)
        {
            GuiHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 2)", cycle);
            if (!CreateGui(host, monitor))
                return void(c.Fail("makeModule(0, 2) answered null on a later call"));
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
            if (!c.Expect(closed == 1, Format("the GUI close request answered %" PRId32 ", not 1", closed)) ||
                !monitor.Clean(&host))
                return;
        }
    }
    if (!audio && !gui)
        return c.Skip("the module makes no objects");
    if (sizeof(void*) != 4)
        c.Note("ProcessInfo not read: its address does not fit the 32-bit answer here");
}
}  // namespace validator
