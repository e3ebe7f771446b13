// A thousand GUI objects and a thousand audio objects, all made through the
// built kx_Tolvar.sem and alive at once, driven interleaved: each must give
// exactly what it gives when it is the only object there is.
#include <stdint.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pin_table.h"
#include "support.h"

namespace
{
const int kObjects = 1000;
const int kGuiSteps = 7;
const int kAudioSteps = 7;

// Everything the host saw of one object, in a form two runs can compare.
struct Outcome
{
    std::string trace;
    std::vector<int64_t> facts;  // answers, pin bits, record words

    bool operator==(const Outcome& other) const { return trace == other.trace && facts == other.facts; }
};

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << outcome.trace << " |";
    for (int64_t fact : outcome.facts)
        *out << ' ' << fact;
}

// Each object gets a zone and values of its own, so an object that read
// another's pins or wrote into another's record would show it.
float PositionOf(int i)
{
    return i % 10 == 0 ? 0.0f : 0.05f + 0.9f * static_cast<float>(i % 97) / 97.0f;
}

float StrengthOf(int i)
{
    return i % 10 == 0 ? 0.0f : static_cast<float>(i % 13) / 40.0f - 0.05f;
}

float ValueOf(int i, int salt)
{
    return static_cast<float>((i * 37 + salt * 101) % 1009) / 1008.0f;
}

// One step of a GUI object's life: initialise, move the handle and the
// animation position, under each way of reporting writes, then close.
void GuiStep(GuiHost& host, int i, int step, Outcome& outcome)
{
    switch (step)
    {
    case 0:
        host.SetPin(PIN_POSITION, PositionOf(i));
        host.SetPin(PIN_STRENGTH, StrengthOf(i));
        outcome.facts.push_back(host.Send(GUI_INITIALISE, i % 2));
        break;
    case 1: host.ChangePin(PIN_HANDLE, ValueOf(i, 1)); break;
    case 2: host.ChangePin(PIN_ANIMATION_POSITION, ValueOf(i, 2)); break;
    case 3:
        host.report = i % 3 == 0 ? ReportMode::AtOnce : i % 3 == 1 ? ReportMode::Later : ReportMode::Never;
        host.ChangePin(PIN_HANDLE, ValueOf(i, 3));
        break;
    case 4: host.ChangePin(PIN_ANIMATION_POSITION, ValueOf(i, 4)); break;
    case 5:
        outcome.facts.push_back(host.Send(GUI_REQUEST_10));
        host.ChangePin(PIN_STRENGTH, ValueOf(i, 5));
        for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
            outcome.facts.push_back(Bits(host.Pin(pin)));
        break;
    case 6: outcome.facts.push_back(host.Close()); break;
    }
}

// The word of a deferred call naming one of the object's own routines.
int32_t DeferredWord(void (SEModule_base::*routine)())
{
    uintptr_t words[2];
    static_assert(sizeof routine == sizeof words, "code word and adjustment word");
    memcpy(words, &routine, sizeof words);
    return static_cast<int32_t>(words[0]);
}

// The process entry that opening installs, learnt from one object alone.
ProcessEntry TolvarPassiveEntry()
{
    static ProcessEntry entry = [] {
        AudioHost host(TolvarFile().makeModule);
        if (!host.Create())
            return ProcessEntry(nullptr);
        host.Send(MODULE_OPEN);
        return host.Record()->process_entry;
    }();
    return entry;
}

// One step of an audio object's life: settings and descriptions, opening
// with a pin count of its own, blocks, events of each kind, then close.
void AudioStep(AudioHost& host, int i, int step, Outcome& outcome)
{
    switch (step)
    {
    case 0:
        outcome.facts.push_back(host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 22050.0f + static_cast<float>(i)));
        outcome.facts.push_back(host.Send(MODULE_SET_BLOCK_SIZE, 0, 16 + i));
        break;
    case 1:
    {
        SEPinProperties properties;
        memset(&properties, 0xA5, sizeof properties);
        outcome.facts.push_back(host.Send(MODULE_GET_PIN_PROPERTIES, i % 8, 0, &properties));
        outcome.facts.push_back(properties.direction);
        outcome.facts.push_back(properties.flags);
        break;
    }
    case 2:
        host.pin_count = i % 7 - 1;
        outcome.facts.push_back(host.Send(MODULE_OPEN));
        outcome.facts.push_back(host.Record()->process_entry == TolvarPassiveEntry() ? 1 : 0);
        break;
    case 3:
        for (int block = 0; block <= i % 51; ++block)
            host.Process(0, 64);
        break;
    case 4:
        host.Deliver(HostEvent{host.clock, EVENT_TYPE_2, i, 0x10000 + i, 0, 0});
        host.Deliver(HostEvent{host.clock + 7, 5 + i % 3, 0, 0, 0, 0});
        if (host.pin_count > 0)
            host.Deliver(HostEvent{host.clock, EVENT_PIN_STATUS, i % 3, 0, i % host.pin_count, 0});
        break;
    case 5:
        // A deferred opening asks for the pin count again; a deferred close
        // or request-8 hook does nothing that the host sees.
        host.Deliver(HostEvent{host.clock, EVENT_DEFERRED_CALL, 0, 0,
                               DeferredWord(i % 2 ? &SEModule_base::Open : &SEModule_base::Close), 0});
        host.Deliver(
            HostEvent{host.clock, EVENT_DEFERRED_CALL, 0, 0, DeferredWord(&SEModule_base::OnModuleRequest8), 0});
        outcome.facts.push_back(host.Send(MODULE_REQUEST_8, i % 3));
        outcome.facts.push_back(host.Send(MODULE_REQUEST_12, i, i));
        host.Process(0, 32);
        break;
    case 6: outcome.facts.push_back(host.Close()); break;
    }
}

