// A simulated host: drives one module object through its record, answers
// the object's requests and records every one of them in order. Here: the
// request log's record, the report modes of pin writes, the side both hosts
// share (HostSide), the GUI host, the audio host with its pins' buffers and
// events, and the code words of the audio object's virtual operations.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "module_file.h"
#include "names.h"
#include "se_audio_record.h"
#include "se_exports.h"
#include "se_gui_record.h"

// The host_data word each side hands to makeModule. A module never reads
// it; the tests read it back from the record.
const int32_t kGuiHostData = 0x4755;    // "GU"
const int32_t kAudioHostData = 0x4155;  // "AU"

// Request 1 closes an object on either side: once it returns, the record
// is gone.
const int32_t kCloseRequest = 1;
static_assert(GUI_CLOSE == kCloseRequest && MODULE_CLOSE == kCloseRequest, "both sides close with request 1");

// One request that an object sent to the host, as the host answered it.
struct HostRequestRecord
{
    int32_t code;
    int32_t index;
    int32_t value;
    bool ptr_null;
    float opt;
    int depth;           // requests from host to object in progress when it arrived
    int32_t answer = 0;  // the host's answer
    // A GUI object's pin read or write: the value the host held for the pin
    // when the request arrived. For a read, the value handed back; for a
    // write, the value it replaced.
    float held = 0.0f;
};

// What the host does with a pin write it receives from a GUI object.
enum class ReportMode
{
    Never,   // stores the value only
    AtOnce,  // reports every write as GUI_PIN_VALUE_CHANGED from inside the write
    Later,   // queues a report of each write that changed the value, delivered
             // once the request in progress has returned
};

// The modes as the tools name them: "never", "now", "later".
const char* ReportModeName(ReportMode mode);
// False, leaving *mode, for a name that is none of them.
bool ParseReportMode(const std::string& name, ReportMode* mode);

// Shared by both sides: making the object, sending it requests, closing it
// and closing it when the host goes; the request log, the nesting depth and
// the record through which the object calls back.
class HostSide
{
public:
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

    // makeModule(module_index, the side's type, ...); false when it
    // answered null, or for a host that makes no objects itself.
    bool Create(int32_t module_index = 0, bool with_callback = true);
    // One request through the record's dispatcher, answered 0 (and a
    // breach) once the object is closed.
    int32_t Send(int32_t request, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    int32_t Close() { return Send(kCloseRequest); }

    std::vector<HostRequestRecord> log;
    // Requests that broke the host's rules (a record the host does not know,
    // say), described in words; the host answers them 0 and goes on.
    std::vector<std::string> breaches;
    // Called for each request once the host has answered it, before any
    // report that the request causes is delivered.
    std::function<void(const HostRequestRecord&)> observer;
    // Called as each request from the host to the object begins (returned
    // false) and once it has returned (returned true, with its answer), so
    // that a trace can nest the object's requests inside the host's.
    std::function<void(int32_t request, int32_t index, bool returned, int32_t answer)> dispatch_observer;

    // Requests that came with a record no host object knows.
    static std::vector<std::string>& OrphanRequests();

    // For a host that calls makeModule itself (through a checking thunk,
    // with a host_data of its own): the callback to hand over, and the
    // record to answer for from then on.
    static HostCallback CallbackEntry() { return &HostSide::Callback; }
    void AdoptRecord(void* record) { Adopt(record); }

    void* RecordAddress() const { return m_record; }
    bool Alive() const { return m_record != nullptr; }
    int Depth() const { return m_depth; }

protected:
    HostSide(MakeModuleFn make, int32_t object_type, int32_t host_data)
        : m_make(make), m_object_type(object_type), m_host_data(host_data)
    {
    }
    ~HostSide();

    // Closes an object still alive. Each side's destructor calls it: the
    // object's last requests need the side's own answers.
    void Destroy();

    // The single callback that every host object hands to makeModule.
    static int32_t SE_CALL Callback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    // The side's answer to a request. It sends nothing to the object:
    // whatever the request causes goes out in Answered.
    virtual int32_t Answer(HostRequestRecord& request, void* ptr) = 0;
    // After the answer and the observer: what the request causes.
    virtual void Answered(const HostRequestRecord&) {}
    // The entry through which the side's record takes requests; null for a
    // host that sends none.
    virtual DispatcherEntry Dispatcher() const = 0;
    // After each request sent through Send has returned.
    virtual void Returned() {}

    void Adopt(void* record);
    void Forget();
    int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt);

