// The detent, driven through the built kx_Tolvar.sem exactly as a host
// drives it.
#include <stddef.h>

#include <initializer_list>

#include <gtest/gtest.h>

#include "pin_table.h"
#include "support.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Equal as pin values: the same float, or both NaN.
::testing::AssertionResult SamePin(float expected, float actual)
{
    if ((std::isnan(expected) && std::isnan(actual)) || expected == actual)
        return ::testing::AssertionSuccess();
    char text[96];
    snprintf(text, sizeof text, "expected %.9g, got %.9g", static_cast<double>(expected), static_cast<double>(actual));
    return ::testing::AssertionFailure() << text;
}

// A row's label, with each value in the shortest text that reads back as
// that single: rows that differ by one step (0.375 and 0.37499997) must not
// print the same.
std::string Row(float position, float strength, const char* what, float value)
{
    return "P " + FloatText(position) + " S " + FloatText(strength) + " " + what + " " + FloatText(value);
}

class Detent : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.Create()); }

    // Position and strength as a saved patch would hold them.
    void Zone(float position, float strength)
    {
        host.SetPin(PIN_POSITION, position);
        host.SetPin(PIN_STRENGTH, strength);
        host.log.clear();
    }

    GuiHost host{TolvarFile().makeModule};
};

struct HandleCase
{
    float position, strength, handle, animation, indicator;
};

// Each row: the zone, a handle, and what pins 0/1 and 3 must read.
const HandleCase kHandleCases[] = {
    // Zone 0.375 to 0.625: both bounds belong to it.
    {0.5f, 0.125f, 0.375f, 0.5f, 1.0f},
    {0.5f, 0.125f, 0.625f, 0.5f, 1.0f},
    {0.5f, 0.125f, 0.37499997f, 0.49999997f, 0.0f},
    {0.5f, 0.125f, 0.62500006f, 0.50000006f, 0.0f},
    // The stretched stretches on either side.
    {0.5f, 0.125f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.125f, 0.2f, 0.26666668f, 0.0f},
    {0.5f, 0.125f, 0.9f, 0.8666666f, 0.0f},
    {0.5f, 0.125f, 1.0f, 1.0f, 0.0f},
    // With S = 0.1 the bounds lie at 0.4000000 and 0.6000000015 in double
    // precision: the single 0.6 (0.60000002) lies outside, 0.4 inside.
    {0.5f, 0.1f, 0.6f, 0.5f, 0.0f},
    {0.5f, 0.1f, 0.4f, 0.5f, 1.0f},
    {0.5f, 0.1f, 0.2f, 0.25f, 0.0f},
    {0.5f, 0.1f, 0.9f, 0.87499994f, 0.0f},
    // S = 0: the zone is the point P.
    {0.5f, 0.0f, 0.7f, 0.7f, 0.0f},
    {0.5f, 0.0f, 0.5f, 0.5f, 1.0f},
    {0.5f, 0.0f, 0.2f, 0.2f, 0.0f},
    // S < 0: the zone is empty.
    {0.5f, -0.1f, 0.5f, 0.5833333f, 0.0f},
    {0.5f, -0.1f, 0.45f, 0.375f, 0.0f},
    // The full zone.
    {0.5f, 0.5f, 0.0f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.3f, 0.5f, 1.0f},
    {0.5f, 0.5f, 1.0f, 0.5f, 1.0f},
    // U above 1.
    {0.8f, 0.3f, 1.0500001f, 0.8f, 1.0f},
    // Out of range: IEEE results as they fall.
    {0.75f, 0.25f, 1.1f, kInf, 0.0f},
    {0.5f, 0.5f, -0.1f, -kInf, 0.0f},
    // NaN anywhere counts as captured.
    {0.5f, 0.1f, kNaN, 0.5f, 1.0f},
    {0.5f, kNaN, 0.9f, 0.5f, 1.0f},
    {kNaN, 0.1f, 0.9f, kNaN, 1.0f},
};

struct AnimationCase
{
    float position, strength, animation, handle;
};

