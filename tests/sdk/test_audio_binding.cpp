// The audio-side binding: the record, request dispatch, the path to the
// host and the process routine, with modules derived from the binding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "SEModule_base.h"
#include "se_entries.h"
#include "support.h"

// The record holds the object's address and the object owns its pins: no
// object may be copied or moved.
static_assert(!std::is_copy_constructible<SEModule_base>::value && !std::is_copy_assignable<SEModule_base>::value &&
                  !std::is_move_constructible<SEModule_base>::value && !std::is_move_assignable<SEModule_base>::value,
              "an audio object must stay where its record says it is");

// The request codes are the host's: the tables below use their names.
static_assert(MODULE_OPEN == 0 && MODULE_CLOSE == 1 && MODULE_SET_SAMPLE_RATE == 2 && MODULE_SET_BLOCK_SIZE == 3 &&
                  MODULE_GET_PIN_PROPERTIES == 6 && MODULE_REQUEST_7 == 7 && MODULE_REQUEST_8 == 8 &&
                  MODULE_REQUEST_10 == 10 && MODULE_REQUEST_12 == 12 && MODULE_PROCESS_INFO == 13,
              "host to audio object");
static_assert(HOST_GET_SAMPLE_CLOCK == 3 && HOST_GET_PIN_BUFFER == 7 && HOST_REQUEST_10 == 10 &&
                  HOST_GET_PIN_COUNT == 14 && HOST_PROCESS_CHANGED == 22,
              "audio object to host");
static_assert(EVENT_PIN_STATUS == 0 && EVENT_TYPE_2 == 2 && EVENT_DEFERRED_CALL == 21, "event types");
// The constant words of the answers, as the host expects to read them.
static_assert(PROCESS_INFO_WORD0 == 1 && PROCESS_INFO_WORD1 == 8 && PROCESS_INFO_WORD3 == 1002,
              "the process information's words");

namespace
{
std::vector<std::string> g_calls;

class RecordingModule : public SEModule_base
{
public:
    RecordingModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}
    ~RecordingModule() override { g_calls.push_back("~RecordingModule"); }

    void Close() override { g_calls.push_back("Close"); }
    void SetSampleRate(float rate) override
    {
        g_calls.push_back("SetSampleRate " + std::to_string(static_cast<int>(rate)));
        SEModule_base::SetSampleRate(rate);
    }
    void SetBlockSize(int32_t size) override
    {
        g_calls.push_back("SetBlockSize " + std::to_string(size));
        SEModule_base::SetBlockSize(size);
    }
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        g_calls.push_back("GetPinProperties " + std::to_string(index));
        if (index != 0)
            return false;
        properties->direction = DR_OUT;
        return true;
    }
    void OnModuleRequest8() override { g_calls.push_back("8"); }
    void OnModuleRequest8Index(int32_t index) override { g_calls.push_back("8 index " + std::to_string(index)); }
    void OnModuleRequest12(int32_t value, int32_t index, void* ptr) override
    {
        g_calls.push_back("12 " + std::to_string(value) + " " + std::to_string(index) + (ptr ? " p" : " null"));
    }
    void Open() override { g_calls.push_back("Open"); }

    // A second routine to install beside the default one.
    void OtherProcess(int32_t, int32_t) { g_calls.push_back("OtherProcess"); }
    void Install() { SetProcessFunction(static_cast<ProcessFunction>(&RecordingModule::OtherProcess)); }
    void Reinstall() { SetProcessFunction(&SEModule_base::DefaultProcess); }
};

class AudioBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        ASSERT_TRUE(host.Create());
    }
    RecordingModule* object() { return ObjectOf<RecordingModule>(host); }

    AudioHost host{MakeAudio<RecordingModule>};
    int marker = 0;
};
}  // namespace

