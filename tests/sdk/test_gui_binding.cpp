// The GUI-side binding: the record, request dispatch and pin access, with a
// module that keeps every default or records each handler it reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "SEGUI_base.h"
#include "se_entries.h"
#include "support.h"

// The record holds the object's address: no object may be copied or moved.
static_assert(!std::is_copy_constructible<SEGUI_base>::value && !std::is_copy_assignable<SEGUI_base>::value &&
                  !std::is_move_constructible<SEGUI_base>::value && !std::is_move_assignable<SEGUI_base>::value,
              "a GUI object must stay where its record says it is");

// The request codes are the host's: the tables below use their names.
static_assert(GUI_INITIALISE == 0 && GUI_CLOSE == 1 && GUI_REQUEST_2 == 2 && GUI_REQUEST_3 == 3 && GUI_REQUEST_4 == 4 &&
                  GUI_REQUEST_5 == 5 && GUI_REQUEST_6 == 6 && GUI_PIN_VALUE_CHANGED == 7 && GUI_REQUEST_8 == 8 &&
                  GUI_REQUEST_9 == 9 && GUI_REQUEST_10 == 10 && GUI_REQUEST_11 == 11 && GUI_REQUEST_12 == 12,
              "host to GUI object");
static_assert(GUIHOST_GET_PIN_VALUE == 14 && GUIHOST_SET_PIN_VALUE == 15 && GUIHOST_REQUEST_22 == 22,
              "GUI object to host");

namespace
{
std::vector<std::string> g_calls;

std::string Pointer(void* ptr)
{
    return ptr ? "p" : "null";
}

// Records every handler with its arguments, in order.
class RecordingGui : public SEGUI_base
{
public:
    RecordingGui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data) {}
    ~RecordingGui() override
    {
        g_calls.push_back("~RecordingGui");
        // The record and the callback are still whole here.
        CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
    }

    void Initialise(bool flag) override { g_calls.push_back(std::string("Initialise ") + (flag ? "1" : "0")); }
    void Close() override { g_calls.push_back("Close"); }
    void OnGuiRequest2(int32_t index, void* ptr) override { Log("2", index, ptr); }
    void OnGuiRequest3(void* ptr, float opt, IndexValuePair& pair) override { LogPair("3", ptr, opt, pair); }
    void OnGuiRequest4(void* ptr, float opt, IndexValuePair& pair) override { LogPair("4", ptr, opt, pair); }
    void OnGuiRequest5(void* ptr, float opt, IndexValuePair& pair) override { LogPair("5", ptr, opt, pair); }
    void OnGuiRequest8(void* ptr) override { g_calls.push_back("8 " + Pointer(ptr)); }
    void OnGuiRequest9(void* ptr) override { g_calls.push_back("9 " + Pointer(ptr)); }
    bool OnGuiRequest10() override
    {
        g_calls.push_back("10");
        return true;
    }
    void OnGuiRequest11(int32_t index) override { g_calls.push_back("11 " + std::to_string(index)); }
    void OnGuiRequest12(int32_t index) override { g_calls.push_back("12 " + std::to_string(index)); }
    void OnGuiRequest6(int32_t value, int32_t index, void* ptr) override
    {
        g_calls.push_back("6 " + std::to_string(value) + " " + std::to_string(index) + " " + Pointer(ptr));
    }
    void OnPinValueChanged(GuiPinRef& pin) override
    {
        g_calls.push_back("7 " + std::to_string(pin.index) + (pin.object == this ? " this" : " other"));
    }

private:
    static void Log(const char* name, int32_t index, void* ptr)
    {
        g_calls.push_back(std::string(name) + " " + std::to_string(index) + " " + Pointer(ptr));
    }
    static void LogPair(const char* name, void* ptr, float opt, IndexValuePair& pair)
    {
        char text[96];
        snprintf(text, sizeof text, "%s %s %g {%d,%d}", name, Pointer(ptr).c_str(), static_cast<double>(opt),
                 pair.index, pair.value);
        g_calls.push_back(text);
    }
};

