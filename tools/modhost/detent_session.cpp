// The explorer's GUI object: opening and closing it, each change sent as
// the host sends it, the state read back, and its transfer curve
// (detent_session.h).
#include "detent_session.h"

#include "pin_table.h"

DetentSession::~DetentSession()
{
    Close();
}

bool DetentSession::Open(ReportMode report, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_gui.Create())
    {
        *error = "makeModule(0, 2) answered null";
        return false;
    }
    m_open = true;
    m_gui.report = report;
    m_gui.Send(GUI_INITIALISE);
    m_gui.log.clear();
    return true;
}

void DetentSession::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open && m_gui.Alive())
        m_gui.Close();
    m_open = false;
}

DetentState DetentSession::StateLocked() const
{
    DetentState state;
    for (int32_t pin = 0; pin < PIN_COUNT; ++pin)
        state.pins[static_cast<size_t>(pin)] = m_gui.Pin(pin);
    state.report = m_gui.report;
    return state;
}

DetentState DetentSession::State()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return StateLocked();
}

// The host's two observers build the tree: each request to the object opens
// an entry and closes it when it returns; each request from the object is
// a leaf of the entry in progress.
void DetentSession::Record(Trace* trace)
{
    *trace = Trace();
    m_trace = trace;
    m_open_requests.clear();
    m_gui.dropped_reports = 0;

    // Past the limit a request still nests, just unkept: a null stands for
    // it, so that what it causes is counted and dropped with it.
    auto add = [this](const TraceEntry& entry) -> TraceEntry* {
        ++m_trace->count;
        const bool parent_dropped = !m_open_requests.empty() && !m_open_requests.back();
        if (parent_dropped || m_trace->count > kTraceLimit)
        {
            m_trace->truncated = true;
            return nullptr;
        }
        std::vector<TraceEntry>& siblings =
            m_open_requests.empty() ? m_trace->requests : m_open_requests.back()->nested;
        siblings.push_back(entry);
        return &siblings.back();
    };

    m_gui.dispatch_observer = [this, add](int32_t request, int32_t index, bool returned, int32_t answer) {
        if (!returned)
        {
            TraceEntry entry;
            entry.to_object = true;
            entry.code = request;
            entry.index = index;
            m_open_requests.push_back(add(entry));
            return;
        }
        if (m_open_requests.empty())
            return;
        if (TraceEntry* entry = m_open_requests.back())
        {
            entry->answer = answer;
            entry->returned = true;
        }
        m_open_requests.pop_back();
    };

    m_gui.observer = [add](const HostRequestRecord& request) {
        TraceEntry entry;
        entry.code = request.code;
        entry.index = request.index;
        entry.value = request.value;
        entry.opt = request.code == GUIHOST_GET_PIN_VALUE ? request.held : request.opt;
        add(entry);
    };
}

void DetentSession::StopRecording()
{
    m_gui.dispatch_observer = nullptr;
    m_gui.observer = nullptr;
    m_gui.log.clear();
    if (m_trace)
        m_trace->dropped_reports = m_gui.dropped_reports;
    m_trace = nullptr;
    m_open_requests.clear();
}

DetentState DetentSession::ChangeHandle(float value, Trace* trace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return StateLocked();
    Record(trace);
    m_gui.ChangePin(PIN_HANDLE, value);
    StopRecording();
    return StateLocked();
}

DetentState DetentSession::ChangeAnimation(float value, Trace* trace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return StateLocked();
    Record(trace);
    m_gui.ChangePin(PIN_ANIMATION_POSITION, value);
    StopRecording();
    return StateLocked();
}

DetentState DetentSession::ChangeDetent(float position, float strength, Trace* trace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return StateLocked();
    Record(trace);
    m_gui.ChangePin(PIN_POSITION, position);
    m_gui.ChangePin(PIN_STRENGTH, strength);
    StopRecording();
    return StateLocked();
}

DetentState DetentSession::SetReport(ReportMode report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reports the host owes are delivered before each change returns, so
    // none is pending here: the new mode counts from the next change.
    m_gui.report = report;
    return StateLocked();
}

TransferCurve DetentSession::Curve(int points, const SweepStep& step)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    TransferCurve curve;
    curve.position = m_gui.Pin(PIN_POSITION);
    curve.strength = m_gui.Pin(PIN_STRENGTH);

    // A fresh object, so the session's own pins stay as they are. P and S go
    // in after initialising: a detent the user set to zero stays zero.
    GuiHost scratch(m_make);
    if (step)
        step("makeModule(0, 2) and GUI_INITIALISE of its object");
    if (!scratch.Create())
        return curve;
    scratch.Send(GUI_INITIALISE);
    scratch.SetPin(PIN_POSITION, curve.position);
    scratch.SetPin(PIN_STRENGTH, curve.strength);

    return SweepDetent(scratch, points - 1, step);
}
