// Times each path the host drives against its two floors, with nothing but
// the standard library, so that the same program runs natively and, built
// for 32-bit Windows, under wine against the DLL that ships. Prints JSON:
// for every path the median, smallest and largest time per event over the
// repetitions, in nanoseconds, and for every module path its ratio to each
// floor in every repetition.
//
// A ratio is taken within one repetition, where the module's batch and its
// floors' ran moments apart: on a machine shared with other work a slow
// stretch then lands on both sides of it or, when it lands on one, makes an
// outlier that the median of many repetitions leaves out. A ratio of two
// medians taken over the whole run would carry every drift in between.
//
// The floors (docs/performance.md, "The two floors"):
//   raw         the same host calls through the same callback type, the
//               mapping in line (floor_paths.h);
//   structural  the raw floor plus one empty dispatch through the module's
//               record: what any module on this interface pays to be reached.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_host.h"
#include "floor_paths.h"

#define KX_TIMED __attribute__((noinline))

namespace
{

// Read through a volatile so that no floor can see which callback it calls.
HostCallback volatile s_guiHost = GuiHostCallback;
HostCallback volatile s_audioHost = AudioHostCallback;

GuiHostRecord* s_gui;
AudioHostRecord* s_audio;   // opened: its process routine is the module's
AudioHostRecord* s_unopen;  // never opened: the default routine, which does nothing

enum class Kind
{
    Module,
    Raw,
    Structural,
};

template <Kind kind>
KX_TIMED void GuiLoop(int64_t events, int32_t pin, float value)
{
    GuiHostRecord* record = s_gui;
    const HostCallback host = s_guiHost;
    for (int64_t i = 0; i < events; ++i)
    {
        // As a host does: store the new value, then report the change.
        g_pins[pin] = value;
        if (kind == Kind::Module)
            record->dispatcher(record, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
        else
        {
            if (kind == Kind::Structural)
                record->dispatcher(record, GUI_REQUEST_6, 0, 0, nullptr, 0.0f);
            if (pin == PIN_HANDLE)
                FloorHandleChange(host, record);
            else
                FloorAnimationChange(host, record);
        }
    }
}

template <Kind kind>
KX_TIMED void ProcessLoop(int64_t events, int32_t, float)
{
    AudioHostRecord* audio = s_audio;
    AudioHostRecord* unopen = s_unopen;
    const HostCallback host = s_audioHost;
    for (int64_t i = 0; i < events; ++i)
    {
        if (kind == Kind::Module)
            audio->process_entry(audio->object, 0, 1024);
        else
        {
            if (kind == Kind::Structural)
                unopen->process_entry(unopen->object, 0, 1024);
            FloorProcess(host, audio);
        }
    }
}

KX_TIMED void DispatchOnlyLoop(int64_t events, int32_t, float)
{
    GuiHostRecord* record = s_gui;
    for (int64_t i = 0; i < events; ++i)
        record->dispatcher(record, GUI_REQUEST_6, 0, 0, nullptr, 0.0f);
}

struct Path
{
    Path(std::string name_, void (*loop_)(int64_t, int32_t, float), int32_t pin_, float value_)
        : name(std::move(name_)), loop(loop_), pin(pin_), value(value_)
    {
    }

    std::string name;
    void (*loop)(int64_t, int32_t, float);
    int32_t pin;
    float value;
    int64_t events = 0;
    std::vector<double> times;  // ns per event, one per repetition
};

double Seconds(const Path& path, int64_t events)
{
    const auto start = std::chrono::steady_clock::now();
    path.loop(events, path.pin, path.value);
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

// The floor must leave the pins as the module does, or it is not the
// floor of this path.
bool SameAsFloor(int32_t pin, float value)
{
    float by_module[kPinSlots];
    g_pins[PIN_ANIMATION_POSITION] = g_pins[PIN_ANIMATION_COPY] = g_pins[PIN_HANDLE] = g_pins[PIN_INDICATOR] = 0.0f;
    g_pins[pin] = value;
    s_gui->dispatcher(s_gui, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    memcpy(by_module, g_pins, sizeof g_pins);
    g_pins[PIN_ANIMATION_POSITION] = g_pins[PIN_ANIMATION_COPY] = g_pins[PIN_HANDLE] = g_pins[PIN_INDICATOR] = 0.0f;
    g_pins[pin] = value;
    if (pin == PIN_HANDLE)
        FloorHandleChange(s_guiHost, s_gui);
    else
        FloorAnimationChange(s_guiHost, s_gui);
    if (memcmp(by_module, g_pins, sizeof g_pins) == 0)
        return true;
    fprintf(stderr, "pin %d = %g: the module and the floor leave different pins:", static_cast<int>(pin),
            static_cast<double>(value));
    for (int i = 0; i < kPinSlots; ++i)
        fprintf(stderr, " %d: %.9g/%.9g", i, static_cast<double>(by_module[i]), static_cast<double>(g_pins[i]));
    fprintf(stderr, "\n");
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // As scripts/bench runs it: many short batches.
    int repetitions = 41;
    double batch_seconds = 0.002;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc)
            repetitions = atoi(argv[++i]);
        else if (strcmp(argv[i], "--batch-ms") == 0 && i + 1 < argc)
            batch_seconds = atof(argv[++i]) / 1000.0;
        else
        {
            fprintf(stderr, "usage: kx_time [--repetitions N] [--batch-ms MS]\n");
            return 2;
        }
    }
    if (repetitions < 1 || !(batch_seconds > 0.0))
    {
        fprintf(stderr, "kx_time: --repetitions and --batch-ms must be positive\n");
        return 2;
    }

    // P = 0.5, S = 0.125: the handle 0.2 lies outside the zone, 0.5 inside;
    // the animation position 0.2 lies below P, 0.8 above.
    s_gui = MakeGuiObject(0.5f, 0.125f);
    s_audio = MakeOpenAudioObject();
    s_unopen = static_cast<AudioHostRecord*>(TolvarModule().makeModule(0, SE_OBJECT_AUDIO, AudioHostCallback, 0));
    if (!s_unopen)
        return 2;

    bool agree = true;
    for (float value : {0.2f, 0.5f})
        agree = SameAsFloor(PIN_HANDLE, value) && agree;
    for (float value : {0.2f, 0.8f})
        agree = SameAsFloor(PIN_ANIMATION_POSITION, value) && agree;
    const uint64_t before = g_processRequests;
    s_audio->process_entry(s_audio->object, 0, 1024);
    if (g_processRequests - before != 1)
    {
        fprintf(stderr, "the process routine did not send one HOST_REQUEST_10\n");
        agree = false;
    }
    if (!agree)
        return 1;

    std::vector<Path> paths;
    const struct
    {
        const char* name;
        int32_t pin;
        float value;
    } gui_paths[] = {
        {"handle_change/outside", PIN_HANDLE, 0.2f},
        {"handle_change/inside", PIN_HANDLE, 0.5f},
        {"animation_change/below", PIN_ANIMATION_POSITION, 0.2f},
        {"animation_change/above", PIN_ANIMATION_POSITION, 0.8f},
    };
    for (const auto& gui : gui_paths)
    {
        paths.emplace_back(gui.name, GuiLoop<Kind::Module>, gui.pin, gui.value);
        paths.emplace_back(std::string(gui.name) + "/raw", GuiLoop<Kind::Raw>, gui.pin, gui.value);
        paths.emplace_back(std::string(gui.name) + "/structural", GuiLoop<Kind::Structural>, gui.pin, gui.value);
    }
    paths.emplace_back("process", ProcessLoop<Kind::Module>, 0, 0.0f);
    paths.emplace_back("process/raw", ProcessLoop<Kind::Raw>, 0, 0.0f);
    paths.emplace_back("process/structural", ProcessLoop<Kind::Structural>, 0, 0.0f);
    paths.emplace_back("gui_dispatch_only", DispatchOnlyLoop, 0, 0.0f);

    // Enough events that one batch takes about batch_seconds.
    for (Path& path : paths)
    {
        int64_t events = 1000;
        for (;;)
        {
            const double seconds = Seconds(path, events);
            if (seconds >= batch_seconds / 4 || events > (int64_t(1) << 40))
            {
                path.events =
                    std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(events) * (batch_seconds / seconds)));
                break;
            }
            events *= 4;
        }
    }

