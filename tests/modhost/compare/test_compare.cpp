// compare's parts that need no module: the traffic (the same script from
// the same seed, aimed where two builds part), the step lists its repro
// lines carry, a trace unit's header and fields, where two traces part,
// and the shrinking.
#include <math.h>
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "compare_difference.h"
#include "compare_script.h"
#include "compare_shrink.h"

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<std::string> Described(const CompareScript& script)
{
    std::vector<std::string> lines;
    for (const CompareStep& step : script.steps)
        lines.push_back(DescribeCompareStep(step));
    return lines;
}

TEST(CompareScript, OneSeedGivesOneScript)
{
    const CompareScript first = MakeCompareScript(42, 300), again = MakeCompareScript(42, 300);
    EXPECT_EQ(Described(first), Described(again));
    EXPECT_EQ(Bits(first.position), Bits(again.position));
    EXPECT_EQ(first.host_pins, again.host_pins);
    EXPECT_EQ(first.steps.size(), 300u);
    EXPECT_NE(Described(first), Described(MakeCompareScript(43, 300)));
}

// The handle values a script sends, against the zone in effect when each
// is sent: the host's P and S, or the module's defaults where it holds
// neither.
struct Reached
{
    int at_bound = 0, above_bound = 0, below_bound = 0, at_position = 0, animation_at_position = 0;
    int nan = 0, infinity = 0, negative_zero = 0, subnormal = 0, drags = 0;
};

Reached Reach(const CompareScript& script)
{
    Reached reached;
    float position = script.position, strength = script.strength;
    if (position == 0.0f && strength == 0.0f)
    {
        position = 0.5f;
        strength = 0.1f;
    }
    for (const CompareStep& step : script.steps)
    {
        if (step.kind == CompareStepKind::Detent)
        {
            position = step.x;
            strength = step.y;
            continue;
        }
        if (step.kind != CompareStepKind::Handle && step.kind != CompareStepKind::Animation)
            continue;
        const float x = step.x;
        if (isnan(x))
            ++reached.nan;
        else if (isinf(x))
            ++reached.infinity;
        else if (x == 0.0f && signbit(x))
            ++reached.negative_zero;
        else if (x != 0.0f && fpclassify(x) == FP_SUBNORMAL)
            ++reached.subnormal;
        if (step.kind == CompareStepKind::Animation)
        {
            reached.animation_at_position += Bits(x) == Bits(position);
            continue;
        }
        reached.drags += step.why == "a drag across the zone";
        reached.at_position += Bits(x) == Bits(position);
        for (double edge : {static_cast<double>(position) + strength, static_cast<double>(position) - strength})
        {
            const float rounded = static_cast<float>(edge);
            reached.at_bound += Bits(x) == Bits(rounded);
            reached.above_bound += Bits(x) == Bits(nextafterf(rounded, INFINITY));
            reached.below_bound += Bits(x) == Bits(nextafterf(rounded, -INFINITY));
        }
    }
    return reached;
}

TEST(CompareScript, EveryRunReachesTheZonesEdgesAndTheValuesThatAreNoNumbers)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 1234567u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Reached reached = Reach(MakeCompareScript(seed, 500));
        EXPECT_GT(reached.at_bound, 0);
        EXPECT_GT(reached.above_bound, 0);
        EXPECT_GT(reached.below_bound, 0);
        EXPECT_GT(reached.at_position, 0);
        EXPECT_GT(reached.animation_at_position, 0);
        EXPECT_GT(reached.nan, 0);
        EXPECT_GT(reached.infinity, 0);
        EXPECT_GT(reached.negative_zero, 0);
        EXPECT_GT(reached.subnormal, 0);
        EXPECT_GT(reached.drags, 0);
    }
}