class DefaultGui : public SEGUI_base
{
public:
    DefaultGui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data) {}
};

class GuiBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        ASSERT_TRUE(host.Create());
    }
    GuiHost host{MakeGui<RecordingGui>};
    int marker = 0;
};
}  // namespace

TEST_F(GuiBinding, RecordOfANewObject)
{
    const GuiHostRecord* record = host.Record();
    EXPECT_EQ(record->magic, 0x5345504d);
    EXPECT_EQ(memcmp(record, "MPES", 4), 0);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->dispatcher, &GuiDispatcherEntry);
    EXPECT_EQ(record->host_data, kGuiHostData);
    EXPECT_NE(record->object, nullptr);
    EXPECT_EQ(static_cast<SEGUI_base*>(record->object)->Record(), record);
    for (int32_t word : record->reserved)
        EXPECT_EQ(word, 0);
    EXPECT_TRUE(host.log.empty()) << "construction calls the host";
}

TEST_F(GuiBinding, EachRequestReachesItsHandlerWithItsArguments)
{
    struct Case
    {
        int32_t request, index, value;
        bool with_ptr;
        float opt;
        int32_t answer;
        const char* call;
    };
    const Case cases[] = {
        {GUI_INITIALISE, 1, 0, false, 0.0f, 0, "Initialise 1"},
        {GUI_INITIALISE, 0, 0, false, 0.0f, 0, "Initialise 0"},
        {GUI_INITIALISE, 2, 0, false, 0.0f, 0, "Initialise 0"},
        {GUI_INITIALISE, -1, 0, false, 0.0f, 0, "Initialise 0"},
        {GUI_INITIALISE, 1 + (1 << 16), 0, false, 0.0f, 0, "Initialise 0"},  // the whole word is compared
        {GUI_REQUEST_2, 4, 9, true, 1.5f, 0, "2 4 p"},
        {GUI_REQUEST_3, 3, 9, true, 2.5f, 0, "3 p 2.5 {3,9}"},
        {GUI_REQUEST_4, -2, 7, false, 0.25f, 0, "4 null 0.25 {-2,7}"},
        {GUI_REQUEST_5, 0, -1, true, -1.0f, 0, "5 p -1 {0,-1}"},
        {GUI_REQUEST_6, 3, 9, true, 0.0f, 0, "6 9 3 p"},
        {GUI_PIN_VALUE_CHANGED, 2, 0, false, 0.0f, 0, "7 2 this"},
        {GUI_PIN_VALUE_CHANGED, -1, 0, false, 0.0f, 0, "7 -1 this"},
        {GUI_REQUEST_8, 0, 0, true, 0.0f, 0, "8 p"},
        {GUI_REQUEST_9, 0, 0, false, 0.0f, 0, "9 null"},
        {GUI_REQUEST_10, 0, 0, false, 0.0f, 1, "10"},
        {GUI_REQUEST_11, 5, 0, false, 0.0f, 0, "11 5"},
        {GUI_REQUEST_12, -5, 0, false, 0.0f, 0, "12 -5"},
    };
    for (const Case& c : cases)
    {
        g_calls.clear();
        EXPECT_EQ(host.Send(c.request, c.index, c.value, c.with_ptr ? &marker : nullptr, c.opt), c.answer) << c.request;
        EXPECT_THAT(g_calls, ::testing::ElementsAre(c.call)) << c.request;
    }
    EXPECT_TRUE(host.log.empty());
}