const AnimationCase kAnimationCases[] = {
    {0.5f, 0.125f, 0.0f, 0.0f},        {0.5f, 0.125f, 0.2f, 0.15f}, {0.5f, 0.125f, 0.5f, 0.5f},
    {0.5f, 0.125f, 0.6f, 0.70000005f}, {0.5f, 0.125f, 1.0f, 1.0f},  {0.5f, 0.1f, 0.2f, 0.16f},
    {0.5f, 0.1f, 0.8f, 0.84000003f},   {0.5f, 0.0f, 0.3f, 0.3f},    {0.5f, 0.0f, 0.9f, 0.9f},
    {0.5f, 0.5f, 0.2f, 0.0f},          {0.5f, 0.5f, 0.7f, 1.0f},    {0.8f, 0.3f, 0.9f, 1.0500001f},
    {0.0f, 0.0f, -0.5f, kNaN},         {0.5f, 0.1f, kNaN, 0.5f},    {kNaN, 0.1f, 0.3f, kNaN},
    {0.5f, kNaN, 0.3f, kNaN},          {0.5f, kNaN, 0.5f, 0.5f},
};
}  // namespace

TEST_F(Detent, HandleMapping)
{
    for (const HandleCase& c : kHandleCases)
    {
        Zone(c.position, c.strength);
        host.ChangePin(PIN_HANDLE, c.handle);
        const std::string where = Row(c.position, c.strength, "handle", c.handle);
        EXPECT_TRUE(SamePin(c.animation, host.Pin(PIN_ANIMATION_POSITION))) << where;
        EXPECT_TRUE(SamePin(c.animation, host.Pin(PIN_ANIMATION_COPY))) << where;
        EXPECT_TRUE(SamePin(c.indicator, host.Pin(PIN_INDICATOR))) << where;
    }
}

TEST_F(Detent, AnimationMapping)
{
    for (const AnimationCase& c : kAnimationCases)
    {
        Zone(c.position, c.strength);
        host.ChangePin(PIN_ANIMATION_POSITION, c.animation);
        const std::string where = Row(c.position, c.strength, "animation", c.animation);
        EXPECT_TRUE(SamePin(c.handle, host.Pin(PIN_HANDLE))) << where;
        EXPECT_TRUE(SamePin(c.animation, host.Pin(PIN_ANIMATION_COPY))) << where;
    }
}

TEST_F(Detent, AHandleChangeReadsFourPinsThenWritesThree)
{
    Zone(0.5f, 0.1f);
    host.ChangePin(PIN_HANDLE, 0.2f);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 W0=0.25 W1=0.25 W3=0");
    host.log.clear();
    host.ChangePin(PIN_HANDLE, 0.45f);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 W0=0.5 W1=0.5 W3=1");
}

TEST_F(Detent, AnAnimationChangeCopiesPinZeroAsReadAgainThenMovesTheHandle)
{
    Zone(0.5f, 0.1f);
    host.SetPin(PIN_ANIMATION_POSITION, 0.8f);
    // Whatever pin 0 holds when it is read the second time is what pin 1
    // gets: the host changes it once the first read is answered.
    host.observer = [this](const HostRequestRecord& request) {
        if (request.code == GUIHOST_GET_PIN_VALUE && request.index == PIN_ANIMATION_POSITION && host.log.size() == 2)
            host.SetPin(PIN_ANIMATION_POSITION, 0.3f);
    };
    host.Send(GUI_PIN_VALUE_CHANGED, PIN_ANIMATION_POSITION);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 R0 W1=0.3 W2=0.84000003");
}

// Pin 1 gets pin 0's bits as read, whatever they are: a signalling NaN
// must not arrive quieted, in any build of the module file.
TEST_F(Detent, PinOneGetsTheBitsOfPinZero)
{
    const uint32_t patterns[] = {
        0x7fa4eb41u,  // signalling NaN with a payload
        0xff800001u,  // negative signalling NaN
        0x7fc12345u,  // quiet NaN with a payload
        0x80000000u,  // negative zero
        0x00000001u,  // the smallest subnormal
    };
    for (uint32_t bits : patterns)
    {
        Zone(0.5f, 0.1f);
        float value;
        memcpy(&value, &bits, sizeof value);
        host.ChangePin(PIN_ANIMATION_POSITION, value);
        char where[32];
        snprintf(where, sizeof where, "pin 0 = 0x%08x", static_cast<unsigned>(bits));
        // The log holds the operands as they crossed the boundary; the
        // host's own Pin() would return the value through the x87 stack.
        const HostRequestRecord* copy = nullptr;
        for (const HostRequestRecord& request : host.log)
        {
            if (request.code == GUIHOST_GET_PIN_VALUE && request.index == PIN_ANIMATION_POSITION)
            {
                EXPECT_EQ(Bits(request.held), bits) << where << ": the host's answer";
            }
            if (request.code == GUIHOST_SET_PIN_VALUE && request.index == PIN_ANIMATION_COPY)
                copy = &request;
        }
        ASSERT_NE(copy, nullptr) << where;
        EXPECT_EQ(Bits(copy->opt), bits) << where;
    }
}

