// The simulated host itself, which every other suite relies on: what it
// answers, how deep its log says each request arrived, and how it reports a
// GUI object's own pin writes back (at once, later or never), with its cap
// on reports that cause more reports. The fixtures are modules small
// enough that every report can be traced to the write that caused it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SEGUI_base.h"
#include "SEModule_base.h"
#include "support.h"

namespace
{
// What the GUI fixture did, in order: "w0" before it writes pin 0, "r0=0.5"
// when a report of pin 0 reached it and it read 0.5 there, "end" when the
// request that made it write returns.
std::vector<std::string> g_events;

std::string Events()
{
    std::string text;
    for (const std::string& event : g_events)
        text += (text.empty() ? "" : " ") + event;
    return text;
}

float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

struct Write
{
    int32_t pin;
    float value;
};

// Writes the pins a test scripts when it receives GUI_REQUEST_2, and reads
// each reported pin. With `chain` set it then writes the reported pin one
// higher, so that every report causes another.
class WritingGui : public SEGUI_base
{
public:
    WritingGui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data) {}

    static std::vector<Write> script;
    static bool chain;

    void OnGuiRequest2(int32_t, void*) override
    {
        for (const Write& write : script)
        {
            g_events.push_back("w" + std::to_string(write.pin));
            GetPin(write.pin).SetValueFloat(write.value);
        }
        g_events.push_back("end");
    }

    void OnPinValueChanged(GuiPinRef& pin) override
    {
        const float value = pin.GetValueFloat();
        g_events.push_back("r" + std::to_string(pin.index) + "=" + FloatText(value));
        if (chain)
            pin.SetValueFloat(value + 1.0f);
    }
};
std::vector<Write> WritingGui::script;
bool WritingGui::chain = false;

class Reports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        WritingGui::script.clear();
        WritingGui::chain = false;
        ASSERT_TRUE(host.Create());
    }
    GuiHost host{MakeGui<WritingGui>};
};

const char* ModeName(ReportMode mode)
{
    return mode == ReportMode::Never ? "Never" : mode == ReportMode::AtOnce ? "AtOnce" : "Later";
}

// A GUI object that calls its host while it is being made, before the host
// knows its record.
class EagerGui : public SEGUI_base
{
public:
    EagerGui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data)
    {
        CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
    }
};

// Installs a routine that asks the clock, and describes one sample pin that
// repeats for every pin the host holds.
class ClockModule : public SEModule_base
{
public:
    ClockModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}

    std::vector<uint32_t> clocks;

    void Open() override
    {
        SetProcessFunction(static_cast<ProcessFunction>(&ClockModule::AskClock));
        SEModule_base::Open();
    }
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        if (index != 0)
            return false;
        properties->datatype = DT_FSAMPLE;
        properties->flags = IO_AUTO_REPEAT;
        return true;
    }
    void AskClock(int32_t, int32_t) { clocks.push_back(SampleClock()); }
};
}  // namespace

// Each mode, on the same two writes: never reported; reported from inside
// each write, one level deeper; or reported in order once the request that
// wrote has returned, at the depth of a request of its own.
TEST_F(Reports, EachModeDeliversTheWritesReportsWhereItSays)
{
    struct Case
    {
        ReportMode mode;
        const char* events;
        const char* trace;
    };
    const Case cases[] = {
        {ReportMode::Never, "w0 w1 end", "W0=0.5 W1=0.25"},
        {ReportMode::AtOnce, "w0 r0=0.5 w1 r1=0.25 end", "W0=0.5 >R0 W1=0.25 >R1"},
        {ReportMode::Later, "w0 w1 end r0=0.5 r1=0.25", "W0=0.5 W1=0.25 R0 R1"},
    };
    WritingGui::script = {{0, 0.5f}, {1, 0.25f}};
    for (const Case& c : cases)
    {
        GuiHost each(MakeGui<WritingGui>);
        ASSERT_TRUE(each.Create());
        each.report = c.mode;
        g_events.clear();
        EXPECT_EQ(each.Send(GUI_REQUEST_2), 0) << ModeName(c.mode);
        EXPECT_EQ(Events(), c.events) << ModeName(c.mode);
        EXPECT_EQ(Trace(each.log), c.trace) << ModeName(c.mode);
        EXPECT_EQ(each.Pin(0), 0.5f) << ModeName(c.mode);
        EXPECT_EQ(each.Pin(1), 0.25f) << ModeName(c.mode);
        EXPECT_EQ(each.dropped_reports, 0) << ModeName(c.mode);
    }
}

