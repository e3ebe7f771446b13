// The real-time and close-frees checks: what the module's process and event
// entries call (no heap, no lock, no sleep, no wait), how long a block takes,
// and whether closing gives back what creating took. Both count the calls
// the module itself makes, through the call watch.
#include "checks.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "call_watch.h"
#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
const int kBlocks = 400;
const int32_t kBlockSize = 256;
const float kSampleRate = 48000.0f;
// The share of a block's real-time budget that the process entry may take
// at its 99th percentile before the check warns.
const double kBudgetShare = 0.10;
// A busy machine can hold the check up at any block, which says nothing of
// the module: the blocks are timed in several tries, each begun on a fresh
// time slice, and a slow 99th percentile counts only when every try shows it.
const int kTries = 5;

bool Watch(CheckContext& c)
{
    std::string error;
    c.At("replacing the module's references to the heap, lock, sleep and wait routines");
    if (call_watch::Install(reinterpret_cast<const void*>(c.file.makeModule), &error))
        return true;
    c.Skip("the module's calls cannot be watched here: " + error);
    return false;
}

// The watched calls one entry made, as a warning; true when it made none.
// The format lets a module allocate, lock, sleep or wait where it likes:
// keeping the audio entries free of them is real-time practice, so a module
// that does is told, never failed.
bool NoCalls(CheckContext& c, const char* entry, const std::string& over, const std::string& at)
{
    const std::vector<CallCount> counts = call_watch::Counts();
    if (counts.empty())
        return true;
    // Each kind named once, in the order the counts first show it.
    std::vector<CallKind> seen;
    std::string kinds;
    for (const CallCount& count : counts)
    {
        if (std::find(seen.begin(), seen.end(), count.call->kind) != seen.end())
            continue;
        seen.push_back(count.call->kind);
        kinds += (kinds.empty() ? "" : ", ") + std::string(CallKindName(count.call->kind));
    }
    c.Warn(Format("the %s made %s calls %s: %s (real-time practice, not a rule of the format)", entry, kinds.c_str(),
                  over.c_str(), call_watch::Describe(counts).c_str()),
           at);
    return false;
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

// The process entry's time per block, in microseconds, from the best of up
// to kTries tries; *processed counts every block run.
std::vector<double> TimeBlocks(AudioHost& host, double allowed, int* processed)
{
    std::vector<double> micros, tried;
    micros.reserve(kBlocks);
    tried.reserve(kBlocks);
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tried.clear();
        for (int block = 0; block < kBlocks; ++block)
        {
            const auto start = std::chrono::steady_clock::now();
            host.Process(0, kBlockSize);
            const auto end = std::chrono::steady_clock::now();
            tried.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        *processed += kBlocks;
        if (micros.empty() || Percentile(tried, 0.99) < Percentile(micros, 0.99))
            micros.swap(tried);
        // Within the budget, or slow in the middle of its blocks too: either
        // way a further try would not change the answer.
        if (Percentile(micros, 0.99) <= allowed || Percentile(micros, 0.5) > allowed)
            break;
    }
    return micros;
}

// Pin-status events for every pin, and events of type 2 and of an unknown
// type: the number delivered.
int DeliverEvents(AudioHost& host, int pins)
{
    int delivered = 0;
    for (int pin = 0; pin < pins; ++pin)
        for (int32_t status : {2, 1, 0})
        {
            host.Deliver(HostEvent{host.clock + 1, EVENT_PIN_STATUS, status, 0, pin, 0});
            ++delivered;
        }
    for (int i = 0; i < 16; ++i)
    {
        host.Deliver(HostEvent{host.clock + 1, EVENT_TYPE_2, i, 0x00010000 | i, 0, 0});
        host.Deliver(HostEvent{host.clock + 1, 99, i, 0, 0, 0});
        delivered += 2;
    }
    return delivered;
}
}  // namespace

