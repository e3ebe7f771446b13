// Opening: the pin count, the walk over the descriptions, storage by data
// type and the repeat of the last description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SEModule_base.h"
#include "support.h"

namespace
{
struct Description
{
    int32_t datatype;
    int32_t flags;
    void* variable;
};

// A module whose descriptions each test sets, recording which it was asked for.
class DescribedModule : public SEModule_base
{
public:
    DescribedModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}

    static std::vector<Description> descriptions;
    std::vector<int32_t> asked;

    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        asked.push_back(index);
        if (index < 0 || static_cast<size_t>(index) >= descriptions.size())
            return false;
        const Description& d = descriptions[static_cast<size_t>(index)];
        properties->datatype = d.datatype;
        properties->flags = d.flags;
        properties->variable_address = d.variable;
        properties->name = "pin";
        return true;
    }
};
std::vector<Description> DescribedModule::descriptions;

class Opening : public ::testing::Test
{
protected:
    DescribedModule* Open(std::vector<Description> descriptions, int32_t pin_count)
    {
        DescribedModule::descriptions = std::move(descriptions);
        host.pin_count = pin_count;
        EXPECT_TRUE(host.Create());
        host.Send(MODULE_OPEN);
        return ObjectOf<DescribedModule>(host);
    }
    AudioHost host{MakeAudio<DescribedModule>};
};

float FloatAt(const SEPin& pin)
{
    float value;
    memcpy(&value, pin.Variable(), sizeof value);
    return value;
}
}  // namespace

TEST_F(Opening, GuiOnlyDescriptionsGetNoPinAndTakeNoNumber)
{
    DescribedModule* module = Open({{DT_FLOAT32, 0, nullptr},
                                    {DT_FLOAT32, IO_UI_COMMUNICATION, nullptr},
                                    {DT_INT32, IO_UI_COMMUNICATION | IO_UI_DUAL, nullptr}},
                                   2);
    ASSERT_NE(module->Pins(), nullptr);
    ASSERT_EQ(module->PinCount(), 2);
    const SEPin& first = module->Pins()[0];
    const SEPin& second = module->Pins()[1];
    EXPECT_EQ(first.Module(), module);
    EXPECT_EQ(first.Index(), 0);
    EXPECT_EQ(first.Datatype(), DT_FLOAT32);
    EXPECT_EQ(second.Module(), module);
    EXPECT_EQ(second.Index(), 1);
    EXPECT_EQ(second.Datatype(), DT_INT32);
    EXPECT_EQ(AudioTrace(host.log), "14:0");
    EXPECT_THAT(module->asked, ::testing::ElementsAre(0, 1, 2, 3, 2));
}

TEST_F(Opening, TheLastDescriptionRepeatsForTheRemainingPins)
{
    DescribedModule* module = Open({{DT_INT16, 0, nullptr}, {DT_FLOAT32, IO_AUTO_REPEAT, nullptr}}, 5);
    ASSERT_EQ(module->PinCount(), 5);
    for (int32_t k = 1; k < 5; ++k)
    {
        const SEPin& pin = module->Pins()[k];
        EXPECT_EQ(pin.Module(), module) << k;
        EXPECT_EQ(pin.Index(), k) << k;
        EXPECT_EQ(pin.Datatype(), DT_FLOAT32) << k;
        ASSERT_NE(pin.Variable(), nullptr) << k;
        EXPECT_EQ(FloatAt(pin), 0.0f) << k;
        // Each pin holds its value in storage of its own.
        EXPECT_NE(pin.Variable(), module->Pins()[k - 1].Variable()) << k;
    }
    EXPECT_THAT(module->asked, ::testing::ElementsAre(0, 1, 2, 1));
}

TEST_F(Opening, RepeatedPinsHoldTheirValuesThemselves)
{
    // The repeat takes the description's data type, never its variable.
    float variable = 0.5f;
    DescribedModule* module = Open({{DT_FLOAT32, IO_AUTO_REPEAT, &variable}}, 3);
    EXPECT_EQ(module->Pins()[0].Variable(), &variable);
    for (int32_t k = 1; k < 3; ++k)
    {
        const SEPin& pin = module->Pins()[k];
        ASSERT_NE(pin.Variable(), nullptr) << k;
        EXPECT_NE(pin.Variable(), static_cast<void*>(&variable)) << k;
        EXPECT_EQ(FloatAt(pin), 0.0f) << k;
    }
    EXPECT_EQ(variable, 0.5f);
}

TEST_F(Opening, SamplePinsAskForTheirBuffersInOrder)
{
    DescribedModule* module = Open({{DT_FSAMPLE, 0, nullptr}, {DT_FSAMPLE, IO_AUTO_REPEAT, nullptr}}, 4);
    EXPECT_EQ(AudioTrace(host.log), "14:0 7:0 7:1 7:2 7:3");
    for (const HostRequestRecord& request : host.log)
        EXPECT_TRUE(request.ptr_null && request.value == 0 && Bits(request.opt) == 0);
    if (!kAddressesFitAnswers)
        GTEST_SKIP() << "buffer addresses fit the host's answer only in the 32-bit host process";
    for (int32_t k = 0; k < 4; ++k)
    {
        float* buffer;
        memcpy(&buffer, module->Pins()[k].Variable(), sizeof buffer);
        EXPECT_EQ(buffer, host.buffers[static_cast<size_t>(k)].data()) << k;
    }
}

