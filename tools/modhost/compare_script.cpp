// compare's traffic (compare_script.h): the seeded random source and the
// awkward values it picks, the script made from a seed (its opening, then
// the steps by kind), the requests' names, a step's description, floats by
// their bits and the step lists of repro lines.
#include "compare_script.h"

#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>

#include "names.h"
#include "text_hex.h"
#include "text_lists.h"

namespace
{
__attribute__((format(printf, 2, 3))) void AddText(std::string* text, const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    *text += line;
}

// splitmix64: the same numbers from the same seed on every platform, which
// the standard library's distributions do not promise.
class Random
{
public:
    explicit Random(uint32_t seed) : m_state(0x6b78546f6c766172ull ^ seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // 0 to n-1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // Uniform in [0, 1), on the single-precision grid of 2^-24.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Bits()
    {
        const uint32_t bits = static_cast<uint32_t>(Next());
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64_t m_state;
};

struct Pick
{
    float value;
    const char* why;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kTiny = std::numeric_limits<float>::denorm_min();

// P and S that sit on binary fractions, on no fraction at all, at the
// ends, just inside and just outside them.
const float kAwkward[] = {
    0.0f,
    -0.0f,
    1.0f,
    0.5f,
    0.25f,
    0.75f,
    0.125f,
    0.375f,
    0.1f,
    0.9f,
    0.3f,
    0.7f,
    1.0f / 3.0f,
    0.05f,
    0.45f,
    0.55f,
    0.6f,
    0.4f,
    0.2f,
    0.0625f,
    nextafterf(1.0f, 0.0f),
    nextafterf(0.5f, 0.0f),
    nextafterf(0.5f, 1.0f),
    5.9604645e-8f,
    1e-7f,
    std::numeric_limits<float>::min(),
    kTiny,
    2.0f,
    -0.25f,
    1.5f,
    1e-30f,
    kNaN,
    kInf,
    -kInf,
};

Pick Special(Random& random)
{
    static const Pick kSpecial[] = {
        {0.0f, "zero"},
        {-0.0f, "negative zero"},
        {1.0f, "one"},
        {kNaN, "NaN"},
        {-kNaN, "a negative NaN"},
        {kInf, "infinity"},
        {-kInf, "minus infinity"},
        {kTiny, "the smallest subnormal"},
        {-kTiny, "the smallest negative subnormal"},
        {std::numeric_limits<float>::min() / 2.0f, "a subnormal"},
        {nextafterf(1.0f, 0.0f), "the float below one"},
        {nextafterf(1.0f, 2.0f), "the float above one"},
        {nextafterf(0.0f, -1.0f) * 3.0f, "a negative subnormal"},
    };
    return kSpecial[random.Below(static_cast<int>(sizeof kSpecial / sizeof kSpecial[0]))];
}

Pick Awkward(Random& random, bool strength)
{
    if (random.Chance(60))
        return {kAwkward[random.Below(static_cast<int>(sizeof kAwkward / sizeof kAwkward[0]))],
                "from the awkward table"};
    return {strength ? random.Unit() * 0.5f : random.Unit(), "at random"};
}

// Where the module puts the zone's edges: P+S and P-S in double precision,
// each rounded once to the handle's single precision.
Pick Bound(Random& random, float position, float strength)
{
    const bool upper = random.Chance(50);
    const double edge = upper ? static_cast<double>(position) + strength : static_cast<double>(position) - strength;
    const float at = static_cast<float>(edge);
    switch (random.Below(3))
    {
    case 0: return {at, upper ? "the zone's upper bound P+S" : "the zone's lower bound P-S"};
    case 1: return {nextafterf(at, kInf), upper ? "one step above P+S" : "one step above P-S"};
    default: return {nextafterf(at, -kInf), upper ? "one step below P+S" : "one step below P-S"};
    }
}

Pick AroundP(Random& random, float position)
{
    switch (random.Below(3))
    {
    case 0: return {position, "exactly P"};
    case 1: return {nextafterf(position, kInf), "one step above P"};
    default: return {nextafterf(position, -kInf), "one step below P"};
    }
}

Pick HandleValue(Random& random, float position, float strength)
{
    const int roll = random.Below(100);
    if (roll < 35)
        return Bound(random, position, strength);
    if (roll < 45)
        return AroundP(random, position);
    if (roll < 65)
        return Special(random);
    if (roll < 90)
        return {random.Unit(), "at random"};
    if (roll < 95)
        return {random.Bits(), "random bits"};
    const float low = position - 2.0f * strength, high = position + 2.0f * strength;
    return {low + (high - low) * random.Unit(), "at random near the zone"};
}

Pick AnimationValue(Random& random, float position)
{
    const int roll = random.Below(100);
    if (roll < 30)
        return AroundP(random, position);
    if (roll < 55)
        return Special(random);
    if (roll < 95)
        return {random.Unit(), "at random"};
    return {random.Bits(), "random bits"};
}

}  // namespace

std::string FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return Hex(bits) + " (" + FloatText(value) + ")";
}

const char* AudioRequestName(int32_t code)
{
    switch (code)
    {
    case 0: return "MODULE_OPEN";
    case 1: return "MODULE_CLOSE";
    case 2: return "MODULE_SET_SAMPLE_RATE";
    case 3: return "MODULE_SET_BLOCK_SIZE";
    case 6: return "MODULE_GET_PIN_PROPERTIES";
    case 8: return "MODULE_REQUEST_8";
    case 12: return "MODULE_REQUEST_12";
    case 13: return "MODULE_PROCESS_INFO";
    default: return "MODULE_REQUEST";
    }
}

bool IsGuiStep(const CompareStep& step)
{
    return step.kind != CompareStepKind::Process && step.kind != CompareStepKind::Event &&
           step.kind != CompareStepKind::AudioRequest;
}

namespace
{
// The zone the traffic aims at: the host's P and S, or the module's
// defaults where the host holds neither; a detent step moves it.
struct Zone
{
    float position, strength;
};

// The script's opening: the detent the host holds and its pin count.
void PickOpening(Random& random, CompareScript* script)
{
    // Most runs start from a detent the host holds; some from none, so
    // that the module's own defaults are compared too.
    if (random.Chance(15))
    {
        script->position = 0.0f;
        script->strength = 0.0f;
    }
    else
    {
        script->position = Awkward(random, false).value;
        script->strength = Awkward(random, true).value;
    }
    script->host_pins = random.Chance(50) ? 0 : random.Between(1, 8);
}

// A handle step, or now and then a drag of several.
void AddHandleSteps(Random& random, const Zone& zone, int steps, CompareScript* script)
{
    CompareStep step;
    step.kind = CompareStepKind::Handle;
    step.code = 2;
    if (random.Chance(15))
    {
        // A drag across the zone, one step at a time, so that what
        // the object carries from one move to the next is compared.
        const int moves = random.Between(3, 7);
        const float from = zone.position - 2.0f * zone.strength, to = zone.position + 2.0f * zone.strength;
        for (int move = 0; move < moves && static_cast<int>(script->steps.size()) < steps; ++move)
        {
            step.x = from + (to - from) * static_cast<float>(move) / static_cast<float>(moves - 1);
            step.why = "a drag across the zone";
            script->steps.push_back(step);
        }
        return;
    }
    const Pick pick = HandleValue(random, zone.position, zone.strength);
    step.x = pick.value;
    step.why = pick.why;
    script->steps.push_back(step);
}

// A GUI step of the other kinds, by the roll that chose it (30 to 72).
CompareStep OtherGuiStep(Random& random, int roll, Zone* zone)
{
    CompareStep step;
    if (roll < 48)
    {
        step.kind = CompareStepKind::Animation;
        step.code = 0;
        const Pick pick = AnimationValue(random, zone->position);
        step.x = pick.value;
        step.why = pick.why;
    }
    else if (roll < 58)
    {
        step.kind = CompareStepKind::Detent;
        const Pick p = Awkward(random, false), s = Awkward(random, true);
        step.x = p.value;
        step.y = s.value;
        step.extra = random.Chance(50) ? 1 : 0;
        step.why = std::string("P ") + p.why + ", S " + s.why;
        zone->position = step.x;
        zone->strength = step.y;
    }
    else if (roll < 62)
    {
        step.kind = CompareStepKind::OtherPin;
        static const int32_t kPins[] = {1, 3, 3, 1, 6};
        step.code = kPins[random.Below(5)];
        const Pick pick = random.Chance(50) ? Special(random) : Pick{random.Unit(), "at random"};
        step.x = pick.value;
        step.why = pick.why;
    }
    else if (roll < 65)
    {
        step.kind = CompareStepKind::Initialise;
        step.index = random.Below(2);
    }
    else
    {
        step.kind = CompareStepKind::GuiRequest;
        static const int32_t kCodes[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 99, -1, 0x107, 0x10007};
        step.code = kCodes[random.Below(static_cast<int>(sizeof kCodes / sizeof kCodes[0]))];
        step.index = random.Between(-1, 7);
        step.value = random.Between(-2, 300);
        step.x = random.Chance(50) ? Special(random).value : random.Unit();
        step.buffer = random.Chance(50);
    }
    return step;
}

// An event step: the kinds that need a host pin only when there is one.
CompareStep EventStep(Random& random, int host_pins)
{
    CompareStep step;
    step.kind = CompareStepKind::Event;
    const int kinds = host_pins > 0 ? 5 : 4;
    const int which = random.Below(kinds);
    static const int32_t kNoPins[] = {kEventType2, kEventUnknown, kEventDeferredOpen, kEventDeferredClose};
    step.code = host_pins > 0 ? which : kNoPins[which];
    step.index = random.Between(0, 96);  // samples after the clock
    if (step.code == kEventPinStatus)
    {
        step.value = random.Between(0, 3);
        step.extra = random.Below(host_pins);
    }
    else if (step.code == kEventType2)
    {
        step.value = random.Between(-5, 5);
        step.extra = static_cast<int32_t>(static_cast<uint32_t>(random.Next()));
    }
    else if (step.code == kEventUnknown)
    {
        static const int32_t kTypes[] = {1, 3, 6, 20, 22, 99, -1, 0x115, 0x10002, 0x100};
        step.extra = kTypes[random.Below(static_cast<int>(sizeof kTypes / sizeof kTypes[0]))];
        step.value = random.Between(0, 9);
    }
    return step;
}

// An audio step, by the roll that chose it (73 to 99).
CompareStep AudioStep(Random& random, int roll, int host_pins)
{
    if (roll >= 83 && roll < 91)
        return EventStep(random, host_pins);
    CompareStep step;
    if (roll < 83)
    {
        step.kind = CompareStepKind::Process;
        step.index = random.Below(64);
        step.value = random.Between(1, 512);
    }
    else
    {
        step.kind = CompareStepKind::AudioRequest;
        static const int32_t kCodes[] = {0, 2, 3, 6, 6, 8, 12, 13, 13, 4, 5, 9, 11, 14, 99, -1, 0x100};
        step.code = kCodes[random.Below(static_cast<int>(sizeof kCodes / sizeof kCodes[0]))];
        step.index = random.Between(-1, 8);
        step.value = random.Between(-2, 4096);
        step.x = step.code == 2 ? static_cast<float>(random.Between(8000, 192000)) : random.Unit();
        step.buffer = random.Chance(50);
    }
    return step;
}
}  // namespace

CompareScript MakeCompareScript(uint32_t seed, int steps)
{
    Random random(seed);
    CompareScript script;
    script.seed = seed;
    PickOpening(random, &script);
    Zone zone = {script.position, script.strength};
    if (zone.position == 0.0f && zone.strength == 0.0f)
        zone = {0.5f, 0.1f};

    while (static_cast<int>(script.steps.size()) < steps)
    {
        const int roll = random.Below(100);
        if (roll < 30)
            AddHandleSteps(random, zone, steps, &script);
        else if (roll < 73)
            script.steps.push_back(OtherGuiStep(random, roll, &zone));
        else
            script.steps.push_back(AudioStep(random, roll, script.host_pins));
    }
    return script;
}

std::string DescribeCompareStep(const CompareStep& step)
{
    std::string text;
    const std::string why = step.why.empty() ? std::string() : ": " + step.why;
    switch (step.kind)
    {
    case CompareStepKind::Detent:
        AddText(&text, "%s then %s, each reported%s",
                (step.extra ? "S (pin 5) = " + FloatBits(step.y) : "P (pin 4) = " + FloatBits(step.x)).c_str(),
                (step.extra ? "P (pin 4) = " + FloatBits(step.x) : "S (pin 5) = " + FloatBits(step.y)).c_str(),
                why.c_str());
        break;
    case CompareStepKind::Handle:
        AddText(&text, "handle (pin 2) = %s, reported%s", FloatBits(step.x).c_str(), why.c_str());
        break;
    case CompareStepKind::Animation:
        AddText(&text, "animation position (pin 0) = %s, reported%s", FloatBits(step.x).c_str(), why.c_str());
        break;
    case CompareStepKind::OtherPin:
        AddText(&text, "pin %" PRId32 " = %s, reported%s", step.code, FloatBits(step.x).c_str(), why.c_str());
        break;
    case CompareStepKind::Initialise: AddText(&text, "GUI_INITIALISE (0), index %" PRId32, step.index); break;
    case CompareStepKind::GuiRequest:
        AddText(&text, "%s (%" PRId32 "), index %" PRId32 ", value %" PRId32 ", ptr %s, opt %s",
                GuiRequestName(step.code), step.code, step.index, step.value,
                step.buffer ? "a host buffer of 64 bytes" : "null", FloatBits(step.x).c_str());
        break;
    case CompareStepKind::Process:
        AddText(&text, "process routine (start %" PRId32 ", count %" PRId32 ")", step.index, step.value);
        break;
    case CompareStepKind::Event:
        switch (step.code)
        {
        case kEventPinStatus:
            AddText(&text, "event: pin status %" PRId32 " for audio pin %" PRId32 ", %" PRId32 " samples on",
                    step.value, step.extra, step.index);
            break;
        case kEventType2:
            AddText(&text, "event: type 2 (param1 %" PRId32 ", param2 0x%08" PRIx32 "), %" PRId32 " samples on",
                    step.value, static_cast<uint32_t>(step.extra), step.index);
            break;
        case kEventUnknown:
            AddText(&text, "event: type 0x%" PRIx32 " (param1 %" PRId32 "), %" PRId32 " samples on",
                    static_cast<uint32_t>(step.extra), step.value, step.index);
            break;
        case kEventDeferredOpen:
            AddText(&text, "event: deferred call (type 21) of the virtual Open, %" PRId32 " samples on", step.index);
            break;
        default:
            AddText(&text, "event: deferred call (type 21) of the virtual Close, %" PRId32 " samples on", step.index);
            break;
        }
        break;
    case CompareStepKind::AudioRequest:
        AddText(&text, "%s (%" PRId32 "), index %" PRId32 ", value %" PRId32 ", ptr %s, opt %s",
                AudioRequestName(step.code), step.code, step.index, step.value,
                step.code == 6 ? "a pin description record"
                : step.buffer  ? "a host buffer of 64 bytes"
                               : "null",
                FloatBits(step.x).c_str());
        break;
    }
    return text;
}

bool ParseStepList(const std::string& text, int count, std::vector<int>* steps, std::string* error)
{
    steps->clear();
    if (text.empty())
    {
        *error = "the list is empty";
        return false;
    }
    for (const std::string& item : SplitCommas(text))
    {
        const size_t dash = item.find('-');
        const std::string first = item.substr(0, dash),
                          last = dash == std::string::npos ? first : item.substr(dash + 1);
        auto number = [&](const std::string& digits, int* out) {
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            *out = atoi(digits.c_str());
            return true;
        };
        int low = 0, high = 0;
        if (!number(first, &low) || !number(last, &high) || high < low)
        {
            *error = "\"" + item + "\" is not a step number or a range N-M";
            return false;
        }
        if (high >= count)
        {
            *error = "step " + std::to_string(high) + " is beyond the " + std::to_string(count) + " steps (--steps)";
            return false;
        }
        if (!steps->empty() && low <= steps->back())
        {
            *error = "the steps are not in ascending order at \"" + item + "\"";
            return false;
        }
        for (int step = low; step <= high; ++step)
            steps->push_back(step);
    }
    return true;
}

std::string StepListText(const std::vector<int>& steps)
{
    std::string text;
    for (size_t i = 0; i < steps.size();)
    {
        size_t j = i;
        while (j + 1 < steps.size() && steps[j + 1] == steps[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + std::to_string(steps[i]);
        if (j > i)
            text += "-" + std::to_string(steps[j]);
        i = j + 1;
    }
    return text;
}
