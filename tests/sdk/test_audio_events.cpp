// Timed events: the sample-clock check, pin status, the type-2 hook and
// deferred calls of the object's own routines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SEModule_base.h"
#include "support.h"

namespace
{
std::vector<std::string> g_calls;

class EventModule : public SEModule_base
{
public:
    EventModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}

    // Every description gets a pin of its own.
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        if (index < 0 || index > 2)
            return false;
        properties->datatype = DT_INT32;
        return true;
    }
    void OnPinStatusChanged(SEPin* pin) override
    {
        g_calls.push_back("status pin " + std::to_string(pin->Index()) + " = " + std::to_string(pin->Status()) +
                          (pin == &Pins()[pin->Index()] ? "" : " (not in the array)"));
    }
    void OnEventType2(uint32_t time_stamp, int32_t param1, int16_t param2) override
    {
        g_calls.push_back("type2 " + std::to_string(time_stamp) + " " + std::to_string(param1) + " " +
                          std::to_string(param2));
    }
    void Close() override { g_calls.push_back("EventModule::Close"); }

    void Deferred() { g_calls.push_back("Deferred on " + std::string(this == self ? "self" : "other")); }
    EventModule* self = this;
};

// The code word of an argument-less member routine with adjustment 0, as a
// host puts it into an event.
int32_t WordOf(void (SEModule_base::*routine)())
{
    uintptr_t words[2];
    static_assert(sizeof routine == sizeof words, "code word and adjustment word");
    memcpy(words, &routine, sizeof words);
    EXPECT_EQ(words[1], 0u);
    EXPECT_LE(words[0], UINT32_MAX);
    return static_cast<int32_t>(static_cast<uint32_t>(words[0]));
}

class Events : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        host.pin_count = 3;
        ASSERT_TRUE(host.Create());
        host.Send(MODULE_OPEN);
        host.clock = 500;
        host.log.clear();
    }
    EventModule* object() { return ObjectOf<EventModule>(host); }
    AudioHost host{MakeAudio<EventModule>};
};
}  // namespace

TEST_F(Events, APinStatusReachesItsPinAndTheHook)
{
    host.Deliver(HostEvent{700, EVENT_PIN_STATUS, 2, 0, 1, 0});
    EXPECT_THAT(g_calls, ::testing::ElementsAre("status pin 1 = 2"));
    EXPECT_EQ(object()->Pins()[1].Status(), 2);
    EXPECT_EQ(object()->Pins()[0].Status(), 0);
}

TEST_F(Events, StatusOneIsSeenOnlyByTheHook)
{
    host.Deliver(HostEvent{700, EVENT_PIN_STATUS, 1, 0, 1, 0});
    EXPECT_THAT(g_calls, ::testing::ElementsAre("status pin 1 = 1"));
    EXPECT_EQ(object()->Pins()[1].Status(), 0);
}

TEST_F(Events, AnUnboundPinStoresItsStatusAndTellsNoOne)
{
    // Three descriptions bind pins 0 to 2; a fourth host pin stays unbound.
    AudioHost wide(MakeAudio<EventModule>);
    wide.pin_count = 4;
    ASSERT_TRUE(wide.Create());
    wide.Send(MODULE_OPEN);
    wide.Deliver(HostEvent{9, EVENT_PIN_STATUS, 2, 0, 3, 0});
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ObjectOf<EventModule>(wide)->Pins()[3].Status(), 2);
}

TEST_F(Events, TypeTwoSignExtendsItsSixteenBitArgument)
{
    struct Case
    {
        int32_t param2;
        const char* call;
    };
    const Case cases[] = {
        {0x0001FFFF, "type2 42 7 -1"},
        {0x00008000, "type2 42 7 -32768"},
        {0x00007FFF, "type2 42 7 32767"},
        {static_cast<int32_t>(0xABCD0005), "type2 42 7 5"},
    };
    for (const Case& c : cases)
    {
        g_calls.clear();
        host.Deliver(HostEvent{42, EVENT_TYPE_2, 7, c.param2, 99, 0});
        EXPECT_THAT(g_calls, ::testing::ElementsAre(c.call));
    }
}

TEST_F(Events, OtherTypesOnlyAskTheClock)
{
    for (int32_t type : {1, 3, 6, 20, 22, -1})
    {
        host.log.clear();
        host.Deliver(HostEvent{800, type, 1, 1, 1, 0});
        EXPECT_EQ(AudioTrace(host.log), "3:0") << type;
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Events, EveryEventAsksTheClockOnceAndFirst)
{
    host.observer = [&](const HostRequestRecord& request) {
        g_calls.push_back(std::string("host ") + AudioHostRequestName(request.code));
    };
    host.Deliver(HostEvent{1, EVENT_PIN_STATUS, 5, 0, 0, 0});
    host.Deliver(HostEvent{2, EVENT_TYPE_2, 0, 0, 0, 0});
    host.Deliver(HostEvent{3, EVENT_DEFERRED_CALL, 0, 0, WordOf(&SEModule_base::Close), 0});
    EXPECT_THAT(g_calls,
                ::testing::ElementsAre("host HOST_GET_SAMPLE_CLOCK", "status pin 0 = 5", "host HOST_GET_SAMPLE_CLOCK",
                                       "type2 2 0 0", "host HOST_GET_SAMPLE_CLOCK", "EventModule::Close"));
}

TEST_F(Events, ADeferredVirtualCallRunsTheObjectsOwnVersion)
{
    const int32_t word = WordOf(&SEModule_base::Close);
    EXPECT_EQ(word & 1, 1) << "a virtual routine's word is odd";
    host.Deliver(HostEvent{600, EVENT_DEFERRED_CALL, 0, 0, word, 0});
    EXPECT_THAT(g_calls, ::testing::ElementsAre("EventModule::Close"));
}

TEST_F(Events, ADeferredCallOfANonVirtualRoutineRunsItOnTheObject)
{
    uintptr_t words[2];
    void (EventModule::*routine)() = &EventModule::Deferred;
    memcpy(words, &routine, sizeof words);
    if (words[0] > UINT32_MAX)
        GTEST_SKIP() << "a routine's address fits the event's word only in the 32-bit host process";
    const auto as_base = static_cast<void (SEModule_base::*)()>(routine);
    host.Deliver(HostEvent{600, EVENT_DEFERRED_CALL, 0, 0, WordOf(as_base), 0});
    EXPECT_THAT(g_calls, ::testing::ElementsAre("Deferred on self"));
}

TEST(DeferredOpen, AWordNamingOpenBySlotOpensTheModule)
{
    // Slots: the destructor's two, OnPinStatusChanged, HandleEvent, Dispatch,
    // then Open; a virtual routine's word is one plus its byte offset.
    const int32_t word = static_cast<int32_t>(1 + 5 * sizeof(void*));
    EXPECT_EQ(word, WordOf(&SEModule_base::Open));

    AudioHost host(TolvarFile().makeModule);
    ASSERT_TRUE(host.Create());
    host.clock = 77;
    host.Deliver(HostEvent{77, EVENT_DEFERRED_CALL, 0, 0, word, 0});
    EXPECT_EQ(AudioTrace(host.log), "3:0 22:0 14:0");
}