// Reported later, only a write that changes the pin's bits counts: the same
// value again, or the same NaN, is no change; -0 after 0, or another NaN,
// is one. Reported at once, every write is.
TEST_F(Reports, LaterReportsOnlyWritesThatChangeThePinsBits)
{
    const float nan = FromBits(0x7FC00000u);
    const float other_nan = FromBits(0x7FC00001u);
    WritingGui::script = {{0, 0.5f}, {0, 0.5f}, {1, -0.0f}, {2, 0.75f}, {3, nan}, {4, other_nan}};
    const struct
    {
        ReportMode mode;
        const char* reports;
    } cases[] = {
        {ReportMode::Later, "r0=0.5 r1=-0 r4=nan"},
        {ReportMode::AtOnce, "r0=0.5 r0=0.5 r1=-0 r2=0.75 r3=nan r4=nan"},
    };
    for (const auto& c : cases)
    {
        GuiHost each(MakeGui<WritingGui>);
        ASSERT_TRUE(each.Create());
        each.SetPin(2, 0.75f);
        each.SetPin(3, nan);
        each.SetPin(4, nan);
        each.report = c.mode;
        g_events.clear();
        each.Send(GUI_REQUEST_2);
        std::string reports;
        for (const std::string& event : g_events)
            if (event[0] == 'r')
                reports += (reports.empty() ? "" : " ") + event;
        EXPECT_EQ(reports, c.reports) << ModeName(c.mode);
        EXPECT_EQ(Bits(each.Pin(1)), Bits(-0.0f));
        EXPECT_EQ(Bits(each.Pin(4)), Bits(other_nan));
    }
}

TEST_F(Reports, AChangeFromOutsideIsStoredThenReportedInEveryMode)
{
    for (ReportMode mode : {ReportMode::Never, ReportMode::AtOnce, ReportMode::Later})
    {
        host.report = mode;
        host.log.clear();
        g_events.clear();
        host.ChangePin(5, 0.125f);
        EXPECT_EQ(Events(), "r5=0.125") << ModeName(mode);
        EXPECT_EQ(Trace(host.log), "R5") << ModeName(mode);
    }
    // Setting a pin stores it and tells no one.
    g_events.clear();
    host.log.clear();
    host.SetPin(5, 0.25f);
    EXPECT_EQ(host.Pin(5), 0.25f);
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(host.log.empty());
    // A pin never written reads 0.
    EXPECT_EQ(Bits(host.Pin(17)), 0u);
}

// Reports that cause reports: later ones go out in the order their writes
// came, each write's report after those already queued, until report_cap
// have gone out for one outermost request; the rest are counted, not sent.
TEST_F(Reports, LaterReportsStopAtTheCapPerOutermostRequest)
{
    host.report = ReportMode::Later;
    host.report_cap = 4;
    WritingGui::script = {{0, 1.0f}, {1, 1.0f}};
    WritingGui::chain = true;
    host.Send(GUI_REQUEST_2);
    EXPECT_EQ(Events(), "w0 w1 end r0=1 r1=1 r0=2 r1=2");
    EXPECT_EQ(host.dropped_reports, 2) << "the two queued when the cap was reached";
    EXPECT_EQ(host.Pin(0), 3.0f);
    EXPECT_EQ(host.Pin(1), 3.0f);
    for (const HostRequestRecord& request : host.log)
        EXPECT_EQ(request.depth, 1);

    // The count starts again with the next outermost request.
    g_events.clear();
    host.Send(GUI_REQUEST_2);
    EXPECT_EQ(Events(), "w0 w1 end r0=1 r1=1 r0=2 r1=2");
    EXPECT_EQ(host.dropped_reports, 4);
}

// Reported at once, each report is one level deeper than its write, and
// none is sent once the nesting would pass report_cap.
TEST_F(Reports, AtOnceReportsStopAtTheCapOfNesting)
{
    host.report = ReportMode::AtOnce;
    host.report_cap = 3;
    WritingGui::script = {{0, 1.0f}};
    WritingGui::chain = true;
    host.Send(GUI_REQUEST_2);
    EXPECT_EQ(Trace(host.log), "W0=1 >R0 >W0=2 >>R0 >>W0=3 >>>R0 >>>W0=4");
    EXPECT_EQ(Events(), "w0 r0=1 r0=2 r0=3 end");
    EXPECT_EQ(host.dropped_reports, 1);
    EXPECT_EQ(host.log.front().depth, 1);
    EXPECT_EQ(host.log.back().depth, 4);
    EXPECT_EQ(host.Pin(0), 4.0f);
}

// The observer hears of each request once the host has answered it: with
// the answer, the value the pin held (for a read, the value handed back),
// and the host's pins as the answer left them; a report the write causes
// comes after.
TEST_F(Reports, TheObserverIsToldOfEachRequestOnceItIsAnswered)
{
    host.report = ReportMode::AtOnce;
    host.SetPin(0, 0.25f);
    WritingGui::script = {{0, 0.5f}};
    std::vector<std::string> told;
    host.observer = [&](const HostRequestRecord& request) {
        told.push_back(Trace({request}) + " answer " + std::to_string(request.answer) + " held " +
                       FloatText(request.held) + " pin " + FloatText(host.Pin(request.index)) + " after " +
                       std::to_string(g_events.size()));
    };
    host.Send(GUI_REQUEST_2);
    EXPECT_EQ(Events(), "w0 r0=0.5 end");
    EXPECT_THAT(told, ::testing::ElementsAre("W0=0.5 answer 1 held 0.25 pin 0.5 after 1",
                                             ">R0 answer 1 held 0.5 pin 0.5 after 1"));
}