TEST_F(Detent, ReportsOfOtherPinsOnlyRead)
{
    Zone(0.5f, 0.1f);
    const int32_t others[] = {PIN_ANIMATION_COPY, PIN_INDICATOR, PIN_STRENGTH, PIN_POSITION, PIN_COUNT, -1, 1000};
    for (int32_t index : others)
    {
        host.log.clear();
        host.ChangePin(index, 0.9f);
        EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5") << index;
    }
    // A new P or S takes effect at the next handle change.
    Zone(0.5f, 0.1f);
    host.ChangePin(PIN_STRENGTH, 0.25f);
    host.ChangePin(PIN_HANDLE, 0.3f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_POSITION), 0.5f);
}

TEST_F(Detent, ReportsOfTheMappingsOwnWritesFindTheFlagSet)
{
    Zone(0.5f, 0.1f);
    host.report = ReportMode::AtOnce;
    host.ChangePin(PIN_HANDLE, 0.2f);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 W0=0.25 >R2 >R0 >R4 >R5 W1=0.25 >R2 >R0 >R4 >R5 W3=0 >R2 >R0 >R4 >R5");
    // The flag is clear again: the next change maps.
    host.report = ReportMode::Never;
    host.log.clear();
    host.ChangePin(PIN_HANDLE, 0.9f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_POSITION), 0.87499994f);
}

TEST_F(Detent, ReportedAtOnceTheHandleWriteRunsTheHandleMappingNested)
{
    Zone(0.5f, 0.1f);
    host.report = ReportMode::AtOnce;
    host.ChangePin(PIN_ANIMATION_POSITION, 0.8f);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 R0 W1=0.8 >R2 >R0 >R4 >R5 W2=0.84000003 >R2 >R0 >R4 >R5 "
                               ">W0=0.8 >>R2 >>R0 >>R4 >>R5 >W1=0.8 >>R2 >>R0 >>R4 >>R5 >W3=0 >>R2 >>R0 >>R4 >>R5");
    EXPECT_EQ(host.Pin(PIN_HANDLE), 0.84000003f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_POSITION), 0.8f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_COPY), 0.8f);
    EXPECT_EQ(host.Pin(PIN_INDICATOR), 0.0f);

    host.log.clear();
    host.ChangePin(PIN_ANIMATION_POSITION, 0.5f);
    EXPECT_EQ(host.Pin(PIN_HANDLE), 0.5f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_POSITION), 0.5f);
    EXPECT_EQ(host.Pin(PIN_ANIMATION_COPY), 0.5f);
    EXPECT_EQ(host.Pin(PIN_INDICATOR), 1.0f);
}