    void* m_record = nullptr;
    int m_depth = 0;

private:
    MakeModuleFn m_make;
    int32_t m_object_type;
    int32_t m_host_data;
};

// Reports queued for later are delivered before the outermost request
// returns.
class GuiHost final : public HostSide
{
public:
    explicit GuiHost(MakeModuleFn make) : HostSide(make, SE_OBJECT_GUI, kGuiHostData) {}
    ~GuiHost() { Destroy(); }

    GuiHostRecord* Record() const { return static_cast<GuiHostRecord*>(m_record); }

    void SetPin(int32_t index, float value) { m_pins[index] = value; }
    float Pin(int32_t index) const;
    // A change from outside: store the value, then report it.
    void ChangePin(int32_t index, float value);

    ReportMode report = ReportMode::Never;
    int report_cap = 64;      // reports delivered per outermost request, and nesting depth
    bool nan_alike = false;   // Later: a NaN written over a NaN changes nothing, whatever their bits
    int dropped_reports = 0;  // reports withheld by the cap

private:
    int32_t Answer(HostRequestRecord& request, void* ptr) override;
    void Answered(const HostRequestRecord& request) override;
    DispatcherEntry Dispatcher() const override { return Record()->dispatcher; }
    void Returned() override;
    void Report(int32_t index);
    // In line, so that a pin's bits reach the module as stored: a float
    // returned from a function of its own passes through the x87 stack on
    // 32-bit x86, which quiets a signalling NaN.
    float HeldPin(int32_t index) const
    {
        auto found = m_pins.find(index);
        return found == m_pins.end() ? 0.0f : found->second;
    }

    std::map<int32_t, float> m_pins;
    std::deque<int32_t> m_later;
    bool m_draining = false;
};

class AudioHost final : public HostSide
{
public:
    explicit AudioHost(MakeModuleFn make) : HostSide(make, SE_OBJECT_AUDIO, kAudioHostData) {}
    ~AudioHost() { Destroy(); }

    AudioHostRecord* Record() const { return static_cast<AudioHostRecord*>(m_record); }

    // Calls the installed process routine as the host does, then advances
    // the clock by the block.
    void Process(int32_t start, int32_t count);
    // Delivers an event at its time stamp: the clock is set to it first.
    void Deliver(HostEvent event);
    // Delivers an event with the clock where it is, on time or not.
    void DeliverNow(HostEvent event);
    // Delivers the host's own event record as it stands, clock unchanged:
    // for a host that watches what the module does with it.
    void DeliverRecord(HostEvent* event);

    int32_t pin_count = 0;  // the answer to HOST_GET_PIN_COUNT
    uint32_t clock = 0;     // the answer to HOST_GET_SAMPLE_CLOCK
    int32_t buffer_size = 1024;
    // The sample buffers that HOST_GET_PIN_BUFFER hands out, one per pin.
    std::vector<std::vector<float>> buffers;

private:
    int32_t Answer(HostRequestRecord& request, void* ptr) override;
    DispatcherEntry Dispatcher() const override { return Record()->dispatcher; }
};

// Two of the audio object's virtual operations, and the code word by which
// a deferred call names one: one plus its offset in the object's table of
// virtual operations, as this build's compiler lays out the format's order.
enum class AudioVirtual
{
    Open,
    Close,
};
uint32_t AudioVirtualWord(AudioVirtual routine);