void CheckRealTime(CheckContext& c)
{
    if (!HasSide(c.file, SE_OBJECT_AUDIO))
        return c.Skip("the module has no audio side");
    if (!Watch(c))
        return;
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return void(FailNullObject(c, SE_OBJECT_AUDIO));
    const int pins = c.Pins();
    host.pin_count = pins;
    host.buffer_size = kBlockSize;
    c.At("sample rate %g, block size %" PRId32 " and MODULE_OPEN (0) with %d host pins", kSampleRate, kBlockSize, pins);
    host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, kSampleRate);
    host.Send(MODULE_SET_BLOCK_SIZE, 0, kBlockSize);
    host.Send(MODULE_OPEN);

    const std::string blocks = Format("the process entry, %d blocks of %" PRId32 " samples", kBlocks, kBlockSize);
    c.At("%s", blocks.c_str());
    const double budget = 1e6 * kBlockSize / kSampleRate;
    const double allowed = kBudgetShare * budget;
    int processed = 0;
    call_watch::Start();
    const std::vector<double> micros = TimeBlocks(host, allowed, &processed);
    call_watch::Stop();
    if (!NoCalls(c, "process entry", Format("in %d blocks", processed), blocks))
        return;

    const std::string events = Format("the event entry: pin-status events for %d pins, events of type 2 and of an "
                                      "unknown type",
                                      pins);
    c.At("%s", events.c_str());
    call_watch::Start();
    const int delivered = DeliverEvents(host, pins);
    call_watch::Stop();
    if (!NoCalls(c, "event entry", Format("in %d events", delivered), events))
        return;
    c.At("MODULE_CLOSE (1)");
    host.Close();

    const double median = Percentile(micros, 0.5), p99 = Percentile(micros, 0.99);
    const double most = *std::max_element(micros.begin(), micros.end());
    const std::string timing = Format("process entry per %" PRId32 "-sample block: median %.2f us, p99 %.2f us, max "
                                      "%.2f us of a %.0f us budget",
                                      kBlockSize, median, p99, most, budget);
    if (p99 > allowed)
        return c.Warn(timing + Format("; p99 is over %.0f%% of the budget", 100 * kBudgetShare), blocks);
    c.Note(timing);
}

void CheckCloseFrees(CheckContext& c)
{
    if (!Watch(c))
        return;
    Monitor monitor(c, c.options.pins);
    const int rounds = 24;
    // The first rounds may fill what a library keeps once; growth is
    // measured over the later ones.
    const int settle = 4;
    bool any = false;
    for (int32_t type : {SE_OBJECT_AUDIO, SE_OBJECT_GUI})
    {
        if (!HasSide(c.file, type))
            continue;
        any = true;
        const char* side = type == SE_OBJECT_AUDIO ? "audio" : "GUI";
        int64_t bytes = 0, blocks = 0;
        for (int round = 0; round < rounds; ++round)
        {
            if (round == settle)
            {
                bytes = call_watch::LiveBytes();
                blocks = call_watch::LiveBlocks();
            }
            c.At("round %d: makeModule(0, %" PRId32 "), a session and its close", round, type);
            if (type == SE_OBJECT_AUDIO)
            {
                AudioHost host(c.file.makeModule);
                if (!CreateAudio(host, monitor))
                    return void(FailNullObject(c, SE_OBJECT_AUDIO));
                host.pin_count = c.Pins();
                host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, kSampleRate);
                host.Send(MODULE_SET_BLOCK_SIZE, 0, 64);
                host.Send(MODULE_OPEN);
                host.Process(0, 64);
                host.Close();
            }
            else
            {
                GuiHost host(c.file.makeModule);
                if (!CreateGui(host, monitor))
                    return void(FailNullObject(c, SE_OBJECT_GUI));
                host.Send(GUI_INITIALISE);
                host.Close();
            }
        }
        const int measured = rounds - settle;
        const int64_t kept = call_watch::LiveBytes() - bytes;
        const int64_t kept_blocks = call_watch::LiveBlocks() - blocks;
        if (kept > 0 || kept_blocks > 0)
            return void(
                c.Fail(Format("over %d create/close rounds of the %s object the module kept %.1f bytes in %.1f "
                              "heap blocks per round",
                              measured, side, static_cast<double>(kept) / measured,
                              static_cast<double>(kept_blocks) / measured),
                       Format("makeModule(0, %" PRId32 "), a session and MODULE_CLOSE, %d times", type, rounds)));
    }
    if (!any)
        c.Skip("the module makes no objects");
}
}  // namespace validator