// The host's own reports of the mapping's writes, delivered later: each row
// a change from outside and the pins it ends with, beside the same change
// reported at once where the two differ. A handle captured by the zone
// snaps to the centre when reported later: the late report of the write to
// pin 0 finds the flag clear and runs the animation mapping on P, which
// moves the handle to P; reported at once, that write finds the flag set
// and the handle stays.
TEST_F(Detent, ReportedLaterEachChangeEndsWhereItsRowSays)
{
    struct Case
    {
        const char* what;
        ReportMode report;
        int32_t pin;
        float value;
        float handle, animation, copy, indicator;
    };
    const Case cases[] = {
        {"an animation change ends as reported at once", ReportMode::Later, PIN_ANIMATION_POSITION, 0.8f, 0.84000003f,
         0.8f, 0.8f, 0.0f},
        {"", ReportMode::AtOnce, PIN_ANIMATION_POSITION, 0.8f, 0.84000003f, 0.8f, 0.8f, 0.0f},
        {"a handle captured by the zone snaps to the centre", ReportMode::Later, PIN_HANDLE, 0.55f, 0.5f, 0.5f, 0.5f,
         1.0f},
        {"", ReportMode::AtOnce, PIN_HANDLE, 0.55f, 0.55f, 0.5f, 0.5f, 1.0f},
        {"a handle outside the zone comes back to itself", ReportMode::Later, PIN_HANDLE, 0.2f, 0.2f, 0.25f, 0.25f,
         0.0f},
    };
    for (const Case& c : cases)
    {
        GuiHost each(TolvarFile().makeModule);
        ASSERT_TRUE(each.Create());
        each.SetPin(PIN_POSITION, 0.5f);
        each.SetPin(PIN_STRENGTH, 0.1f);
        each.report = c.report;
        each.ChangePin(c.pin, c.value);
        const std::string where = std::string(c.what) + " (" + ReportModeName(c.report) + ", pin " +
                                  std::to_string(c.pin) + " = " + FloatText(c.value) + ")";
        EXPECT_TRUE(SamePin(c.handle, each.Pin(PIN_HANDLE))) << where;
        EXPECT_TRUE(SamePin(c.animation, each.Pin(PIN_ANIMATION_POSITION))) << where;
        EXPECT_TRUE(SamePin(c.copy, each.Pin(PIN_ANIMATION_COPY))) << where;
        EXPECT_TRUE(SamePin(c.indicator, each.Pin(PIN_INDICATOR))) << where;
        EXPECT_EQ(each.dropped_reports, 0) << where;
        // Reported later, every report came after its request had returned.
        if (c.report == ReportMode::Later)
        {
            for (const HostRequestRecord& request : each.log)
                EXPECT_EQ(request.depth, 1) << where;
        }
    }
}

TEST_F(Detent, BeforeInitialiseTheFlagIsClear)
{
    host.SetPin(PIN_POSITION, 0.5f);
    host.SetPin(PIN_STRENGTH, 0.1f);
    host.ChangePin(PIN_HANDLE, 0.9f);
    EXPECT_EQ(Trace(host.log), "R2 R0 R4 R5 W0=0.87499994 W1=0.87499994 W3=0");
}

TEST_F(Detent, InitialiseWritesDefaultsOnlyWhenBothAreZero)
{
    struct Case
    {
        float position, strength;
        const char* trace;
    };
    const Case cases[] = {
        {0.0f, 0.0f, "Q22 R4 R5 W4=0.5 W5=0.1"},
        {-0.0f, 0.0f, "Q22 R4 R5 W4=0.5 W5=0.1"},
        {0.0f, -0.0f, "Q22 R4 R5 W4=0.5 W5=0.1"},
        {0.0f, 0.2f, "Q22 R4 R5"},
        {0.3f, 0.0f, "Q22 R4"},
        {kNaN, 0.0f, "Q22 R4"},
        {0.0f, kNaN, "Q22 R4 R5"},
    };
    for (const Case& c : cases)
    {
        host.SetPin(PIN_POSITION, c.position);
        host.SetPin(PIN_STRENGTH, c.strength);
        host.log.clear();
        EXPECT_EQ(host.Send(GUI_INITIALISE, 1), 0);
        EXPECT_EQ(Trace(host.log), c.trace) << "P " << FloatText(c.position) << " S " << FloatText(c.strength);
    }
}

TEST_F(Detent, ReportsOfInitialiseWritesOnlyRead)
{
    host.report = ReportMode::AtOnce;
    host.Send(GUI_INITIALISE);
    EXPECT_EQ(Trace(host.log), "Q22 R4 R5 W4=0.5 >R2 >R0 >R4 >R5 W5=0.1 >R2 >R0 >R4 >R5");
    EXPECT_EQ(Bits(host.Pin(PIN_STRENGTH)), 0x3DCCCCCDu);
}