TEST_F(Opening, StorageByDataType)
{
    struct Case
    {
        int32_t datatype;
        bool storage;
    };
    const Case cases[] = {{DT_INT16, true}, {DT_BYTE, true}, {DT_FLOAT32, true}, {DT_INT32, true}, {1, false},
                          {2, false},       {3, false},      {7, false},         {9, false},       {0x7FFF, false}};
    for (const Case& c : cases)
    {
        DescribedModule::descriptions = {{c.datatype, 0, nullptr}};
        AudioHost one(MakeAudio<DescribedModule>);
        one.pin_count = 1;
        ASSERT_TRUE(one.Create());
        one.Send(MODULE_OPEN);
        const SEPin& pin = ObjectOf<DescribedModule>(one)->Pins()[0];
        EXPECT_EQ(pin.Datatype(), c.datatype);
        EXPECT_EQ(pin.Variable() != nullptr, c.storage) << c.datatype;
        if (c.storage)
        {
            uint32_t word;
            memcpy(&word, pin.Variable(), sizeof word);
            EXPECT_EQ(word, 0u) << c.datatype;
        }
        EXPECT_EQ(AudioTrace(one.log), "14:0") << c.datatype;
    }
}

TEST_F(Opening, AModuleVariableIsUsedWhateverTheType)
{
    for (int32_t datatype : {0, 4, 5, 6, 8, 3})
    {
        int32_t variable = 0x1234;
        DescribedModule::descriptions = {{datatype, 0, &variable}};
        AudioHost one(MakeAudio<DescribedModule>);
        one.pin_count = 1;
        ASSERT_TRUE(one.Create());
        one.Send(MODULE_OPEN);
        EXPECT_EQ(ObjectOf<DescribedModule>(one)->Pins()[0].Variable(), &variable) << datatype;
        EXPECT_EQ(variable, 0x1234) << datatype;
        EXPECT_EQ(AudioTrace(one.log), "14:0") << "no buffer request for a pin with a variable";
    }
}

TEST_F(Opening, MoreDescriptionsThanPinsStopsTheWalk)
{
    DescribedModule* module = Open({{DT_INT32, 0, nullptr}, {DT_INT32, 0, nullptr}, {DT_INT32, 0, nullptr}}, 1);
    EXPECT_EQ(module->Pins()[0].Module(), module);
    EXPECT_THAT(module->asked, ::testing::ElementsAre(0, 1, 0));
}

TEST_F(Opening, MorePinsThanDescriptionsLeavesTheRestClear)
{
    DescribedModule* module = Open({{DT_INT32, 0, nullptr}}, 3);
    EXPECT_EQ(module->Pins()[0].Module(), module);
    for (int32_t k = 1; k < 3; ++k)
    {
        const SEPin& pin = module->Pins()[k];
        EXPECT_EQ(pin.Module(), nullptr) << k;
        EXPECT_EQ(pin.Variable(), nullptr) << k;
        EXPECT_EQ(pin.Status(), 0) << k;
    }
}

TEST_F(Opening, NoHostPinsMeansNoArray)
{
    for (int32_t count : {0, -1, INT32_MIN})
    {
        DescribedModule::descriptions = {{DT_INT32, 0, nullptr}};
        AudioHost one(MakeAudio<DescribedModule>);
        one.pin_count = count;
        ASSERT_TRUE(one.Create());
        one.Send(MODULE_OPEN);
        DescribedModule* module = ObjectOf<DescribedModule>(one);
        EXPECT_EQ(module->Pins(), nullptr) << count;
        EXPECT_THAT(module->asked, ::testing::ElementsAre(0, -1)) << count;
    }
}

TEST_F(Opening, ASecondOpeningReplacesThePins)
{
    DescribedModule* module = Open({{DT_FLOAT32, IO_AUTO_REPEAT, nullptr}}, 2);
    host.pin_count = 5;
    host.log.clear();
    host.Send(MODULE_OPEN);
    EXPECT_EQ(AudioTrace(host.log), "14:0");
    ASSERT_EQ(module->PinCount(), 5);
    EXPECT_EQ(module->Pins()[4].Module(), module);
    // With no pins announced the second time, the first ones stay.
    host.pin_count = 0;
    host.Send(MODULE_OPEN);
    EXPECT_EQ(module->PinCount(), 5);
}

TEST_F(Opening, AnArrayTooLargeForMemoryGivesNoPins)
{
    DescribedModule* module = Open({{DT_FLOAT32, IO_AUTO_REPEAT, nullptr}}, INT32_MAX);
    if (module->Pins() != nullptr)
        GTEST_SKIP() << "this machine granted the whole array";
    EXPECT_EQ(module->PinCount(), 0);
    EXPECT_THAT(module->asked, ::testing::ElementsAre(0, -1));
}