TEST(CompareScript, EveryRunHasStepsOfEachKind)
{
    const CompareScript script = MakeCompareScript(7, 500);
    std::vector<int> kinds(static_cast<size_t>(CompareStepKind::AudioRequest) + 1, 0);
    for (const CompareStep& step : script.steps)
        ++kinds[static_cast<size_t>(step.kind)];
    for (size_t kind = 0; kind < kinds.size(); ++kind)
        EXPECT_GT(kinds[kind], 0) << "kind " << kind;
}

bool Lists(const std::vector<EdgeValue>& values, float wanted)
{
    for (const EdgeValue& value : values)
        if (Bits(value.value) == Bits(wanted))
            return true;
    return false;
}

TEST(CompareEdges, EveryPinMeetsEachSpecialValue)
{
    const std::vector<EdgeValue> specials = EdgeSpecialValues();
    for (float wanted : {0.0f, -0.0f, 1.0f, 1.4e-45f, 3.4028235e38f, INFINITY, -INFINITY, NAN})
        EXPECT_TRUE(Lists(specials, wanted)) << wanted;
}

TEST(CompareEdges, AValueComesWithItsNeighboursAndEachOnlyOnce)
{
    const float one_below = nextafterf(1.0f, 0.0f);
    const std::vector<EdgeValue> values = WithNeighbours({1.0f, one_below, NAN, 0.0f});
    std::vector<uint32_t> bits;
    bits.reserve(values.size());
    for (const EdgeValue& value : values)
        bits.push_back(Bits(value.value));
    const std::vector<uint32_t> wanted = {Bits(1.0f),
                                          Bits(one_below),
                                          Bits(nextafterf(1.0f, 2.0f)),
                                          Bits(nextafterf(one_below, 0.0f)),
                                          Bits(NAN),
                                          Bits(0.0f),
                                          Bits(-1.4e-45f),
                                          Bits(1.4e-45f)};
    EXPECT_EQ(bits, wanted);
}

TEST(CompareEdges, TheDetentPutsTheHandleAtPAndAtTheBoundsAsTheModuleComputesThem)
{
    bool zero = false, negative = false, nan = false, positive = false;
    for (const DetentEdge& edge : DetentEdges())
    {
        SCOPED_TRACE(std::to_string(edge.position) + ", " + std::to_string(edge.strength));
        zero |= edge.strength == 0.0f;
        negative |= edge.strength < 0.0f;
        nan |= isnan(edge.strength) != 0;
        positive |= edge.strength > 0.0f;
        const float p = edge.position;
        for (float at : {p, nextafterf(p, 0.0f), nextafterf(p, 2.0f)})
        {
            EXPECT_TRUE(Lists(edge.handles, at));
            EXPECT_TRUE(Lists(edge.animations, at));
        }
        // In double precision, then rounded once: 0.5 + 0.1 gives 0.6 as a
        // float, which the bound in double precision lies below.
        for (double bound : {static_cast<double>(p) + edge.strength, static_cast<double>(p) - edge.strength})
        {
            const float rounded = static_cast<float>(bound);
            EXPECT_TRUE(Lists(edge.handles, rounded));
            if (!isnan(rounded))
            {
                EXPECT_TRUE(Lists(edge.handles, nextafterf(rounded, -INFINITY)));
                EXPECT_TRUE(Lists(edge.handles, nextafterf(rounded, INFINITY)));
            }
        }
    }
    EXPECT_TRUE(zero && negative && nan && positive);
}

struct ListCase
{
    const char* text;
    int count;
    std::vector<int> steps;  // empty: refused
    const char* error;
};

