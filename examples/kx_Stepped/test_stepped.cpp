// The GUI side against a small host that stores the four pins and reports
// the module's own writes back at once (from inside the write) or later
// (after the request), as hosts do. Prints each failed case and exits 1.
#include <math.h>
#include <stdio.h>

#include <deque>

#include "StepGuiModule.h"
#include "se_exports.h"
#include "step_pins.h"

namespace
{

enum class Report
{
    now,
    later
};

struct Host
{
    float pins[STEPPED_PIN_COUNT] = {};
    Report report = Report::now;
    std::deque<int32_t> pending;
    GuiHostRecord* record = nullptr;
    int requests = 0;
};

Host* s_host = nullptr;

int32_t Send(int32_t request, int32_t index)
{
    return s_host->record->dispatcher(s_host->record, request, index, 0, nullptr, 0.0f);
}

int32_t SE_CALL HostEntry(void*, int32_t request, int32_t index, int32_t, void* ptr, float opt)
{
    // A module caught in a loop of its own writes ends the test, not the run.
    if (++s_host->requests > 10000)
        return 0;
    if (request == GUIHOST_GET_PIN_VALUE)
        *static_cast<float*>(ptr) = s_host->pins[index];
    if (request == GUIHOST_SET_PIN_VALUE)
    {
        s_host->pins[index] = opt;
        if (s_host->report == Report::now)
            Send(GUI_PIN_VALUE_CHANGED, index);
        else
            s_host->pending.push_back(index);
    }
    return 0;
}

// The host sets a pin, as the user or another module would, and reports it;
// reports held for later go out after the request, until none is left.
void HostSets(int32_t index, float value)
{
    s_host->pins[index] = value;
    Send(GUI_PIN_VALUE_CHANGED, index);
    while (!s_host->pending.empty())
    {
        const int32_t next = s_host->pending.front();
        s_host->pending.pop_front();
        Send(GUI_PIN_VALUE_CHANGED, next);
    }
}

int s_failures = 0;

void Expect(bool holds, const char* what, double a, double b, Report report)
{
    if (holds)
        return;
    ++s_failures;
    printf("FAILED (%s): %s: %.9g, %.9g\n", report == Report::now ? "report now" : "report later", what, a, b);
}

// A fresh GUI object in a fresh host, initialised.
struct Session
{
    Host host;

    Session(Report report, float steps)
    {
        host.report = report;
        host.pins[PIN_STEP_COUNT] = steps;
        s_host = &host;
        host.record = static_cast<GuiHostRecord*>(makeModule(0, SE_OBJECT_GUI, HostEntry, 0));
        Send(GUI_INITIALISE, 0);
    }
    ~Session() { Send(GUI_CLOSE, 0); }
};

struct HandleCase
{
    float steps, handle, animation, on_step;
};

// The handle moves; the animation position is its nearest step.
const HandleCase s_handle_cases[] = {
    {5, 0.0f, 0.0f, 1},    {5, 0.1f, 0.0f, 0},    {5, 0.125f, 0.25f, 0},  // halfway: the upper step
    {5, 0.3f, 0.25f, 0},   {5, 0.5f, 0.5f, 1},    {5, 0.9f, 1.0f, 0},    {5, 1.0f, 1.0f, 1},
    {5, -0.5f, 0.0f, 0},   {5, 1.5f, 1.0f, 0},    {5, NAN, 0.0f, 0},     {2, 0.4f, 0.0f, 0},
    {2, 0.6f, 1.0f, 0},    {0.5f, 0.6f, 1.0f, 0},  // fewer than two: two
    {3.4f, 0.3f, 0.5f, 0},                         // rounded to three: 0, 0.5, 1
    {11, 0.7f, 0.7f, 1},                           // 0.7 is as near to 7/10 as a single gets
    {NAN, 0.8f, 1.0f, 0},
};

struct AnimationCase
{
    float steps, handle, animation, snapped;
    bool handle_moves;
};

// The animation position is set from elsewhere: it snaps to its nearest
// step, and a handle on another step follows it there.
const AnimationCase s_animation_cases[] = {
    {5, 0.9f, 0.3f, 0.25f, true}, {5, 0.9f, 0.9f, 1.0f, false},  // the handle's own step: it stays
    {5, 0.0f, 1.0f, 1.0f, true},  {5, 0.5f, NAN, 0.0f, true},   {4, 0.0f, 0.6f, 2.0f / 3.0f, true},
};

}  // namespace

int main()
{
    for (Report report : {Report::now, Report::later})
    {
        for (const HandleCase& c : s_handle_cases)
        {
            Session session(report, c.steps);
            HostSets(PIN_HANDLE, c.handle);
            Expect(session.host.pins[PIN_ANIMATION_POSITION] == c.animation, "handle -> animation", c.handle,
                   session.host.pins[PIN_ANIMATION_POSITION], report);
            Expect(session.host.pins[PIN_ON_STEP] == c.on_step, "handle -> on step", c.handle,
                   session.host.pins[PIN_ON_STEP], report);
            Expect(session.host.requests < 100, "requests for one handle move", c.handle, session.host.requests,
                   report);
        }
        for (const AnimationCase& c : s_animation_cases)
        {
            Session session(report, c.steps);
            HostSets(PIN_HANDLE, c.handle);
            HostSets(PIN_ANIMATION_POSITION, c.animation);
            const float handle = c.handle_moves ? c.snapped : c.handle;
            Expect(session.host.pins[PIN_ANIMATION_POSITION] == c.snapped, "animation -> animation", c.animation,
                   session.host.pins[PIN_ANIMATION_POSITION], report);
            Expect(session.host.pins[PIN_HANDLE] == handle, "animation -> handle", c.animation,
                   session.host.pins[PIN_HANDLE], report);
        }
        // A new step count re-snaps the animation position to the new steps.
        {
            Session session(report, 5);
            HostSets(PIN_HANDLE, 0.4f);
            HostSets(PIN_STEP_COUNT, 3);
            Expect(session.host.pins[PIN_ANIMATION_POSITION] == 0.5f, "step count 5 -> 3", 0.4,
                   session.host.pins[PIN_ANIMATION_POSITION], report);
        }
        // A step count never set gets the default; one that was set stays.
        for (float steps : {0.0f, -0.0f, 7.0f})
        {
            Session session(report, steps);
            const float expected = steps == 0.0f ? StepGuiModule::DEFAULT_STEPS : steps;
            Expect(session.host.pins[PIN_STEP_COUNT] == expected, "step count after initialising", steps,
                   session.host.pins[PIN_STEP_COUNT], report);
        }
    }
    if (s_failures)
        return 1;
    printf("all cases hold\n");
    return 0;
}