TEST_F(Detent, InitialiseClearsTheFlagEvenInsideAMapping)
{
    // The host initialises the object from inside the mapping's first
    // write; the report of that write then finds the flag clear and maps.
    Zone(0.5f, 0.1f);
    host.report = ReportMode::AtOnce;
    bool initialised = false;
    host.observer = [&](const HostRequestRecord& request) {
        if (!initialised && request.code == GUIHOST_SET_PIN_VALUE && request.index == PIN_ANIMATION_POSITION)
        {
            initialised = true;
            host.Send(GUI_INITIALISE);
        }
    };
    host.ChangePin(PIN_HANDLE, 0.2f);
    host.observer = nullptr;  // the flag above goes with this scope; closing still calls the host
    EXPECT_EQ(Trace(host.log).rfind("R2 R0 R4 R5 W0=0.25 >Q22 >R4 >R2 >R0 >R4 >R5 >R0 >W1=0.25", 0), 0u)
        << Trace(host.log);
}

TEST_F(Detent, RequestsTenAndSixAndUnknownCodes)
{
    EXPECT_EQ(host.Send(GUI_REQUEST_10), 1);
    int marker = 0;
    EXPECT_EQ(host.Send(GUI_REQUEST_6, 3, 9, &marker), 0);
    const int32_t others[] = {GUI_REQUEST_2,
                              GUI_REQUEST_3,
                              GUI_REQUEST_4,
                              GUI_REQUEST_5,
                              GUI_REQUEST_8,
                              GUI_REQUEST_9,
                              GUI_REQUEST_11,
                              GUI_REQUEST_12,
                              13,
                              255,
                              -1};
    for (int32_t request : others)
        EXPECT_EQ(host.Send(request, 2, 1, &marker, 0.5f), 0) << request;
    EXPECT_TRUE(host.log.empty()) << Trace(host.log);
}

TEST_F(Detent, CloseSendsOneRequestTwentyTwo)
{
    EXPECT_EQ(host.Close(), 1);
    ASSERT_EQ(host.log.size(), 1u);
    const HostRequestRecord& request = host.log[0];
    EXPECT_EQ(request.code, GUIHOST_REQUEST_22);
    EXPECT_EQ(request.index, 0);
    EXPECT_EQ(request.value, 0);
    EXPECT_TRUE(request.ptr_null);
    EXPECT_EQ(Bits(request.opt), 0u);
}