TEST(CompareStepList, ReadsWhatReproLinesWriteAndRefusesTheRest)
{
    const ListCase cases[] = {
        {"0-3,7", 10, {0, 1, 2, 3, 7}, ""},
        {"9", 10, {9}, ""},
        {"10", 10, {}, "beyond the 10 steps"},
        {"5-3", 10, {}, "not a step number or a range"},
        {"3,3", 10, {}, "not in ascending order"},
        {"4,2", 10, {}, "not in ascending order"},
        {"", 10, {}, "empty"},
        {"1,,2", 10, {}, "not a step number"},
        {"x", 10, {}, "not a step number"},
        {"-1", 10, {}, "not a step number"},
        {"2-", 10, {}, "not a step number"},
        {"1e3", 10000, {}, "not a step number"},
    };
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<int> steps;
        std::string error;
        const bool read = ParseStepList(c.text, c.count, &steps, &error);
        EXPECT_EQ(read, !c.steps.empty());
        if (read)
            EXPECT_EQ(steps, c.steps);
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    const std::vector<int> steps = {0, 1, 2, 5, 7, 8, 11};
    EXPECT_EQ(StepListText(steps), "0-2,5,7-8,11");
    std::vector<int> back;
    std::string error;
    ASSERT_TRUE(ParseStepList(StepListText(steps), 12, &back, &error)) << error;
    EXPECT_EQ(back, steps);
}
std::vector<int> Steps(int count)
{
    std::vector<int> steps;
    steps.reserve(static_cast<size_t>(count));
    for (int step = 0; step < count; ++step)
        steps.push_back(step);
    return steps;
}

bool Holds(const std::vector<int>& steps, std::initializer_list<int> wanted)
{
    for (int step : wanted)
        if (std::find(steps.begin(), steps.end(), step) == steps.end())
            return false;
    return true;
}

TEST(CompareShrink, KeepsJustTheStepsTheDifferenceNeeds)
{
    const std::vector<std::vector<int>> needs = {{42}, {3, 17}, {0, 99}, {10, 11, 12}, {5, 50, 95}};
    for (const std::vector<int>& need : needs)
    {
        int runs = 0;
        const std::vector<int> shrunk = ShrinkSteps(Steps(100), [&](const std::vector<int>& steps) {
            ++runs;
            for (int step : need)
                if (std::find(steps.begin(), steps.end(), step) == steps.end())
                    return false;
            return true;
        });
        EXPECT_EQ(shrunk, need);
        EXPECT_LT(runs, 200);
    }
}

TEST(CompareShrink, WhatItAnswersStillDiffersWhenTheBudgetRunsOut)
{
    int budget = 10;
    const std::vector<int> shrunk = ShrinkSteps(Steps(64), [&](const std::vector<int>& steps) {
        return budget-- > 0 && Holds(steps, {1, 60});
    });
    EXPECT_TRUE(Holds(shrunk, {1, 60}));
    EXPECT_LT(shrunk.size(), 64u);
}

const char kTrace[] = "@ -1 library - once description 0\nsent getModuleProperties(0)\nanswered 1\n"
                      "@ 4 gui now step GUI, report now, step 4\nsent handle\n  module: a\n  module: b\npins: 2=1\n"
                      "@ -1 gui now closing GUI, report now, closing\nsent GUI_CLOSE (1)\n";

struct DifferenceCase
{
    const char* what;
    std::string b;
    bool found;
    size_t unit, line;
    const char* a_line;
    const char* b_line;
};

