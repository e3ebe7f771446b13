// Runs many whole lives of both sides of a kx_Tolvar.sem, loaded by path:
// create, initialise or open, drive, close. Meant for valgrind, which
// watches for leaks and invalid accesses; the program itself checks that
// every cycle gave the results it must, so a cycle that did nothing fails.
//
//   kx_cycles MODULE.sem [CYCLES]
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SEModule_base.h"
#include "pin_table.h"
#include "se_audio_record.h"
#include "se_exports.h"
#include "se_gui_record.h"

namespace
{
// The one host of both objects of a cycle; the record's magic tells the
// callback which side is asking.
struct Host
{
    float pins[PIN_COUNT];
    int gui_requests;
    int audio_requests;
    int audio_passive;
    int32_t pin_count;
    uint32_t clock;
    int failures;
};

Host g_host;

int32_t SE_CALL Callback(void* record, int32_t request, int32_t index, int32_t, void* ptr, float opt)
{
    int32_t magic;
    memcpy(&magic, record, sizeof magic);
    if (magic == GUI_RECORD_MAGIC)
    {
        ++g_host.gui_requests;
        if (request == GUIHOST_GET_PIN_VALUE)
        {
            const float value = index >= 0 && index < PIN_COUNT ? g_host.pins[index] : 0.0f;
            memcpy(ptr, &value, sizeof value);
        }
        else if (request == GUIHOST_SET_PIN_VALUE && index >= 0 && index < PIN_COUNT)
            g_host.pins[index] = opt;
        return 0;
    }
    ++g_host.audio_requests;
    switch (request)
    {
    case HOST_GET_SAMPLE_CLOCK: return static_cast<int32_t>(g_host.clock);
    case HOST_GET_PIN_COUNT: return g_host.pin_count;
    case HOST_REQUEST_10: ++g_host.audio_passive; return 0;
    default: return 0;
    }
}

void Expect(bool condition, const char* what, long cycle)
{
    if (!condition)
    {
        if (g_host.failures < 10)
            fprintf(stderr, "kx_cycles: cycle %ld: %s\n", cycle, what);
        ++g_host.failures;
    }
}

int32_t DeferredWord(void (SEModule_base::*routine)())
{
    uintptr_t words[2];
    static_assert(sizeof routine == sizeof words, "code word and adjustment word");
    memcpy(words, &routine, sizeof words);
    return static_cast<int32_t>(words[0]);
}

void GuiCycle(MakeModuleFn make, long cycle)
{
    auto* record = static_cast<GuiHostRecord*>(make(0, SE_OBJECT_GUI, Callback, static_cast<int32_t>(cycle)));
    Expect(record != nullptr && record->magic == GUI_RECORD_MAGIC, "no GUI record", cycle);
    if (!record)
        return;
    memset(g_host.pins, 0, sizeof g_host.pins);
    record->dispatcher(record, GUI_INITIALISE, 1, 0, nullptr, 0.0f);
    Expect(g_host.pins[PIN_POSITION] == 0.5f && g_host.pins[PIN_STRENGTH] == 0.1f, "no defaults", cycle);

    // P 0.5, S 0.1: the handle 0.2 gives 0.25; the animation position 0.8
    // gives the handle 0.84000003.
    g_host.pins[PIN_HANDLE] = 0.2f;
    record->dispatcher(record, GUI_PIN_VALUE_CHANGED, PIN_HANDLE, 0, nullptr, 0.0f);
    Expect(g_host.pins[PIN_ANIMATION_POSITION] == 0.25f && g_host.pins[PIN_INDICATOR] == 0.0f, "wrong handle mapping",
           cycle);
    g_host.pins[PIN_ANIMATION_POSITION] = 0.8f;
    record->dispatcher(record, GUI_PIN_VALUE_CHANGED, PIN_ANIMATION_POSITION, 0, nullptr, 0.0f);
    Expect(g_host.pins[PIN_HANDLE] == 0.84000003f, "wrong animation mapping", cycle);
    Expect(record->dispatcher(record, GUI_REQUEST_10, 0, 0, nullptr, 0.0f) == 1, "request 10 not answered 1", cycle);

    const int before = g_host.gui_requests;
    Expect(record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f) == 1, "close not answered 1", cycle);
    Expect(g_host.gui_requests == before + 1, "close did not send one request", cycle);
}

void AudioCycle(MakeModuleFn make, long cycle)
{
    auto* record = static_cast<AudioHostRecord*>(make(0, SE_OBJECT_AUDIO, Callback, static_cast<int32_t>(cycle)));
    Expect(record != nullptr && record->magic == AUDIO_RECORD_MAGIC, "no audio record", cycle);
    if (!record)
        return;
    // Pin counts from none to a few: with any, opening makes a pin array
    // that closing must free, and a second opening must replace.
    g_host.pin_count = static_cast<int32_t>(cycle % 5) - 1;
    g_host.clock = static_cast<uint32_t>(cycle) * 64u;
    g_host.audio_passive = 0;

    record->dispatcher(record, MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
    record->dispatcher(record, MODULE_SET_BLOCK_SIZE, 0, 64, nullptr, 0.0f);
    SEPinProperties properties;
    int described = 0;
    for (int32_t index = -1; index <= PIN_COUNT; ++index)
    {
        memset(&properties, 0, sizeof properties);
        described += record->dispatcher(record, MODULE_GET_PIN_PROPERTIES, index, 0, &properties, 0.0f);
    }
    Expect(described == PIN_COUNT, "not six pin descriptions", cycle);

    record->dispatcher(record, MODULE_OPEN, 0, 0, nullptr, 0.0f);
    for (int block = 0; block < 3; ++block)
        record->process_entry(record->object, 0, 64);
    Expect(g_host.audio_passive == 3, "process routine did not send one request per block", cycle);

    HostEvent type2 = {g_host.clock, EVENT_TYPE_2, 1, 2, 0, 0};
    record->event_entry(record->object, &type2);
    if (g_host.pin_count > 0)
    {
        HostEvent status = {g_host.clock, EVENT_PIN_STATUS, 2, 0, g_host.pin_count - 1, 0};
        record->event_entry(record->object, &status);
    }
    if (cycle % 2)
    {
        HostEvent reopen = {g_host.clock, EVENT_DEFERRED_CALL, 0, 0, DeferredWord(&SEModule_base::Open), 0};
        record->event_entry(record->object, &reopen);
    }
    Expect(record->dispatcher(record, MODULE_CLOSE, 0, 0, nullptr, 0.0f) == 1, "close not answered 1", cycle);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: kx_cycles MODULE.sem [CYCLES]\n");
        return 2;
    }
    const long cycles = argc > 2 ? strtol(argv[2], nullptr, 10) : 10000;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        fprintf(stderr, "kx_cycles: %s\n", dlerror());
        return 2;
    }
    MakeModuleFn make = reinterpret_cast<MakeModuleFn>(dlsym(library, "makeModule"));
    if (!make)
    {
        fprintf(stderr, "kx_cycles: no makeModule in %s\n", argv[1]);
        return 2;
    }
    for (long cycle = 0; cycle < cycles; ++cycle)
    {
        GuiCycle(make, cycle);
        AudioCycle(make, cycle);
    }
    dlclose(library);
    if (g_host.failures)
    {
        fprintf(stderr, "kx_cycles: %d failed checks in %ld cycles\n", g_host.failures, cycles);
        return 1;
    }
    printf("kx_cycles: %ld cycles of each side\n", cycles);
    return 0;
}
