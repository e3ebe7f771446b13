// The independence check: an object asks its host the same whatever other
// objects are alive.
#include "checks.h"

#include <inttypes.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "fixtures.h"
#include "monitor.h"

namespace validator
{
namespace
{
// Everything an object asked of its host, one text per request, so that
// two runs can be compared request by request.
std::vector<std::string> Traffic(const std::vector<HostRequestRecord>& log)
{
    std::vector<std::string> texts;
    for (const HostRequestRecord& r : log)
    {
        uint32_t bits;
        memcpy(&bits, &r.opt, sizeof bits);
        texts.push_back(Format("%" PRId32 ":%" PRId32 ":%" PRId32 ":%d:%08" PRIx32 ":%d", r.code, r.index, r.value,
                               r.ptr_null ? 0 : 1, bits, r.depth));
    }
    return texts;
}

// The first request at which two runs part.
size_t FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

// One GUI object's session from a seed: the same seed gives the same session.
struct GuiSession
{
    GuiSession(ModuleFile& file, uint32_t seed, int pin_count) : host(file.makeModule), random(seed), pins(pin_count) {}
    bool Start(Monitor& monitor)
    {
        if (!CreateGui(host, monitor))
            return false;
        for (int pin = 0; pin < pins; ++pin)
            host.SetPin(pin, Draw());
        host.Send(GUI_INITIALISE, 0);
        return true;
    }
    void Step()
    {
        const int pin = static_cast<int>(random() % static_cast<uint32_t>(pins));
        host.ChangePin(pin, Draw());
    }
    float Draw() { return static_cast<float>(random() % 1001) / 1000.0f; }

    GuiHost host;
    std::mt19937 random;
    int pins;
};

struct AudioSession
{
    AudioSession(ModuleFile& file, uint32_t seed) : host(file.makeModule), random(seed) {}
    bool Start(Monitor& monitor, int32_t pin_count)
    {
        if (!CreateAudio(host, monitor))
            return false;
        host.pin_count = pin_count;
        host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 22050.0f + static_cast<float>(random() % 4) * 11025.0f);
        host.Send(MODULE_SET_BLOCK_SIZE, 0, 64 << (random() % 4));
        host.Send(MODULE_OPEN);
        return true;
    }
    void Step() { host.Process(0, 16 + static_cast<int32_t>(random() % 64)); }