TEST(CompareDifference, FindsTheFirstUnitAndLineWhereTheTracesPart)
{
    const std::string a = kTrace;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = a;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    const DifferenceCase cases[] = {
        {"the same", a, false, 0, 0, "", ""},
        {"a line", replaced("module: b", "module: c"), true, 1, 2, "  module: b", "  module: c"},
        {"an extra line", replaced("pins: 2=1\n", "pins: 2=1\nbreach\n"), true, 1, 4, "(nothing more)", "breach"},
        {"a missing line", replaced("  module: b\n", ""), true, 1, 2, "  module: b", "pins: 2=1"},
        {"another unit",
         replaced("@ -1 gui now closing GUI, report now, closing", "@ -1 gui later opening GUI, report later, opening"),
         true, 2, 0, "sent GUI_CLOSE (1)", "(no such unit: the trace goes on to GUI, report later, opening)"},
        {"an early end", a.substr(0, a.find("@ -1 gui")), true, 2, 0, "sent GUI_CLOSE (1)",
         "(no such unit: the trace goes on to its end)"},
    };
    for (const DifferenceCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TraceDifference difference = FindDifference(a, c.b);
        ASSERT_EQ(difference.found, c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(difference.unit, c.unit);
        EXPECT_EQ(difference.line, c.line);
        const DifferenceView view = ViewDifference(difference, 100);
        EXPECT_EQ(view.a, c.a_line);
        EXPECT_EQ(view.b, c.b_line);
        EXPECT_NE(view.text.find("  A    " + view.a + "\n  B    " + view.b + "\n"), std::string::npos) << view.text;
        // The trace before it starts where both traces start.
        ASSERT_FALSE(view.before.empty());
        EXPECT_EQ(view.before.front(), "@ description 0");
    }
}

const char kNanTrace[] =
    "@ -1 library - once description 0\nsent getModuleProperties(0)\nanswered 1\n"
    "@ 4 gui now step GUI, report now, step 4\nsent handle\npins: 0=0x7fc00000 (nan) 2=0x3f800000 (1)\n"
    "@ 5 gui now step GUI, report now, step 5\nsent handle\npins: 0=0x3f000000 (0.5)\n";

struct NanCase
{
    const char* what;
    std::vector<std::pair<std::string, std::string>> replaced;  // in B
    bool found;                                                 // by bits
    bool nan_bits_only;                                         // and then only in NaN bits
    bool found_any_nan;                                         // with any two NaNs equal
    size_t unit_any_nan;
};

TEST(CompareDifference, SaysWhenOnlyTheBitsOfANanDifferAndCanTakeAnyTwoNansAsEqual)
{
    const std::string a = kNanTrace;
    const NanCase cases[] = {
        {"the sign of a NaN", {{"0=0x7fc00000 (nan)", "0=0xffc00000 (nan)"}}, true, true, false, 0},
        {"a NaN's payload", {{"0=0x7fc00000 (nan)", "0=0x7fc00001 (nan)"}}, true, true, false, 0},
        {"a number for a NaN", {{"0=0x7fc00000 (nan)", "0=0x3f000000 (0.5)"}}, true, false, true, 1},
        {"a NaN, then a number later",
         {{"0=0x7fc00000 (nan)", "0=0xffc00000 (nan)"}, {"0=0x3f000000 (0.5)", "0=0x3f000001 (0.50000006)"}},
         true,
         false,
         true,
         2},
    };
    for (const NanCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string b = a;
        for (const auto& [from, to] : c.replaced)
            b.replace(b.find(from), from.size(), to);
        const TraceDifference bits = FindDifference(a, b, false);
        EXPECT_EQ(bits.found, c.found);
        EXPECT_EQ(bits.nan_bits_only, c.nan_bits_only);
        const TraceDifference any = FindDifference(a, b, true);
        EXPECT_EQ(any.found, c.found_any_nan);
        EXPECT_FALSE(any.nan_bits_only);
        if (any.found)
        {
            EXPECT_EQ(any.unit, c.unit_any_nan);
        }
    }
}

// The reader hands back what the writer's header holds, as fields: the
// logic never reads them out of the name.
TEST(CompareTraceUnit, TheHeaderCarriesTheStepSideModeAndPart)
{
    const struct
    {
        int step;
        TraceKind kind;
        const char* name;
        const char* header;
    } rows[] = {
        {-1, {}, "description 0", "@ -1 library - once description 0"},
        {-1,
         {TraceSide::Gui, ReportMode::AtOnce, TracePart::Opening},
         "GUI, report now, edges, opening",
         "@ -1 gui now opening GUI, report now, edges, opening"},
        {-1,
         {TraceSide::Gui, ReportMode::Later, TracePart::Edge},
         "GUI, report later, edge 12",
         "@ -1 gui later edge GUI, report later, edge 12"},
        {17,
         {TraceSide::Gui, ReportMode::Never, TracePart::Step},
         "GUI, report never, step 17",
         "@ 17 gui never step GUI, report never, step 17"},
        {-1,
         {TraceSide::Gui, ReportMode::Never, TracePart::Closing},
         "GUI, report never, closing",
         "@ -1 gui never closing GUI, report never, closing"},
        {3, {TraceSide::Audio, ReportMode::Never, TracePart::Step}, "audio, step 3", "@ 3 audio - step audio, step 3"},
        {-1,
         {TraceSide::Audio, ReportMode::Never, TracePart::Closing},
         "audio, closing",
         "@ -1 audio - closing audio, closing"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.header);
        EXPECT_EQ(TraceUnitHeader(row.step, row.kind, row.name), row.header);
        const std::string text = std::string(row.header) + "\nsent what was sent\nanswered 0\n";
        TraceReader reader(text);
        TraceUnit unit;
        ASSERT_TRUE(reader.Next(&unit));
        EXPECT_EQ(unit.step, row.step);
        EXPECT_EQ(unit.kind.side, row.kind.side);
        EXPECT_EQ(unit.kind.mode, row.kind.mode);
        EXPECT_EQ(unit.kind.part, row.kind.part);
        EXPECT_EQ(unit.name, row.name);
        EXPECT_EQ(unit.sent, "what was sent");
        EXPECT_EQ(unit.lines, (std::vector<std::string>{"sent what was sent", "answered 0"}));
        EXPECT_FALSE(reader.Next(&unit));
    }
    // A header without the fields names a unit of the library's by all
    // after its step.
    const std::string bare = "@ 5 GUI, report now, step 5\nsent x\n";
    TraceReader reader(bare);
    TraceUnit unit;
    ASSERT_TRUE(reader.Next(&unit));
    EXPECT_EQ(unit.step, 5);
    EXPECT_EQ(unit.kind.side, TraceSide::Library);
    EXPECT_EQ(unit.kind.part, TracePart::Once);
    EXPECT_EQ(unit.name, "GUI, report now, step 5");
}

TEST(CompareDifference, ReadsTracesFromFilesAUnitAtATimeAndCountsTheLinesBefore)
{
    // Long enough that only the last lines before the difference are kept.
    std::string a;
    for (int step = 0; step < 200; ++step)
        a += "@ " + std::to_string(step) + " gui now step GUI, report now, step " + std::to_string(step) +
             "\nsent handle\npins: 2=0x3f800000 (1)\n";
    std::string b = a;
    const std::string last = "@ 199 gui now step GUI, report now, step 199\nsent handle\npins: 2=0x3f800000 (1)\n";
    b.replace(b.find(last), last.size(),
              "@ 199 gui now step GUI, report now, step 199\nsent handle\npins: 2=0x00000000 (0)\n");
    FILE* files[2] = {tmpfile(), tmpfile()};
    ASSERT_TRUE(files[0] && files[1]);
    fputs(a.c_str(), files[0]);
    fputs(b.c_str(), files[1]);
    rewind(files[0]);
    rewind(files[1]);
    TraceReader read_a(files[0]), read_b(files[1]);
    const TraceDifference difference = FindDifference(read_a, read_b, false);
    fclose(files[0]);
    fclose(files[1]);
    ASSERT_TRUE(difference.found);
    EXPECT_EQ(difference.unit, 199u);
    EXPECT_EQ(difference.line, 1u);
    EXPECT_EQ(difference.before.size(), kKeptContext);
    EXPECT_EQ(difference.before_lines, 199u * 3 + 2);
    EXPECT_EQ(difference.before.back(), "  sent handle");
    const DifferenceView view = ViewDifference(difference, 14);
    EXPECT_NE(view.text.find("    ... " + std::to_string(199 * 3 + 2 - 14) + " lines before\n"), std::string::npos)
        << view.text;
    EXPECT_EQ(view.a, "pins: 2=0x3f800000 (1)");
    EXPECT_EQ(view.b, "pins: 2=0x00000000 (0)");
}
}  // namespace