    // Every repetition runs every path once, in an order of its own, so
    // that a drift of the machine lands on no one side of a ratio.
    std::mt19937 order_source(12345);
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int r = 0; r < repetitions; ++r)
    {
        std::shuffle(order.begin(), order.end(), order_source);
        for (size_t i : order)
            paths[i].times.push_back(Seconds(paths[i], paths[i].events) * 1e9 / static_cast<double>(paths[i].events));
    }

    // The module path's name, and where its floors are in `paths`.
    struct Ratio
    {
        size_t module, raw, structural;
    };
    std::vector<Ratio> ratios;
    for (size_t i = 0; i + 2 < paths.size(); ++i)
        if (paths[i + 1].name == paths[i].name + "/raw" && paths[i + 2].name == paths[i].name + "/structural")
            ratios.push_back({i, i + 1, i + 2});

    CloseAudioObject(s_unopen);
    CloseAudioObject(s_audio);
    CloseGuiObject(s_gui);

    printf("{\n  \"repetitions\": %d,\n  \"paths\": {\n", repetitions);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        std::vector<double> times = paths[i].times;
        std::sort(times.begin(), times.end());
        const double median =
            times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
        printf("    \"%s\": {\"median\": %.4f, \"min\": %.4f, \"max\": %.4f, \"events\": %lld}%s\n",
               paths[i].name.c_str(), median, times.front(), times.back(), static_cast<long long>(paths[i].events),
               i + 1 < paths.size() ? "," : "");
    }
    printf("  },\n  \"ratios\": {\n");
    for (size_t i = 0; i < ratios.size(); ++i)
    {
        const Ratio& ratio = ratios[i];
        printf("    \"%s\": {", paths[ratio.module].name.c_str());
        for (const auto& floor : {std::make_pair("raw", ratio.raw), std::make_pair("structural", ratio.structural)})
        {
            printf("\"%s\": [", floor.first);
            for (int r = 0; r < repetitions; ++r)
                printf("%s%.4f", r ? ", " : "", paths[ratio.module].times[r] / paths[floor.second].times[r]);
            printf("]%s", floor.second == ratio.raw ? ", " : "");
        }
        printf("}%s\n", i + 1 < ratios.size() ? "," : "");
    }
    printf("  }\n}\n");
    return 0;
}
