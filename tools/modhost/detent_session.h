// One GUI object of a module file, driven through the simulated host for
// the explorer: every change goes in as the host would send it, and what
// comes back (the pins as the host holds them, the requests that passed)
// is what the page shows. The page itself computes nothing.
#pragma once

#include <stdint.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "detent_sweep.h"
#include "host.h"
#include "module_file.h"

// One request in a trace: from the host to the object, with the object's
// requests (and any further host requests they caused) nested inside it,
// or from the object to the host.
struct TraceEntry
{
    bool to_object = false;  // host to object (a GUI request), else object to host
    int32_t code = 0;
    int32_t index = 0;
    int32_t value = 0;
    float opt = 0.0f;       // object to host: the value written, or the value the host handed back to a read
    int32_t answer = 0;     // host to object: the object's answer
    bool returned = false;  // host to object: it returned (false only while it runs)
    std::vector<TraceEntry> nested;
};

struct Trace
{
    std::vector<TraceEntry> requests;  // the outermost ones, in order
    size_t count = 0;                  // entries recorded, nested ones included
    bool truncated = false;            // more requests passed than a trace keeps
    int dropped_reports = 0;           // reports the host withheld at its nesting cap
};

struct DetentState
{
    std::array<float, 6> pins{};
    ReportMode report = ReportMode::Never;
};

// The transfer curve as plot draws it, on a fresh object with the same
// detent.
using TransferCurve = DetentSweep;

class DetentSession
{
public:
    // Entries past this many are counted but not kept in a trace.
    static const size_t kTraceLimit = 4096;

    explicit DetentSession(MakeModuleFn make) : m_make(make), m_gui(make) {}
    DetentSession(const DetentSession&) = delete;
    DetentSession& operator=(const DetentSession&) = delete;
    ~DetentSession();

    // Creates the object and initialises it, so the module's own defaults
    // hold; false, with the reason, when makeModule answers null.
    bool Open(ReportMode report, std::string* error);
    // Closes the object; the session answers nothing afterwards.
    void Close();

    DetentState State();
    // A change of the handle (pin 2) or of the animation position (pin 0)
    // from outside, as a host delivers it: stored, then reported, and every
    // report the host owes delivered before it returns.
    DetentState ChangeHandle(float value, Trace* trace);
    DetentState ChangeAnimation(float value, Trace* trace);
    // P and S (pins 4 and 5), each stored and reported. The module
    // recomputes nothing on these: they count from the next change.
    DetentState ChangeDetent(float position, float strength, Trace* trace);
    DetentState SetReport(ReportMode report);

    // `step`, when given, hears where the sweeps are before each change.
    TransferCurve Curve(int points, const SweepStep& step = nullptr);

private:
    DetentState StateLocked() const;
    void Record(Trace* trace);
    void StopRecording();

    // The host contract: one thread at a time into the module's objects.
    std::mutex m_mutex;
    MakeModuleFn m_make;
    GuiHost m_gui;
    bool m_open = false;

    // While a change is recorded: the trace and the requests in progress.
    Trace* m_trace = nullptr;
    std::vector<TraceEntry*> m_open_requests;
};
