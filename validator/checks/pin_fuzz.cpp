// The pin-fuzz check: seeded random pin values, reported at once, later or
// not, must neither crash nor loop.
#include "checks.h"

#include <cmath>
#include <limits>
#include <random>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
bool AllWithinUnit(const GuiHost& host, int pins)
{
    for (int pin = 0; pin < pins; ++pin)
    {
        const float value = host.Pin(pin);
        if (!(value >= 0.0f && value <= 1.0f))
            return false;
    }
    return true;
}

// The same, as the host held the pins before an answered write.
bool AllWithinUnitBefore(const GuiHost& host, int pins, const HostRequestRecord& write)
{
    for (int pin = 0; pin < pins; ++pin)
    {
        const float value = pin == write.index ? write.held : host.Pin(pin);
        if (!(value >= 0.0f && value <= 1.0f))
            return false;
    }
    return true;
}

// The values the host writes, all from the check's seed, in the order the
// steps draw them.
class Values
{
public:
    Values(uint32_t seed, bool out_of_range) : m_random(seed), m_out_of_range(out_of_range) {}

    float Uniform(float low, float high)
    {
        return low + (high - low) * static_cast<float>(m_random() % 1000001) / 1000000.0f;
    }
    int Pin(int pins) { return static_cast<int>(m_random() % static_cast<uint32_t>(pins)); }

    // A value to write, and in *kind what sort it is. By default only what
    // a host of the format gives a module: values within 0 to 1, the bounds
    // and both zeros. The rest on request: with those the module's mappings
    // need not agree.
    float Draw(const char** kind)
    {
        const uint32_t roll = static_cast<uint32_t>(m_random() % 100);
        const float inf = std::numeric_limits<float>::infinity();
        if (!m_out_of_range)
        {
            if (roll < 60)
                return *kind = "in range", Uniform(0.0f, 1.0f);
            if (roll < 80)
                return *kind = "a bound", (m_random() % 2 ? 1.0f : 0.0f);
            return *kind = "a zero", (m_random() % 2 ? -0.0f : 0.0f);
        }
        if (roll < 40)
            return *kind = "in range", Uniform(0.0f, 1.0f);
        if (roll < 55)
            return *kind = "a bound", (m_random() % 2 ? 1.0f : 0.0f);
        if (roll < 70)
        {
            *kind = "out of range";
            return m_random() % 2 ? Uniform(-4.0f, -1e-6f) : Uniform(1.000001f, 5.0f);
        }
        if (roll < 80)
            return *kind = "a zero", (m_random() % 2 ? -0.0f : 0.0f);
        if (roll < 90)
            return *kind = "an infinity", (m_random() % 2 ? -inf : inf);
        return *kind = "NaN", std::numeric_limits<float>::quiet_NaN();
    }

private:
    std::mt19937 m_random;
    bool m_out_of_range;
};

// The first report loop met from values out of range: a warning, kept for
// the end.
struct LoopWarning
{
    std::string detail, request;
};

// One step: the host writes a drawn value to a drawn pin, its writes
// reported as the step's stretch of 50 has them. False once the check has
// failed.
bool FuzzStep(CheckContext& c, Monitor& monitor, GuiHost& host, Values& values, int step, LoopWarning* loop)
{
    static const ReportMode kModes[] = {ReportMode::AtOnce, ReportMode::Later, ReportMode::Never};
    static const char* const kModeNames[] = {"reported at once", "reported later", "not reported"};
    const int pins = c.Pins();
    const int segment = (step / 50) % 3;
    host.report = kModes[segment];
    const int pin = values.Pin(pins);
    const char* kind = "";
    const float value = values.Draw(&kind);
    c.At("fuzz step %d: the host writes %s (%s) to pin %d, writes %s", step, FloatText(value).c_str(), kind, pin,
         kModeNames[segment]);
    const std::string at =
        Format("GUI_PIN_VALUE_CHANGED (7) for pin %d after the host wrote %s", pin, FloatText(value).c_str());
    const bool sane = AllWithinUnit(host, pins) && value >= 0.0f && value <= 1.0f;
    host.ChangePin(pin, value);
    if (host.dropped_reports > 0)
    {
        std::string held;
        for (int p = 0; p < pins; ++p)
            held += Format("%s%d = %s", p ? ", " : "", p, FloatText(host.Pin(p)).c_str());
        const std::string what = Format("reports of the module's own writes kept coming past %d (writes %s; "
                                        "the host then held pins %s)",
                                        host.report_cap, kModeNames[segment], held.c_str());
        // From values within range a module must settle; from values out
        // of range its mappings may chase each other for a long while,
        // which a host should hear of but which breaks no rule.
        if (sane)
            return c.Fail("a request loop from pin values all within 0 to 1: " + what, at);
        if (loop->detail.empty())
            *loop = LoopWarning{"reports did not settle from pin values out of range: " + what, at};
        host.dropped_reports = 0;
    }
    if (!monitor.Clean(&host))
        return false;
    // The monitor has judged every request as it came, and a finding keeps
    // its own words: the host's log of them is not needed, and kept it would
    // grow with --steps.
    host.log.clear();
    // Now and then the host starts over from values within range.
    if (step % 97 == 96)
        for (int p = 0; p < pins; ++p)
            host.SetPin(p, values.Uniform(0.0f, 1.0f));
    return true;
}
}  // namespace

void CheckPinFuzz(CheckContext& c)
{
    if (!HasSide(c.file, SE_OBJECT_GUI))
        return c.Skip("the module has no GUI side");
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    Values values(c.options.seed, c.options.out_of_range);

    GuiHost host(c.file.makeModule);
    if (!CreateGui(host, monitor))
        return void(FailNullObject(c, SE_OBJECT_GUI));
    // A write that is not finite although everything the host held was
    // finite and within 0 to 1: legal, but a host downstream may choke.
    std::string warning;
    auto watch = host.observer;
    host.observer = [&, watch](const HostRequestRecord& r) {
        watch(r);
        if (r.code == GUIHOST_SET_PIN_VALUE && !std::isfinite(r.opt) && warning.empty() &&
            AllWithinUnitBefore(host, pins, r))
            warning = DescribeHostRequest(true, r);
    };
    for (int pin = 0; pin < pins; ++pin)
        host.SetPin(pin, values.Uniform(0.0f, 1.0f));
    c.At("GUI_INITIALISE (0)");
    host.Send(GUI_INITIALISE, 0);
    LoopWarning loop;
    for (int step = 0; step < c.options.steps; ++step)
        if (!FuzzStep(c, monitor, host, values, step, &loop))
            return;
    c.At("GUI_CLOSE (1)");
    host.Close();
    if (!monitor.Clean(&host))
        return;
    if (!warning.empty())
        c.Warn("the module wrote a value that is not finite from inputs all finite and within 0 to 1", warning);
    if (!loop.detail.empty())
        c.Warn(loop.detail, loop.request);
}
}  // namespace validator
