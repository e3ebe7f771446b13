// Breaches of the host's side of the contract end the process through the
// runtime's assertion routine, reporting the expression and its source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SEModule_base.h"
#include "se_contract.h"
#include "support.h"

namespace
{
// What the platform's assertion routine prints for a failed check.
::testing::Matcher<const std::string&> FailedCheck(const std::string& expression, const std::string& source)
{
#if defined(_WIN32)
    return ::testing::HasSubstr("Assertion failed: " + expression + ", file " + source + ", line ");
#else
    return ::testing::AllOf(::testing::HasSubstr(source + ":"),
                            ::testing::HasSubstr("Assertion `" + expression + "' failed."));
#endif
}

class DescribingModule : public SEModule_base
{
public:
    DescribingModule(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data) {}
    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
        if (index != 0)
            return false;
        properties->direction = DR_IN;
        properties->flags = IO_PATCH_STORE;
        return true;
    }
};

// The texts are part of the contract: hosts that recognise a failed check
// match them, so they may not drift with the binding's code.
static_assert(SESameText(SE_SOURCE_GUI, "SEGUI_base") && SESameText(SE_SOURCE_AUDIO, "SEModule_base"), "sources");
static_assert(SESameText(SE_CHECK_GUI_CALLBACK, "seaudioMaster"), "callback check");
static_assert(SESameText(SE_CHECK_NEVER_SENT, "false"), "requests 7 and 10");
static_assert(SESameText(SE_CHECK_PATCH_STORE_RULE, "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || "
                                                    "(((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || "
                                                    "((SEPinProperties*)ptr)->direction == DR_OUT || "
                                                    "( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0"),
              "patch-store rule");
static_assert(SESameText(SE_CHECK_EVENT_ON_TIME, "e->time_stamp == SampleClock()"), "event time");
static_assert(SESameText(SE_CHECK_HAS_PINS, "m_pins != 0"), "pins");
static_assert(SESameText(SE_CHECK_PIN_EXISTS, "index >= 0 && index < m_pinCount"), "pin number");
}  // namespace

TEST(GuiContractDeathTest, AHostCallWithoutACallbackEndsTheProcess)
{
    EXPECT_DEATH(
        {
            GuiHost host(TolvarFile().makeModule);
            if (host.Create(0, false))
                host.Send(GUI_INITIALISE);
        },
        FailedCheck(SE_CHECK_GUI_CALLBACK, SE_SOURCE_GUI));
}

TEST(AudioContractDeathTest, RequestsSevenAndTenAreNeverSent)
{
    for (int32_t request : {MODULE_REQUEST_7, MODULE_REQUEST_10})
    {
        EXPECT_DEATH(
            {
                AudioHost host(TolvarFile().makeModule);
                if (host.Create())
                    host.Send(request);
            },
            FailedCheck(SE_CHECK_NEVER_SENT, SE_SOURCE_AUDIO))
            << request;
    }
}

TEST(AudioContractDeathTest, ADescriptionMustKeepThePatchStoreRule)
{
    // The module's own description breaks it.
    EXPECT_DEATH(
        {
            AudioHost host(MakeAudio<DescribingModule>);
            SEPinProperties pin;
            memset(&pin, 0, sizeof pin);
            if (host.Create())
                host.Send(MODULE_GET_PIN_PROPERTIES, 0, 0, &pin);
        },
        FailedCheck(SE_CHECK_PATCH_STORE_RULE, SE_SOURCE_AUDIO));
    // A refused index leaves the host's record as it was, and the rule holds for that too.
    EXPECT_DEATH(
        {
            AudioHost host(TolvarFile().makeModule);
            SEPinProperties pin;
            memset(&pin, 0, sizeof pin);
            pin.flags = IO_PATCH_STORE;
            if (host.Create())
                host.Send(MODULE_GET_PIN_PROPERTIES, 6, 0, &pin);
        },
        FailedCheck(SE_CHECK_PATCH_STORE_RULE, SE_SOURCE_AUDIO));
}

TEST(AudioContract, ThePatchStoreRuleLetsPrivateOutputAndGuiPinsThrough)
{
    AudioHost host(TolvarFile().makeModule);
    ASSERT_TRUE(host.Create());
    const struct
    {
        int32_t direction, flags;
    } allowed[] = {{DR_IN, IO_PATCH_STORE | IO_PRIVATE},
                   {DR_OUT, IO_PATCH_STORE},
                   {DR_IN, IO_PATCH_STORE | IO_UI_COMMUNICATION},
                   {DR_IN, IO_PRIVATE}};
    for (const auto& record : allowed)
    {
        SEPinProperties pin;
        memset(&pin, 0, sizeof pin);
        pin.direction = record.direction;
        pin.flags = record.flags;
        EXPECT_EQ(host.Send(MODULE_GET_PIN_PROPERTIES, 6, 0, &pin), 0);
    }
}

TEST(AudioContractDeathTest, AnEventMustArriveAtItsTimeStamp)
{
    EXPECT_DEATH(
        {
            AudioHost host(TolvarFile().makeModule);
            if (host.Create())
            {
                host.clock = 100;
                host.DeliverNow(HostEvent{99, EVENT_TYPE_2, 0, 0, 0, 0});
            }
        },
        FailedCheck(SE_CHECK_EVENT_ON_TIME, SE_SOURCE_AUDIO));
}

TEST(AudioContractDeathTest, APinStatusNeedsPins)
{
    EXPECT_DEATH(
        {
            AudioHost host(TolvarFile().makeModule);
            if (host.Create())
            {
                host.Send(MODULE_OPEN);
                host.Deliver(HostEvent{0, EVENT_PIN_STATUS, 2, 0, 0, 0});
            }
        },
        FailedCheck(SE_CHECK_HAS_PINS, SE_SOURCE_AUDIO));
}

TEST(AudioContractDeathTest, APinStatusMustNameAnExistingPin)
{
    for (int32_t pin : {3, -1, INT32_MAX})
    {
        EXPECT_DEATH(
            {
                AudioHost host(TolvarFile().makeModule);
                host.pin_count = 3;
                if (host.Create())
                {
                    host.Send(MODULE_OPEN);
                    host.Deliver(HostEvent{0, EVENT_PIN_STATUS, 2, 0, pin, 0});
                }
            },
            FailedCheck(SE_CHECK_PIN_EXISTS, SE_SOURCE_AUDIO))
            << pin;
    }
}
