// The simulated host's two sides: the records' callback that finds the
// side a record belongs to, the request log, and how the GUI and the audio
// host answer each request (host.h).
#include "host.h"

#include "se_exports.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

namespace
{
// Which host object answers for which record. The callback gets only the
// record, and host_data cannot carry a pointer on a 64-bit build.
std::unordered_map<void*, HostSide*>& Registry()
{
    static std::unordered_map<void*, HostSide*> registry;
    return registry;
}

std::string Describe(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    return "request " + std::to_string(request) + " (index " + std::to_string(index) + ", value " +
           std::to_string(value) + ", ptr " + (ptr ? "set" : "null") + ", opt " + std::to_string(opt) + ")";
}
}  // namespace

std::vector<std::string>& HostSide::OrphanRequests()
{
    static std::vector<std::string> orphans;
    return orphans;
}

HostSide::~HostSide()
{
    Forget();
}

void HostSide::Adopt(void* record)
{
    m_record = record;
    Registry()[record] = this;
}

void HostSide::Forget()
{
    if (m_record)
        Registry().erase(m_record);
    m_record = nullptr;
}

bool HostSide::Create(int32_t module_index, bool with_callback)
{
    if (!m_make)
        return false;
    void* record = m_make(module_index, m_object_type, with_callback ? &HostSide::Callback : nullptr, m_host_data);
    if (!record)
        return false;
    Adopt(record);
    return true;
}

int32_t HostSide::Send(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    if (!Alive())
    {
        breaches.push_back("request to a closed object");
        return 0;
    }
    if (!Dispatcher())
    {
        breaches.push_back("request through a host that sends none");
        return 0;
    }
    const int32_t answer = Dispatch(request, index, value, ptr, opt);
    Returned();
    return answer;
}

void HostSide::Destroy()
{
    if (Alive())
        Close();
}

int32_t SE_CALL HostSide::Callback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    auto found = Registry().find(record);
    if (found == Registry().end())
    {
        // Nothing to record it against: a module that calls while being
        // constructed, or with a record of its own making.
        OrphanRequests().push_back("unknown record: " + Describe(request, index, value, ptr, opt));
        return 0;
    }
    HostSide* host = found->second;
    HostRequestRecord answered{request, index, value, ptr == nullptr, opt, host->m_depth};
    answered.answer = host->Answer(answered, ptr);
    host->log.push_back(answered);
    if (host->observer)
        host->observer(answered);
    host->Answered(answered);
    return answered.answer;
}

int32_t HostSide::Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    DispatcherEntry dispatcher = Dispatcher();
    void* record = m_record;
    if (dispatch_observer)
        dispatch_observer(request, index, false, 0);
    ++m_depth;
    const int32_t answer = dispatcher(record, request, index, value, ptr, opt);
    --m_depth;
    if (dispatch_observer)
        dispatch_observer(request, index, true, answer);
    if (request == kCloseRequest)
        Forget();
    return answer;
}

// ---- GUI side -------------------------------------------------------------