Outcome Finish(const std::vector<HostRequestRecord>& log, std::string trace, Outcome outcome)
{
    outcome.trace = std::move(trace);
    outcome.facts.push_back(static_cast<int64_t>(log.size()));
    return outcome;
}
Outcome GuiAlone(MakeModuleFn make, int i)
{
    GuiHost gui(make);
    Outcome outcome;
    if (!gui.Create())
        return outcome;
    for (int step = 0; step < kGuiSteps; ++step)
        GuiStep(gui, i, step, outcome);
    return Finish(gui.log, Trace(gui.log), outcome);
}

Outcome AudioAlone(MakeModuleFn make, int i)
{
    AudioHost audio(make);
    Outcome outcome;
    if (!audio.Create())
        return outcome;
    for (int step = 0; step < kAudioSteps; ++step)
        AudioStep(audio, i, step, outcome);
    return Finish(audio.log, AudioTrace(audio.log), outcome);
}

std::string Text(const Outcome& outcome)
{
    std::ostringstream text;
    PrintTo(outcome, &text);
    return text.str();
}
}  // namespace

TEST(ManyObjects, EachOfTwoThousandLiveObjectsGivesWhatItGivesAlone)
{
    MakeModuleFn make = TolvarFile().makeModule;
    ASSERT_NE(make, nullptr);
    ASSERT_NE(TolvarPassiveEntry(), nullptr);

    std::vector<Outcome> gui_alone, audio_alone;
    for (int i = 0; i < kObjects; ++i)
    {
        gui_alone.push_back(GuiAlone(make, i));
        audio_alone.push_back(AudioAlone(make, i));
    }

    std::vector<std::unique_ptr<GuiHost>> guis;
    std::vector<std::unique_ptr<AudioHost>> audios;
    std::set<void*> records;
    for (int i = 0; i < kObjects; ++i)
    {
        guis.push_back(std::make_unique<GuiHost>(make));
        audios.push_back(std::make_unique<AudioHost>(make));
        ASSERT_TRUE(guis.back()->Create());
        ASSERT_TRUE(audios.back()->Create());
        records.insert(guis.back()->RecordAddress());
        records.insert(audios.back()->RecordAddress());
    }
    // Every object has a record of its own while all of them live.
    ASSERT_EQ(records.size(), static_cast<size_t>(2 * kObjects));

    // Step by step across the crowd, visiting the objects in a different
    // order at every step and alternating the two sides.
    std::vector<Outcome> gui_together(kObjects), audio_together(kObjects);
    for (int step = 0; step < kGuiSteps || step < kAudioSteps; ++step)
        for (int visit = 0; visit < kObjects; ++visit)
        {
            const int i = (visit * 389 + step * 211) % kObjects;
            const int j = (visit * 677 + step * 97 + 500) % kObjects;
            if (step < kGuiSteps)
                GuiStep(*guis[i], i, step, gui_together[i]);
            if (step < kAudioSteps)
                AudioStep(*audios[j], j, step, audio_together[j]);
        }

    for (int i = 0; i < kObjects; ++i)
    {
        gui_together[i] = Finish(guis[i]->log, Trace(guis[i]->log), gui_together[i]);
        audio_together[i] = Finish(audios[i]->log, AudioTrace(audios[i]->log), audio_together[i]);
        ASSERT_EQ(gui_together[i], gui_alone[i]) << "GUI object " << i;
        ASSERT_EQ(audio_together[i], audio_alone[i]) << "audio object " << i;
        EXPECT_FALSE(guis[i]->Alive());
        EXPECT_FALSE(audios[i]->Alive());
        EXPECT_TRUE(guis[i]->breaches.empty()) << i;
        EXPECT_TRUE(audios[i]->breaches.empty()) << i;
    }
}

// The comparison above is only as good as the differences between objects:
// an object that answered with another's values must give a different
// outcome, so no two objects may give the same one.
TEST(ManyObjects, NoTwoObjectsGiveTheSameOutcome)
{
    MakeModuleFn make = TolvarFile().makeModule;
    ASSERT_NE(make, nullptr);
    std::set<std::string> gui_outcomes, audio_outcomes;
    for (int i = 0; i < 100; ++i)
    {
        gui_outcomes.insert(Text(GuiAlone(make, i)));
        audio_outcomes.insert(Text(AudioAlone(make, i)));
    }
    EXPECT_EQ(gui_outcomes.size(), 100u);
    EXPECT_EQ(audio_outcomes.size(), 100u);
}
