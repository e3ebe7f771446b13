// Runs each path a fixed number of times so that callgrind, collecting only
// inside one of the kx_count_* functions (--toggle-collect), gives a
// deterministic instruction count per event to compare commits by. Every
// function covers one event, call and return included, module and floor
// alike.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "bench_host.h"
#include "floor_paths.h"

#define KX_COUNTED extern "C" __attribute__((noinline, used))

// Read through a volatile so the floors cannot see which callback they call.
static HostCallback volatile s_guiHost = GuiHostCallback;
static HostCallback volatile s_audioHost = AudioHostCallback;

KX_COUNTED void kx_count_handle_change(GuiHostRecord* record)
{
    record->dispatcher(record, GUI_PIN_VALUE_CHANGED, PIN_HANDLE, 0, nullptr, 0.0f);
}

KX_COUNTED void kx_count_handle_change_floor(GuiHostRecord* record)
{
    FloorHandleChange(s_guiHost, record);
}

KX_COUNTED void kx_count_animation_change(GuiHostRecord* record)
{
    record->dispatcher(record, GUI_PIN_VALUE_CHANGED, PIN_ANIMATION_POSITION, 0, nullptr, 0.0f);
}

KX_COUNTED void kx_count_animation_change_floor(GuiHostRecord* record)
{
    FloorAnimationChange(s_guiHost, record);
}

KX_COUNTED void kx_count_process(AudioHostRecord* record)
{
    record->process_entry(record->object, 0, 1024);
}

KX_COUNTED void kx_count_process_floor(AudioHostRecord* record)
{
    FloorProcess(s_audioHost, record);
}

// The pins a mapping writes, cleared, and the changed pin set: the module
// and its floor each start from this, so that neither sees what the case
// before left (the animation mapping, for one, never writes the indicator).
static void StartCase(int32_t pin, float value)
{
    g_pins[PIN_ANIMATION_POSITION] = g_pins[PIN_ANIMATION_COPY] = g_pins[PIN_HANDLE] = g_pins[PIN_INDICATOR] = 0.0f;
    g_pins[pin] = value;
}

// A floor is the floor of a path only if it leaves the pins as the module
// does; checked before anything is counted.
static bool SameAsFloor(GuiHostRecord* record, int32_t pin, float value)
{
    float by_module[kPinSlots];
    StartCase(pin, value);
    record->dispatcher(record, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    memcpy(by_module, g_pins, sizeof g_pins);
    StartCase(pin, value);
    if (pin == PIN_HANDLE)
        FloorHandleChange(s_guiHost, record);
    else
        FloorAnimationChange(s_guiHost, record);
    if (memcmp(by_module, g_pins, sizeof g_pins) == 0)
        return true;
    fprintf(stderr, "pin %d = %g: the module and the floor leave different pins\n", pin, value);
    return false;
}

int main(int argc, char** argv)
{
    const int events = argc > 1 ? atoi(argv[1]) : 1000;
    bool agree = true;
    const float handles[2] = {0.2f, 0.5f};  // outside and inside the zone

    GuiHostRecord* gui = MakeGuiObject(0.5f, 0.125f);
    // The last handle case lies inside the zone and lights the indicator,
    // which the animation cases after it must not inherit.
    for (float value : {0.0f, 0.2f, 0.375f, 0.625f, 0.9f, 1.0f, 0.5f})
        agree = SameAsFloor(gui, PIN_HANDLE, value) && agree;
    for (float value : {0.0f, 0.2f, 0.5f, 0.6f, 0.8f, 1.0f})
        agree = SameAsFloor(gui, PIN_ANIMATION_POSITION, value) && agree;
    for (int i = 0; i < events; ++i)
    {
        g_pins[PIN_HANDLE] = handles[i & 1];
        kx_count_handle_change(gui);
    }
    for (int i = 0; i < events; ++i)
    {
        g_pins[PIN_HANDLE] = handles[i & 1];
        kx_count_handle_change_floor(gui);
    }
    const float animations[2] = {0.2f, 0.8f};  // below and above P
    for (int i = 0; i < events; ++i)
    {
        g_pins[PIN_ANIMATION_POSITION] = animations[i & 1];
        kx_count_animation_change(gui);
    }
    for (int i = 0; i < events; ++i)
    {
        g_pins[PIN_ANIMATION_POSITION] = animations[i & 1];
        kx_count_animation_change_floor(gui);
    }
    CloseGuiObject(gui);

    AudioHostRecord* audio = MakeOpenAudioObject();
    const uint64_t before = g_processRequests;
    for (int i = 0; i < events; ++i)
        kx_count_process(audio);
    if (g_processRequests - before != static_cast<uint64_t>(events))
    {
        fprintf(stderr, "the process routine did not send one HOST_REQUEST_10 per call\n");
        agree = false;
    }
    for (int i = 0; i < events; ++i)
        kx_count_process_floor(audio);
    CloseAudioObject(audio);

    printf("%d events per path; the module %s its floors\n", events, agree ? "agrees with" : "DISAGREES WITH");
    return agree ? 0 : 1;
}