void GuiHost::Returned()
{
    if (m_depth != 0 || m_draining)
        return;
    m_draining = true;
    int delivered = 0;
    while (!m_later.empty() && Alive())
    {
        const int32_t pin = m_later.front();
        m_later.pop_front();
        if (++delivered > report_cap)
        {
            ++dropped_reports;
            continue;
        }
        Dispatch(GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    }
    m_later.clear();
    m_draining = false;
}

float GuiHost::Pin(int32_t index) const
{
    return HeldPin(index);
}

void GuiHost::ChangePin(int32_t index, float value)
{
    SetPin(index, value);
    Send(GUI_PIN_VALUE_CHANGED, index);
}

void GuiHost::Report(int32_t index)
{
    if (m_depth > report_cap)
    {
        ++dropped_reports;
        return;
    }
    Dispatch(GUI_PIN_VALUE_CHANGED, index, 0, nullptr, 0.0f);
}

int32_t GuiHost::Answer(HostRequestRecord& request, void* ptr)
{
    switch (request.code)
    {
    case GUIHOST_GET_PIN_VALUE:
    {
        request.held = HeldPin(request.index);
        if (!ptr)
        {
            breaches.push_back("pin read without a buffer: " +
                               Describe(request.code, request.index, request.value, ptr, request.opt));
            return 0;
        }
        memcpy(ptr, &request.held, sizeof request.held);
        return 1;
    }
    case GUIHOST_SET_PIN_VALUE:
    {
        request.held = HeldPin(request.index);
        // The bits, not the values: -0 after +0 is a change; a NaN after
        // a NaN is none only when NaNs count as alike.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        const bool changed = memcmp(&request.held, &request.opt, sizeof request.opt) != 0 &&
                             !(nan_alike && isnan(request.held) && isnan(request.opt));
        m_pins[request.index] = request.opt;
        if (report == ReportMode::Later && changed)
            m_later.push_back(request.index);
        return 1;
    }
    default: return 0;
    }
}

void GuiHost::Answered(const HostRequestRecord& request)
{
    // From inside the write, as the object sees it, once the write is
    // answered and observed.
    if (request.code == GUIHOST_SET_PIN_VALUE && report == ReportMode::AtOnce && Alive())
        Report(request.index);
}

// ---- audio side -------------------------------------------------------------

void AudioHost::Process(int32_t start, int32_t count)
{
    AudioHostRecord* record = Record();
    ++m_depth;
    record->process_entry(record->object, start, count);
    --m_depth;
    clock += static_cast<uint32_t>(count);
}

void AudioHost::Deliver(HostEvent event)
{
    clock = event.time_stamp;
    DeliverNow(event);
}

void AudioHost::DeliverNow(HostEvent event)
{
    DeliverRecord(&event);
}

void AudioHost::DeliverRecord(HostEvent* event)
{
    AudioHostRecord* record = Record();
    ++m_depth;
    record->event_entry(record->object, event);
    --m_depth;
}

int32_t AudioHost::Answer(HostRequestRecord& request, void* ptr)
{
    const int32_t index = request.index;
    switch (request.code)
    {
    case HOST_GET_SAMPLE_CLOCK: return static_cast<int32_t>(clock);
    case HOST_GET_PIN_COUNT: return pin_count;
    case HOST_GET_PIN_BUFFER:
    {
        if (index < 0 || index >= pin_count)
        {
            breaches.push_back("buffer of a pin the host does not hold: " +
                               Describe(request.code, index, request.value, ptr, request.opt));
            return 0;
        }
        if (buffers.size() < static_cast<size_t>(pin_count))
            buffers.resize(static_cast<size_t>(pin_count));
        buffers[static_cast<size_t>(index)].assign(static_cast<size_t>(buffer_size), 0.0f);
        // An address fits the 32-bit answer only in a 32-bit process.
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(buffers[static_cast<size_t>(index)].data()));
    }
    default: return 0;
    }
}

const char* ReportModeName(ReportMode mode)
{
    switch (mode)
    {
    case ReportMode::AtOnce: return "now";
    case ReportMode::Later: return "later";
    case ReportMode::Never: break;
    }
    return "never";
}

bool ParseReportMode(const std::string& name, ReportMode* mode)
{
    if (name == "now")
        *mode = ReportMode::AtOnce;
    else if (name == "later")
        *mode = ReportMode::Later;
    else if (name == "never")
        *mode = ReportMode::Never;
    else
        return false;
    return true;
}

namespace
{
// The audio object's table of virtual operations as the format orders it,
// only measured, never made: the compiler lays it out as it lays out the
// module's objects.
struct AudioShape
{
    virtual ~AudioShape() {}
    virtual void OnPinStatusChanged(void* pin) = 0;
    virtual void HandleEvent(HostEvent* event) = 0;
    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
};
}  // namespace

uint32_t AudioVirtualWord(AudioVirtual which)
{
    // A member routine reference: the code word first, then the adjustment.
    void (AudioShape::*routine)() = which == AudioVirtual::Open ? &AudioShape::Open : &AudioShape::Close;
    uintptr_t words[sizeof routine / sizeof(uintptr_t)];
    memcpy(words, &routine, sizeof words);
    return static_cast<uint32_t>(words[0]);
}
