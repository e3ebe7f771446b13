// compare's traffic: the same script from the same seed, aimed where two
// builds part, and the step lists its repro lines carry.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "compare_script.h"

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
}  // namespace