TEST(HostRules, ARequestAfterCloseIsABreachAnsweredZero)
{
    GuiHost gui(MakeGui<WritingGui>);
    AudioHost audio(MakeAudio<ClockModule>);
    ASSERT_TRUE(gui.Create());
    ASSERT_TRUE(audio.Create());
    EXPECT_EQ(gui.Close(), 1);
    EXPECT_EQ(audio.Close(), 1);
    EXPECT_FALSE(gui.Alive());
    EXPECT_FALSE(audio.Alive());
    EXPECT_TRUE(gui.breaches.empty());
    EXPECT_EQ(gui.Send(GUI_REQUEST_10), 0);
    EXPECT_EQ(audio.Send(MODULE_PROCESS_INFO), 0);
    EXPECT_THAT(gui.breaches, ::testing::ElementsAre(::testing::HasSubstr("closed")));
    EXPECT_THAT(audio.breaches, ::testing::ElementsAre(::testing::HasSubstr("closed")));
}

TEST(HostRules, ACallWithARecordNoHostKnowsIsSetAside)
{
    const size_t before = HostSide::OrphanRequests().size();
    GuiHost host(MakeGui<EagerGui>);
    ASSERT_TRUE(host.Create());
    EXPECT_EQ(HostSide::OrphanRequests().size(), before + 1);
    EXPECT_THAT(HostSide::OrphanRequests().back(), ::testing::HasSubstr("request 22"));
    EXPECT_TRUE(host.log.empty()) << "the call was recorded against an object the host did not know yet";
}

TEST(HostRules, APinReadWithoutABufferIsABreach)
{
    GuiHost host(MakeGui<WritingGui>);
    ASSERT_TRUE(host.Create());
    SEGUI_base* object = static_cast<SEGUI_base*>(host.Record()->object);
    EXPECT_EQ(object->CallHost(GUIHOST_GET_PIN_VALUE, 2, 0, nullptr, 0.0f), 0);
    EXPECT_THAT(host.breaches, ::testing::ElementsAre(::testing::HasSubstr("without a buffer")));
    EXPECT_EQ(Trace(host.log), "R2") << "logged all the same";
}

TEST(AudioHostAnswers, TheClockMovesByEachBlockAndJumpsToEachEvent)
{
    AudioHost host(MakeAudio<ClockModule>);
    ASSERT_TRUE(host.Create());
    host.Send(MODULE_OPEN);
    ClockModule* module = ObjectOf<ClockModule>(host);
    host.log.clear();
    host.clock = 100;
    host.Process(0, 64);
    host.Process(0, 16);
    EXPECT_THAT(module->clocks, ::testing::ElementsAre(100u, 164u));
    EXPECT_EQ(host.clock, 180u);
    // The process routine runs inside a call of the host's own.
    EXPECT_EQ(AudioTrace(host.log), "3:0 3:0");
    for (const HostRequestRecord& request : host.log)
        EXPECT_EQ(request.depth, 1);

    // Delivered at its time stamp: the clock is there when the object asks.
    host.Deliver(HostEvent{500, EVENT_TYPE_2, 0, 0, 0, 0});
    EXPECT_EQ(host.clock, 500u);
    // Delivered now: the clock stays where it is.
    host.DeliverNow(HostEvent{500, EVENT_TYPE_2, 0, 0, 0, 0});
    EXPECT_EQ(host.clock, 500u);
    EXPECT_EQ(AudioTrace(host.log), "3:0 3:0 3:0 3:0");
}

TEST(AudioHostAnswers, EachPinTheHostHoldsGetsABufferOfItsOwn)
{
    AudioHost host(MakeAudio<ClockModule>);
    host.pin_count = 3;
    host.buffer_size = 16;
    ASSERT_TRUE(host.Create());
    host.Send(MODULE_OPEN);
    EXPECT_EQ(AudioTrace(host.log), "22:0 14:0 7:0 7:1 7:2");
    ASSERT_EQ(host.buffers.size(), 3u);
    for (const std::vector<float>& buffer : host.buffers)
        EXPECT_EQ(buffer, std::vector<float>(16, 0.0f));
    EXPECT_NE(host.buffers[0].data(), host.buffers[1].data());
    EXPECT_TRUE(host.breaches.empty());

    // A pin the host does not hold has no buffer.
    SEModule_base* module = ObjectOf<SEModule_base>(host);
    for (int32_t pin : {3, -1})
        EXPECT_EQ(module->CallHost(HOST_GET_PIN_BUFFER, pin, 0, nullptr, 0.0f), 0) << pin;
    EXPECT_THAT(host.breaches,
                ::testing::ElementsAre(::testing::HasSubstr("does not hold"), ::testing::HasSubstr("does not hold")));
    if (!kAddressesFitAnswers)
        GTEST_SKIP() << "a buffer's address fits the host's answer only in the 32-bit host process";
    for (int32_t pin = 0; pin < 3; ++pin)
    {
        float* buffer;
        memcpy(&buffer, module->Pins()[pin].Variable(), sizeof buffer);
        EXPECT_EQ(buffer, host.buffers[static_cast<size_t>(pin)].data()) << pin;
    }
}