TEST_F(GuiBinding, CodesOutsideTheTableReachNothing)
{
    for (int32_t request : {13, 14, 255, -1, INT32_MIN})
        EXPECT_EQ(host.Send(request, 1, 1, &marker, 1.0f), 0) << request;
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(GuiBinding, CloseRunsCloseThenTheDestructorsWhileTheHostIsStillReachable)
{
    EXPECT_EQ(host.Close(), 1);
    EXPECT_THAT(g_calls, ::testing::ElementsAre("Close", "~RecordingGui"));
    EXPECT_EQ(Trace(host.log), "Q22");
    EXPECT_FALSE(host.Alive());
}

TEST(GuiBindingDefaults, EveryDefaultHandlerAnswersNoAndCallsNothing)
{
    GuiHost host(MakeGui<DefaultGui>);
    ASSERT_TRUE(host.Create());
    int marker = 0;
    for (int32_t request = 0; request <= 12; ++request)
    {
        if (request == GUI_CLOSE)
            continue;
        EXPECT_EQ(host.Send(request, 2, 3, &marker, 0.5f), 0) << request;
    }
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.Close(), 1);
    EXPECT_TRUE(host.log.empty()) << "the base destructor calls the host";
}

TEST(GuiPinAccess, EachAccessIsOneHostRequest)
{
    GuiHost host(MakeGui<DefaultGui>);
    ASSERT_TRUE(host.Create());
    SEGUI_base* object = static_cast<SEGUI_base*>(host.Record()->object);
    host.SetPin(3, 0.75f);

    const GuiPinRef pin = object->GetPin(3);
    EXPECT_EQ(pin.index, 3);
    EXPECT_EQ(pin.object, object);
    EXPECT_TRUE(host.log.empty()) << "GetPin calls the host";

    EXPECT_EQ(pin.GetValueFloat(), 0.75f);
    pin.SetValueFloat(0.5f);
    ASSERT_EQ(host.log.size(), 2u);
    const HostRequestRecord& read = host.log[0];
    EXPECT_EQ(read.code, GUIHOST_GET_PIN_VALUE);
    EXPECT_EQ(read.index, 3);
    EXPECT_EQ(read.value, 0);
    EXPECT_FALSE(read.ptr_null);
    EXPECT_EQ(Bits(read.opt), 0u);
    const HostRequestRecord& write = host.log[1];
    EXPECT_EQ(write.code, GUIHOST_SET_PIN_VALUE);
    EXPECT_EQ(write.index, 3);
    EXPECT_EQ(write.value, 0);
    EXPECT_TRUE(write.ptr_null);
    EXPECT_EQ(write.opt, 0.5f);
    EXPECT_EQ(host.Pin(3), 0.5f);

    // Indices are the host's to judge: any index goes through unchanged.
    object->GetPin(-7).SetValueFloat(1.0f);
    EXPECT_EQ(host.log.back().index, -7);
}

TEST(GuiPinAccess, RefsOfTwoObjectsStayIndependent)
{
    GuiHost first(MakeGui<DefaultGui>), second(MakeGui<DefaultGui>);
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(second.Create());
    SEGUI_base* a = static_cast<SEGUI_base*>(first.Record()->object);
    SEGUI_base* b = static_cast<SEGUI_base*>(second.Record()->object);
    const GuiPinRef earlier = a->GetPin(1);
    const GuiPinRef other = b->GetPin(4);
    earlier.SetValueFloat(0.25f);
    other.SetValueFloat(0.75f);
    EXPECT_EQ(first.Pin(1), 0.25f);
    EXPECT_EQ(second.Pin(4), 0.75f);
    EXPECT_EQ(first.Pin(4), 0.0f);
    EXPECT_EQ(first.log.size(), 1u);
    EXPECT_EQ(second.log.size(), 1u);
}

TEST(GuiPinAccess, AReadThatTheHostLeavesUnansweredGivesZero)
{
    struct Silent
    {
        static int32_t SE_CALL Callback(void*, int32_t, int32_t, int32_t, void*, float) { return 0; }
    };
    DefaultGui* object = new DefaultGui(&Silent::Callback, 0);
    EXPECT_EQ(object->GetPin(0).GetValueFloat(), 0.0f);
    object->Record()->dispatcher(object->Record(), GUI_CLOSE, 0, 0, nullptr, 0.0f);
}