TEST(DetentObjects, ManyObjectsAreIndependent)
{
    std::vector<std::unique_ptr<GuiHost>> hosts;
    for (int i = 0; i < 16; ++i)
    {
        hosts.push_back(std::make_unique<GuiHost>(TolvarFile().makeModule));
        ASSERT_TRUE(hosts.back()->Create());
        hosts.back()->SetPin(PIN_POSITION, 0.5f);
        hosts.back()->SetPin(PIN_STRENGTH, i % 2 ? 0.1f : 0.125f);
    }
    for (auto& host : hosts)
        host->ChangePin(PIN_HANDLE, 0.2f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(hosts[static_cast<size_t>(i)]->Pin(PIN_ANIMATION_POSITION), i % 2 ? 0.25f : 0.26666668f) << i;
}

// The 32-bit Windows convention promises a called function only a 4-byte
// aligned stack, and a host built to it may call on one; this program,
// like GCC's code for it in general, always calls on a 16-byte boundary.
// The module's code takes its incoming stack as 8-byte aligned
// (module_size.cmake), which must cost nothing in being right: the same
// results, bit for bit, on a stack at each 4-byte offset from 16.
#if defined(__i386__)
namespace
{
float g_stackPins[PIN_COUNT];

// The host side of these calls. It aligns its own frame, as the module
// calls it on whatever stack it was given.
__attribute__((force_align_arg_pointer)) int32_t SE_CALL StackHostCallback(void*, int32_t request, int32_t index,
                                                                           int32_t, void* ptr, float opt)
{
    if (index < 0 || index >= PIN_COUNT)
        return 0;
    if (request == GUIHOST_GET_PIN_VALUE)
        memcpy(ptr, &g_stackPins[index], sizeof(float));
    else if (request == GUIHOST_SET_PIN_VALUE)
        memcpy(&g_stackPins[index], &opt, sizeof opt);
    return 0;
}

struct StackCall
{
    uint32_t below;  // bytes below a 16-byte boundary at the call
    DispatcherEntry entry;
    void* record;
    int32_t request;
    int32_t index;
};
static_assert(offsetof(StackCall, entry) == 4 && offsetof(StackCall, record) == 8 &&
                  offsetof(StackCall, request) == 12 && offsetof(StackCall, index) == 16,
              "the offsets the call below reads");

// One request through the record's dispatcher, with `value` 0, `ptr` null
// and `opt` 0.0, the stack pointer `below` bytes under a 16-byte boundary
// at the call instruction.
int32_t SendOnStack(uint32_t below, void* record, int32_t request, int32_t index = 0)
{
    StackCall call{below, static_cast<GuiHostRecord*>(record)->dispatcher, record, request, index};
    const StackCall* frame = &call;
    int32_t answer;
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "andl $-16, %%esp\n\t"
                     "subl (%%edi), %%esp\n\t"
                     "subl $8, %%esp\n\t"  // with the six arguments, 32 bytes below the boundary
                     "pushl $0\n\t"        // opt
                     "pushl $0\n\t"        // ptr
                     "pushl $0\n\t"        // value
                     "pushl 16(%%edi)\n\t"
                     "pushl 12(%%edi)\n\t"
                     "pushl 8(%%edi)\n\t"
                     "call *4(%%edi)\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=a"(answer), "+D"(frame)
                     :
                     : "ecx", "edx", "esi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
                       "xmm7", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return answer;
}

// The zone and the changed pin stored, then the change reported.
void ChangeOnStack(uint32_t below, void* record, float position, float strength, int32_t pin, float value)
{
    g_stackPins[PIN_POSITION] = position;
    g_stackPins[PIN_STRENGTH] = strength;
    g_stackPins[pin] = value;
    SendOnStack(below, record, GUI_PIN_VALUE_CHANGED, pin);
}

uint32_t StackPinBits(int32_t index)
{
    uint32_t bits;
    memcpy(&bits, &g_stackPins[index], sizeof bits);
    return bits;
}
}  // namespace

TEST(DetentStack, EveryMappingGivesTheSameBitsOnAStackAlignedToFourBytesOnly)
{
    for (uint32_t below : {0u, 4u, 8u, 12u})
    {
        const std::string where = "the call " + std::to_string(below) + " bytes below a 16-byte boundary, ";
        memset(g_stackPins, 0, sizeof g_stackPins);
        void* record = TolvarFile().makeModule(0, SE_OBJECT_GUI, StackHostCallback, 0);
        ASSERT_NE(record, nullptr);
        SendOnStack(below, record, GUI_INITIALISE, 0);
        for (const HandleCase& c : kHandleCases)
        {
            ChangeOnStack(below, record, c.position, c.strength, PIN_HANDLE, c.handle);
            const std::string row = where + Row(c.position, c.strength, "handle", c.handle);
            EXPECT_TRUE(SamePin(c.animation, g_stackPins[PIN_ANIMATION_POSITION])) << row;
            EXPECT_TRUE(SamePin(c.animation, g_stackPins[PIN_ANIMATION_COPY])) << row;
            EXPECT_TRUE(SamePin(c.indicator, g_stackPins[PIN_INDICATOR])) << row;
        }
        for (const AnimationCase& c : kAnimationCases)
        {
            ChangeOnStack(below, record, c.position, c.strength, PIN_ANIMATION_POSITION, c.animation);
            const std::string row = where + Row(c.position, c.strength, "animation", c.animation);
            EXPECT_TRUE(SamePin(c.handle, g_stackPins[PIN_HANDLE])) << row;
            EXPECT_TRUE(SamePin(c.animation, g_stackPins[PIN_ANIMATION_COPY])) << row;
        }
        // A signalling NaN on pin 0 reaches pin 1 as it is.
        const uint32_t signalling = 0x7fa4eb41u;
        memcpy(&g_stackPins[PIN_ANIMATION_POSITION], &signalling, sizeof signalling);
        SendOnStack(below, record, GUI_PIN_VALUE_CHANGED, PIN_ANIMATION_POSITION);
        EXPECT_EQ(StackPinBits(PIN_ANIMATION_COPY), signalling) << where;
        EXPECT_EQ(SendOnStack(below, record, GUI_CLOSE), 1) << where;
    }
}
#endif