TEST_F(AudioBinding, RecordOfANewObject)
{
    const AudioHostRecord* record = host.Record();
    EXPECT_EQ(record->magic, 0x5345504c);
    EXPECT_EQ(memcmp(record, "LPES", 4), 0);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->host_data, kAudioHostData);
    EXPECT_EQ(record->object, static_cast<SEModule_base*>(object()));
    EXPECT_EQ(record->reserved0, 0);
    EXPECT_EQ(record->dispatcher, &AudioDispatcherEntry);
    EXPECT_NE(record->process_entry, nullptr);
    EXPECT_EQ(record->event_entry, &AudioEventEntry);
    for (int32_t word : record->reserved)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(object()->SampleRate(), 44100.0f);
    EXPECT_EQ(object()->BlockSize(), 1024);
    EXPECT_EQ(object()->Pins(), nullptr);
    EXPECT_TRUE(host.log.empty()) << "construction calls the host";

    // The routine installed at construction does nothing: it reaches
    // neither the host nor a hook.
    host.Process(0, 64);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AudioBinding, EachRequestReachesItsOperation)
{
    struct Case
    {
        int32_t request, index, value;
        float opt;
        int32_t answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {MODULE_OPEN, 0, 0, 0.0f, 0, {"Open"}},
        {MODULE_SET_SAMPLE_RATE, 7, 9, 48000.0f, 0, {"SetSampleRate 48000"}},
        {MODULE_SET_BLOCK_SIZE, 7, 256, 2.0f, 0, {"SetBlockSize 256"}},
        {MODULE_GET_PIN_PROPERTIES, 0, 0, 0.0f, 1, {"GetPinProperties 0"}},
        {MODULE_GET_PIN_PROPERTIES, 1, 0, 0.0f, 0, {"GetPinProperties 1"}},
        {MODULE_REQUEST_8, 0, 0, 0.0f, 0, {"8"}},
        {MODULE_REQUEST_8, -3, 0, 0.0f, 0, {"8"}},
        {MODULE_REQUEST_8, 5, 0, 0.0f, 0, {"8", "8 index 5"}},
        {MODULE_REQUEST_12, 3, 9, 0.0f, 0, {"12 9 3 p"}},
    };
    for (const Case& c : cases)
    {
        g_calls.clear();
        SEPinProperties pin;
        memset(&pin, 0x5A, sizeof pin);
        pin.flags = 0;
        void* ptr = c.request == MODULE_GET_PIN_PROPERTIES ? static_cast<void*>(&pin) : &marker;
        EXPECT_EQ(host.Send(c.request, c.index, c.value, ptr, c.opt), c.answer) << c.request;
        EXPECT_EQ(g_calls, c.calls) << c.request;
    }
    EXPECT_EQ(object()->SampleRate(), 48000.0f);
    EXPECT_EQ(object()->BlockSize(), 256);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(AudioBinding, PinDescriptionRequestPassesTheHostsRecordUncleared)
{
    SEPinProperties pin;
    memset(&pin, 0x5A, sizeof pin);
    pin.flags = IO_PRIVATE;
    EXPECT_EQ(host.Send(MODULE_GET_PIN_PROPERTIES, 0, 0, &pin), 1);
    EXPECT_EQ(pin.direction, DR_OUT);
    EXPECT_EQ(pin.datatype, 0x5A5A5A5A);
    EXPECT_EQ(host.Send(MODULE_GET_PIN_PROPERTIES, 3, 0, &pin), 0);
    EXPECT_EQ(pin.reserved1, 0x5A5A5A5A);
}

TEST_F(AudioBinding, CodesWithoutAnActionReachNothing)
{
    for (int32_t request : {4, 5, 9, 11, 14, 255, -1, INT32_MIN})
        EXPECT_EQ(host.Send(request, 5, 5, &marker, 1.0f), 0) << request;
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(AudioBinding, CloseRunsCloseThenTheDestructorsAndCallsNoHost)
{
    EXPECT_EQ(host.Close(), 1);
    EXPECT_THAT(g_calls, ::testing::ElementsAre("Close", "~RecordingModule"));
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(host.Alive());
}

TEST_F(AudioBinding, InstallingARoutineRewritesTheEntryThenTellsTheHost)
{
    const ProcessEntry before = host.Record()->process_entry;
    object()->Reinstall();
    EXPECT_TRUE(host.log.empty()) << "installing the routine already installed";
    EXPECT_EQ(host.Record()->process_entry, before);

    // When the host is told, the entry already holds the new routine: the
    // entry it sees then is the one that runs OtherProcess.
    ProcessEntry seen = nullptr;
    host.observer = [&](const HostRequestRecord&) { seen = host.Record()->process_entry; };
    object()->Install();
    host.observer = nullptr;
    EXPECT_EQ(AudioTrace(host.log), "22:0");
    EXPECT_EQ(host.log[0].value, 0);
    EXPECT_TRUE(host.log[0].ptr_null);
    EXPECT_EQ(Bits(host.log[0].opt), 0u);
    EXPECT_NE(seen, before);
    EXPECT_EQ(host.Record()->process_entry, seen);

    host.Process(0, 64);
    EXPECT_THAT(g_calls, ::testing::ElementsAre("OtherProcess"));
    object()->Install();
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(AudioBinding, TheSampleClockIsAskedOnEveryCall)
{
    host.clock = 41;
    EXPECT_EQ(object()->SampleClock(), 41u);
    host.clock = 0xFFFFFFF0u;
    EXPECT_EQ(object()->SampleClock(), 0xFFFFFFF0u);
    EXPECT_EQ(AudioTrace(host.log), "3:0 3:0");
}

TEST_F(AudioBinding, ProcessInfoIsOneRecordRewrittenByEachRequest)
{
    AudioHost second(MakeAudio<RecordingModule>);
    ASSERT_TRUE(second.Create());
    const int32_t first_answer = host.Send(MODULE_PROCESS_INFO);
    const int32_t second_answer = second.Send(MODULE_PROCESS_INFO);
    EXPECT_EQ(first_answer, second_answer);
    if (!kAddressesFitAnswers)
        GTEST_SKIP() << "an address fits the 32-bit answer only in the 32-bit host process";
    const ProcessInfo* info = reinterpret_cast<const ProcessInfo*>(static_cast<intptr_t>(second_answer));
    EXPECT_EQ(info->word0, PROCESS_INFO_WORD0);
    EXPECT_EQ(info->word1, PROCESS_INFO_WORD1);
    EXPECT_EQ(info->word3, PROCESS_INFO_WORD3);
    ProcessFunction installed;
    memcpy(&installed, info->process_function, sizeof installed);
    EXPECT_TRUE(installed == &SEModule_base::DefaultProcess);
    uint32_t words[2];
    memcpy(words, info->process_function, sizeof words);
    EXPECT_EQ(words[0], reinterpret_cast<uintptr_t>(second.Record()->process_entry));
    EXPECT_EQ(words[1], 0u);
}

TEST(AudioBindingWithoutHost, EveryRequestToTheHostAnswersZero)
{
    AudioHost host(MakeAudio<SEModule_base>);
    ASSERT_TRUE(host.Create(0, false));
    SEModule_base* object = ObjectOf<SEModule_base>(host);
    EXPECT_EQ(object->SampleClock(), 0u);
    EXPECT_EQ(object->CallHost(HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
    host.Send(MODULE_OPEN);
    EXPECT_EQ(object->Pins(), nullptr);
    host.Deliver(HostEvent{0, EVENT_TYPE_2, 0, 0, 0, 0});
    EXPECT_TRUE(host.log.empty());
}
