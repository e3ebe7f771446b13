// Each path the host drives, through the module's exports and records,
// beside its floor measured in the same run. scripts/bench turns the pairs
// into ratios.
#include <benchmark/benchmark.h>
#include <string.h>

#include <new>

#include "GuiModule.h"
#include "Module.h"
#include "bench_host.h"
#include "floor_paths.h"

namespace
{

constexpr float kPosition = 0.5f;
constexpr float kStrength = 0.125f;

struct PinResult
{
    float pins[kPinSlots];
    bool operator==(const PinResult& other) const { return memcmp(pins, other.pins, sizeof pins) == 0; }
};

PinResult Snapshot()
{
    PinResult result;
    memcpy(result.pins, g_pins, sizeof g_pins);
    return result;
}

// The module and its floor must leave the same pin values, or the floor
// is not the floor of this path.
template <class ModulePath, class FloorPath>
bool SameResult(float changed_value, int32_t changed_pin, ModulePath module_path, FloorPath floor_path)
{
    g_pins[changed_pin] = changed_value;
    module_path();
    const PinResult by_module = Snapshot();
    g_pins[PIN_ANIMATION_POSITION] = g_pins[PIN_ANIMATION_COPY] = g_pins[PIN_HANDLE] = g_pins[PIN_INDICATOR] = 0.0f;
    g_pins[changed_pin] = changed_value;
    floor_path();
    return by_module == Snapshot();
}

void PinChange(benchmark::State& state, int32_t pin, float value)
{
    GuiHostRecord* record = MakeGuiObject(kPosition, kStrength);
    HostCallback host = GuiHostCallback;
    benchmark::DoNotOptimize(host);
    auto module_path = [&] { record->dispatcher(record, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f); };
    auto floor_path = [&] {
        if (pin == PIN_HANDLE)
            FloorHandleChange(host, record);
        else
            FloorAnimationChange(host, record);
    };
    if (!SameResult(value, pin, module_path, floor_path))
        state.SkipWithError("the module and the floor disagree");
    for (auto _ : state)
    {
        // As a host does: store the new value, then report the change.
        g_pins[pin] = value;
        module_path();
    }
    CloseGuiObject(record);
}

void PinChangeFloor(benchmark::State& state, int32_t pin, float value)
{
    GuiHostRecord* record = MakeGuiObject(kPosition, kStrength);
    HostCallback host = GuiHostCallback;
    void* opaque_record = record;
    benchmark::DoNotOptimize(host);
    benchmark::DoNotOptimize(opaque_record);
    for (auto _ : state)
    {
        g_pins[pin] = value;
        if (pin == PIN_HANDLE)
            FloorHandleChange(host, opaque_record);
        else
            FloorAnimationChange(host, opaque_record);
    }
    CloseGuiObject(record);
}

void Process(benchmark::State& state)
{
    AudioHostRecord* record = MakeOpenAudioObject();
    const uint64_t before = g_processRequests;
    for (auto _ : state)
        record->process_entry(record->object, 0, 1024);
    if (g_processRequests - before != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("the process routine did not send one HOST_REQUEST_10 per call");
    CloseAudioObject(record);
}

void ProcessFloor(benchmark::State& state)
{
    AudioHostRecord* record = MakeOpenAudioObject();
    HostCallback host = AudioHostCallback;
    void* opaque_record = record;
    benchmark::DoNotOptimize(host);
    benchmark::DoNotOptimize(opaque_record);
    for (auto _ : state)
        FloorProcess(host, opaque_record);
    CloseAudioObject(record);
}

// What reaching the module costs before it does anything: the record's
// dispatcher, Dispatch and a handler that does nothing (GUI_REQUEST_6).
void GuiDispatchOnly(benchmark::State& state)
{
    GuiHostRecord* record = MakeGuiObject(kPosition, kStrength);
    for (auto _ : state)
        record->dispatcher(record, GUI_REQUEST_6, 0, 0, nullptr, 0.0f);
    CloseGuiObject(record);
}

// The same for the audio side: process_entry before opening holds the
// default routine, which does nothing.
void ProcessEntryOnly(benchmark::State& state)
{
    auto* record = static_cast<AudioHostRecord*>(TolvarModule().makeModule(0, SE_OBJECT_AUDIO, AudioHostCallback, 0));
    for (auto _ : state)
        record->process_entry(record->object, 0, 1024);
    CloseAudioObject(record);
}

void GuiLifetime(benchmark::State& state)
{
    const MakeModuleFn make = TolvarModule().makeModule;
    for (auto _ : state)
    {
        auto* record = static_cast<GuiHostRecord*>(make(0, SE_OBJECT_GUI, GuiHostCallback, 0));
        record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
    }
}

void AudioLifetime(benchmark::State& state)
{
    const MakeModuleFn make = TolvarModule().makeModule;
    for (auto _ : state)
    {
        auto* record = static_cast<AudioHostRecord*>(make(0, SE_OBJECT_AUDIO, AudioHostCallback, 0));
        record->dispatcher(record, MODULE_OPEN, 0, 0, nullptr, 0.0f);
        record->dispatcher(record, MODULE_CLOSE, 0, 0, nullptr, 0.0f);
    }
}

// What a single allocation of the object's size costs on its own.
void NewDeletePair(benchmark::State& state, size_t size)
{
    for (auto _ : state)
    {
        void* block = ::operator new(size);
        benchmark::DoNotOptimize(block);
        ::operator delete(block);
    }
}

void MallocFreePair(benchmark::State& state, size_t size)
{
    for (auto _ : state)
    {
        void* block = malloc(size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    TolvarModule();
    // P = 0.5, S = 0.125: the handle 0.2 lies outside the zone (stretched),
    // 0.5 inside (held); the animation position 0.2 lies below P.
    benchmark::RegisterBenchmark("handle_change/outside", PinChange, PIN_HANDLE, 0.2f);
    benchmark::RegisterBenchmark("handle_change/outside/floor", PinChangeFloor, PIN_HANDLE, 0.2f);
    benchmark::RegisterBenchmark("handle_change/inside", PinChange, PIN_HANDLE, 0.5f);
    benchmark::RegisterBenchmark("handle_change/inside/floor", PinChangeFloor, PIN_HANDLE, 0.5f);
    benchmark::RegisterBenchmark("animation_change/below", PinChange, PIN_ANIMATION_POSITION, 0.2f);
    benchmark::RegisterBenchmark("animation_change/below/floor", PinChangeFloor, PIN_ANIMATION_POSITION, 0.2f);
    benchmark::RegisterBenchmark("animation_change/above", PinChange, PIN_ANIMATION_POSITION, 0.8f);
    benchmark::RegisterBenchmark("animation_change/above/floor", PinChangeFloor, PIN_ANIMATION_POSITION, 0.8f);
    benchmark::RegisterBenchmark("process", Process);
    benchmark::RegisterBenchmark("process/floor", ProcessFloor);
    benchmark::RegisterBenchmark("gui_dispatch_only", GuiDispatchOnly);
    benchmark::RegisterBenchmark("process_entry_only", ProcessEntryOnly);
    benchmark::RegisterBenchmark("gui_create_close", GuiLifetime);
    benchmark::RegisterBenchmark("gui_create_close/new_delete", NewDeletePair, sizeof(GuiModule));
    benchmark::RegisterBenchmark("gui_create_close/malloc_free", MallocFreePair, sizeof(GuiModule));
    benchmark::RegisterBenchmark("audio_create_open_close", AudioLifetime);
    benchmark::RegisterBenchmark("audio_create_open_close/new_delete", NewDeletePair, sizeof(Module));
    benchmark::RegisterBenchmark("audio_create_open_close/malloc_free", MallocFreePair, sizeof(Module));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
