// The audio side of kx_Tolvar and the factory, through the built module's
// exports; a subclass shows which descriptions opening asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Module.h"
#include "pin_table.h"
#include "support.h"

namespace
{
class CountingModule : public Module
{
public:
    CountingModule(HostCallback callback, int32_t host_data) : Module(callback, host_data) {}
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        asked.push_back(index);
        return Module::GetPinProperties(index, properties);
    }
    std::vector<int32_t> asked;
};

int g_callback_calls = 0;
int32_t SE_CALL CountingCallback(void*, int32_t, int32_t, int32_t, void*, float)
{
    ++g_callback_calls;
    return 0;
}

class TolvarAudio : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.Create()); }
    AudioHost host{TolvarFile().makeModule};
};
}  // namespace

TEST(Factory, EachTypeGetsItsOwnRecord)
{
    MakeModuleFn make = TolvarFile().makeModule;
    g_callback_calls = 0;
    auto* audio = static_cast<AudioHostRecord*>(make(0, SE_OBJECT_AUDIO, CountingCallback, 77));
    auto* gui = static_cast<GuiHostRecord*>(make(0, SE_OBJECT_GUI, CountingCallback, 77));
    auto* audio2 = static_cast<AudioHostRecord*>(make(0, SE_OBJECT_AUDIO, CountingCallback, 0));
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(audio2, nullptr);
    EXPECT_EQ(audio->magic, 0x5345504c);
    EXPECT_EQ(audio->host_data, 77);
    EXPECT_EQ(gui->magic, 0x5345504d);
    EXPECT_EQ(gui->host_data, 77);
    EXPECT_NE(audio, audio2);
    EXPECT_NE(audio->object, audio2->object);
    EXPECT_EQ(g_callback_calls, 0);

    for (auto [index, type] : {std::pair{1, 1}, {0, 0}, {0, 3}, {-1, 2}, {0, -1}})
        EXPECT_EQ(make(index, type, CountingCallback, 0), nullptr) << index << " " << type;
    EXPECT_EQ(g_callback_calls, 0);

    EXPECT_EQ(audio->dispatcher(audio, MODULE_CLOSE, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(audio2->dispatcher(audio2, MODULE_CLOSE, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(g_callback_calls, 1) << "only the GUI object's request 22";
}

TEST_F(TolvarAudio, OpeningInstallsTheProcessRoutineBeforeAskingForPins)
{
    host.pin_count = 8;
    const ProcessEntry before = host.Record()->process_entry;
    host.Process(0, 64);
    EXPECT_TRUE(host.log.empty()) << "the default routine sends nothing";

    EXPECT_EQ(host.Send(MODULE_OPEN), 0);
    EXPECT_EQ(AudioTrace(host.log), "22:0 14:0");
    for (const HostRequestRecord& request : host.log)
        EXPECT_TRUE(request.value == 0 && request.ptr_null && Bits(request.opt) == 0);
    const ProcessEntry passive = host.Record()->process_entry;
    EXPECT_NE(passive, before);

    host.log.clear();
    host.Send(MODULE_OPEN);
    EXPECT_EQ(AudioTrace(host.log), "14:0") << "a second opening installs nothing new";
    EXPECT_EQ(host.Record()->process_entry, passive);
}

TEST_F(TolvarAudio, ThePassiveRoutineSendsOneRequestPerCall)
{
    host.Send(MODULE_OPEN);
    host.log.clear();
    for (auto [start, count] : {std::pair{0, 64}, {17, 1}, {-5, 0}, {0, INT32_MAX}})
        host.Process(start, count);
    EXPECT_EQ(AudioTrace(host.log), "10:0 10:0 10:0 10:0");
    for (const HostRequestRecord& request : host.log)
        EXPECT_TRUE(request.value == 0 && request.ptr_null && Bits(request.opt) == 0);
}

TEST_F(TolvarAudio, PinDescriptionsAnswerFromThePinTable)
{
    for (int32_t index = 0; index < PIN_COUNT; ++index)
    {
        SEPinProperties pin;
        memset(&pin, 0x5A, sizeof pin);
        EXPECT_EQ(host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &pin), 1) << index;
        EXPECT_EQ(pin.direction, index == PIN_ANIMATION_POSITION ? DR_OUT : DR_IN);
        EXPECT_EQ(pin.datatype, DT_FLOAT32);
        EXPECT_EQ(pin.flags, IO_UI_COMMUNICATION);
        EXPECT_EQ(pin.reserved1, 0x5A5A5A5A);
        EXPECT_EQ(pin.reserved3, 0x5A5A5A5A);
        if (index == PIN_ANIMATION_POSITION)
        {
            EXPECT_STREQ(pin.name, "Animation Position");
        }
    }
    for (int32_t index : {static_cast<int32_t>(PIN_COUNT), -1})
    {
        SEPinProperties pin;
        memset(&pin, 0, sizeof pin);
        EXPECT_EQ(host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &pin), 0) << index;
    }
    EXPECT_TRUE(host.log.empty());
}

TEST(TolvarOpening, NoDescriptionGetsAPin)
{
    struct Case
    {
        int32_t pin_count;
        bool array;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {8, true, {0, 1, 2, 3, 4, 5, 6, 5}},
        {1, true, {0, 1, 2, 3, 4, 5, 6, 5}},
        {0, false, {0, -1}},
        {-1, false, {0, -1}},
    };
    for (const Case& c : cases)
    {
        AudioHost host(MakeAudio<CountingModule>);
        host.pin_count = c.pin_count;
        ASSERT_TRUE(host.Create());
        host.Send(MODULE_OPEN);
        CountingModule* module = ObjectOf<CountingModule>(host);
        EXPECT_EQ(module->Pins() != nullptr, c.array) << c.pin_count;
        for (int32_t k = 0; k < module->PinCount(); ++k)
            EXPECT_EQ(module->Pins()[k].Module(), nullptr) << "pin " << k << " bound";
        EXPECT_EQ(module->asked, c.asked) << c.pin_count;
        EXPECT_EQ(AudioTrace(host.log), "22:0 14:0") << "no buffer requests";
    }
}

TEST_F(TolvarAudio, CloseAnswersOneOpenedOrNot)
{
    EXPECT_EQ(host.Close(), 1);
    AudioHost opened(TolvarFile().makeModule);
    opened.pin_count = 3;
    ASSERT_TRUE(opened.Create());
    opened.Send(MODULE_OPEN);
    opened.log.clear();
    EXPECT_EQ(opened.Close(), 1);
    EXPECT_TRUE(opened.log.empty());
}

TEST_F(TolvarAudio, ProcessInfoNamesTheInstalledRoutine)
{
    host.Send(MODULE_OPEN);
    const int32_t answer = host.Send(MODULE_PROCESS_INFO);
    if (!kAddressesFitAnswers)
        GTEST_SKIP() << "an address fits the 32-bit answer only in the 32-bit host process";
    const ProcessInfo* info = reinterpret_cast<const ProcessInfo*>(static_cast<intptr_t>(answer));
    EXPECT_EQ(info->word0, PROCESS_INFO_WORD0);
    EXPECT_EQ(info->word1, PROCESS_INFO_WORD1);
    EXPECT_EQ(info->word3, PROCESS_INFO_WORD3);
    uint32_t words[2];
    memcpy(words, info->process_function, sizeof words);
    EXPECT_EQ(words[0], reinterpret_cast<uintptr_t>(host.Record()->process_entry));
    EXPECT_EQ(words[1], 0u);
}