    AudioHost host;
    std::mt19937 random;
};

// What every session of the check shares: the pins, the steps and the two
// objects' seeds.
struct Plan
{
    int pins;
    int steps;
    uint32_t seed_a, seed_b;
};

// Object B's GUI traffic when it runs alone.
bool GuiAlone(CheckContext& c, Monitor& monitor, const Plan& plan, ReportMode mode, std::vector<std::string>* alone)
{
    c.At("GUI object alone");
    GuiSession b(c.file, plan.seed_b, plan.pins);
    b.host.report = mode;
    if (!b.Start(monitor))
        return FailNullObject(c, SE_OBJECT_GUI);
    for (int i = 0; i < plan.steps; ++i)
        b.Step();
    *alone = Traffic(b.host.log);
    c.At("closing the GUI object that ran alone");
    b.host.Close();
    return monitor.Clean(&b.host);
}

// Object B's GUI traffic beside object A, made before it or after it and
// fed other values, against its traffic alone.
bool GuiBeside(CheckContext& c, Monitor& monitor, const Plan& plan, ReportMode mode, bool a_first,
               const std::vector<std::string>& alone)
{
    c.At("GUI object beside another made %s it", a_first ? "before" : "after");
    std::unique_ptr<GuiSession> a, b;
    if (a_first)
        a.reset(new GuiSession(c.file, plan.seed_a, plan.pins));
    b.reset(new GuiSession(c.file, plan.seed_b, plan.pins));
    if (!a_first)
        a.reset(new GuiSession(c.file, plan.seed_a, plan.pins));
    a->host.report = b->host.report = mode;
    if (a_first ? !(a->Start(monitor) && b->Start(monitor)) : !(b->Start(monitor) && a->Start(monitor)))
        return c.Fail("makeModule(0, 2) answered null with another object alive");
    for (int i = 0; i < plan.steps; ++i)
    {
        c.At("GUI objects side by side, step %d", i);
        a->Step();
        b->Step();
    }
    const std::vector<std::string> beside = Traffic(b->host.log);
    c.At("closing the GUI objects that ran side by side");
    b->host.Close();
    a->host.Close();
    if (!monitor.Clean(&a->host) || !monitor.Clean(&b->host))
        return false;
    if (beside == alone)
        return true;
    const size_t at = FirstDifference(beside, alone);
    const std::string request =
        at < b->host.log.size() ? DescribeHostRequest(true, b->host.log[at]) : std::string("the end of the session");
    return c.Fail(Format("a GUI object asked its host differently with another object alive "
                         "(request %d of its session differs%s)",
                         static_cast<int>(at + 1), mode == ReportMode::AtOnce ? ", writes reported at once" : ""),
                  request);
}

// The GUI side: object B's traffic alone, then beside object A, must be the
// same, with writes reported never and at once.
bool GuiIndependent(CheckContext& c, Monitor& monitor, const Plan& plan)
{
    for (ReportMode mode : {ReportMode::Never, ReportMode::AtOnce})
    {
        std::vector<std::string> alone;
        if (!GuiAlone(c, monitor, plan, mode, &alone))
            return false;
        for (bool a_first : {true, false})
            if (!GuiBeside(c, monitor, plan, mode, a_first, alone))
                return false;
    }
    return true;
}

// Object B's audio traffic when it runs alone.
bool AudioAlone(CheckContext& c, Monitor& monitor, const Plan& plan, std::vector<std::string>* alone)
{
    c.At("audio object alone");
    AudioSession b(c.file, plan.seed_b);
    if (!b.Start(monitor, 2))
        return FailNullObject(c, SE_OBJECT_AUDIO);
    for (int i = 0; i < plan.steps; ++i)
        b.Step();
    *alone = Traffic(b.host.log);
    c.At("closing the audio object that ran alone");
    b.host.Close();
    return monitor.Clean(&b.host);
}

// The audio side likewise, object A beside B with the module's pins.
void AudioIndependent(CheckContext& c, Monitor& monitor, const Plan& plan)
{
    std::vector<std::string> alone;
    if (!AudioAlone(c, monitor, plan, &alone))
        return;
    c.At("audio object beside another");
    AudioSession a(c.file, plan.seed_a);
    AudioSession b(c.file, plan.seed_b);
    if (!a.Start(monitor, plan.pins) || !b.Start(monitor, 2))
        return void(c.Fail("makeModule(0, 1) answered null with another object alive"));
    for (int i = 0; i < plan.steps; ++i)
    {
        c.At("audio objects side by side, step %d", i);
        a.Step();
        b.Step();
    }
    const std::vector<std::string> beside = Traffic(b.host.log);
    c.At("closing the audio objects that ran side by side");
    b.host.Close();
    a.host.Close();
    if (!monitor.Clean(&a.host) || !monitor.Clean(&b.host))
        return;
    if (beside != alone)
    {
        const size_t at = FirstDifference(beside, alone);
        return void(c.Fail(Format("an audio object asked its host differently with another object alive "
                                  "(request %d of its session differs)",
                                  static_cast<int>(at + 1)),
                           at < b.host.log.size() ? DescribeHostRequest(false, b.host.log[at])
                                                  : std::string("the end of the session")));
    }
}
}  // namespace

void CheckIndependence(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const Plan plan{c.Pins(), 200, c.options.seed ^ 0x0A0A0A0Au, c.options.seed ^ 0xB0B0B0B0u};
    const bool gui = HasSide(c.file, SE_OBJECT_GUI);
    const bool audio = HasSide(c.file, SE_OBJECT_AUDIO);
    if (!gui && !audio)
        return c.Skip("the module makes no objects");
    if (gui && !GuiIndependent(c, monitor, plan))
        return;
    if (audio)
        AudioIndependent(c, monitor, plan);
}
}  // namespace validator
