// Drives one GUI-side object through the module's exports with a host whose
// every choice comes from the input: request codes, indices, values and
// floats of any bit pattern, pin values of any bit pattern, writes reported
// at once, later or never, and reports nested inside the module's own host
// calls up to a cap.
//
// Each delivery of a request to the object opens a frame that collects the
// host requests the object makes while that delivery is in progress (those
// of deliveries nested inside it go to their own frames). When the delivery
// returns, its frame must be exactly what the detent makes of the values
// the host answered: the reads in order, then the writes, with every
// written value bit for bit what an oracle computes in double precision.
// Whether a delivery may map depends on the object's flag, which is
// modelled here from the requests as they arrive; a flag left set would
// show as a later delivery that only reads.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "pin_table.h"
#include "se_exports.h"
#include "se_gui_record.h"

namespace
{
[[noreturn]] void Fail(const char* what, int detail = 0)
{
    fprintf(stderr, "fuzz_gui: %s (%d)\n", what, detail);
    abort();
}

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Equal as written pin values: the same bits, or NaN for NaN (which NaN
// comes out depends on the order a compiler gives commuting operands).
bool SameValue(float expected, float actual)
{
    return Bits(expected) == Bits(actual) || (isnan(expected) && isnan(actual));
}

// The detent, as the module's behaviour is defined: every operation on the
// single-precision pin values in double precision, one rounding at the end.
struct HandleResult
{
    float animation;
    float indicator;
};

HandleResult OracleHandle(float h32, float p32, float s32)
{
    const double h = h32, p = p32, s = s32;
    const double low = p - s;
    const double high = p + s;
    const bool beyond = h > high || h < low;
    if (!beyond)
        return {p32, 1.0f};
    double result;
    if (h < p)
        result = p * (h / low);
    else
        result = p + (1.0 - p) * ((h - high) / (1.0 - high));
    return {static_cast<float>(result), 0.0f};
}

float OracleAnimation(float a32, float p32, float s32)
{
    const double a = a32, p = p32, s = s32;
    double result = p;
    if (a > p)
        result = (p + s) + (1.0 - (p + s)) * ((a - p) / (1.0 - p));
    if (a < p)
        result = (p - s) * (a / p);
    return static_cast<float>(result);
}

struct Request
{
    int32_t code;
    int32_t index;
    int32_t value;
    bool ptr_null;
    uint32_t opt;
    uint32_t answered;  // for a read: the bits the host wrote into the buffer
};

struct Frame
{
    int32_t request;  // what the host delivered
    int32_t index;
    bool busy_at_start;
    std::vector<Request> requests;
};

enum class Reporting
{
    Never,
    AtOnce,
    Later,
};

class Host
{
public:
    explicit Host(FuzzedDataProvider& data) : m_data(data) { g_host = this; }
    ~Host() { g_host = nullptr; }

    bool Create()
    {
        m_record = static_cast<GuiHostRecord*>(makeModule(0, SE_OBJECT_GUI, &Host::Callback, 0x1234));
        if (!m_record)
            return false;
        if (m_record->magic != GUI_RECORD_MAGIC || m_record->version != 1 || m_record->host_data != 0x1234)
            Fail("record not as made");
        return true;
    }

    void Run()
    {
        while (m_data.remaining_bytes() > 0)
        {
            switch (m_data.ConsumeIntegralInRange<int>(0, 7))
            {
            case 0: Deliver(GUI_INITIALISE, m_data.ConsumeIntegral<int32_t>()); break;
            case 1: Deliver(GUI_PIN_VALUE_CHANGED, PinIndex()); break;
            case 2: SetPin(); break;
            case 3:
                SetPin();
                Deliver(GUI_PIN_VALUE_CHANGED, PinIndex());
                break;
            case 4: OtherRequest(); break;
            case 5:
                m_reporting = static_cast<Reporting>(m_data.ConsumeIntegralInRange<int>(0, 2));
                m_depth_cap = m_data.ConsumeIntegralInRange<int>(0, 6);
                m_later_changed_only = m_data.ConsumeBool();
                break;
            case 6: m_report_on_read = m_data.ConsumeIntegralInRange<int>(0, 3); break;
            case 7: Probe(); break;
            }
        }
        Probe();
        Close();
    }

private:
    static int32_t SE_CALL Callback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        return g_host->Answer(record, request, index, value, ptr, opt);
    }

    int32_t PinIndex()
    {
        // Mostly the detent's own pins, sometimes any index at all.
        const int pick = m_data.ConsumeIntegralInRange<int>(0, 7);
        return pick < PIN_COUNT ? pick : m_data.ConsumeIntegral<int32_t>();
    }

    void SetPin()
    {
        const int pin = m_data.ConsumeIntegralInRange<int>(0, PIN_COUNT - 1);
        m_pins[pin] = m_data.ConsumeIntegral<uint32_t>();
    }

    int32_t Deliver(int32_t request, int32_t index, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        const bool outermost = m_frames.empty() && !m_draining;
        m_frames.push_back(Frame{request, index, m_busy, {}});
        ++m_deliveries;
        const int32_t answer = m_record->dispatcher(m_record, request, index, value, ptr, opt);
        Frame frame = m_frames.back();
        m_frames.pop_back();
        Check(frame, answer);
        if (outermost)
        {
            // Reports held back for later go out once the outermost
            // delivery has returned, each as an outermost delivery itself.
            int drained = 0;
            m_draining = true;
            while (!m_later.empty())
            {
                const int32_t pin = m_later.front();
                m_later.pop_front();
                if (++drained > 32)
                    continue;  // a host's cap on a ping-pong of reports
                Deliver(GUI_PIN_VALUE_CHANGED, pin);
            }
            m_later.clear();
            m_draining = false;
            m_deliveries = 0;
        }
        return answer;
    }

    bool MayNest() const { return static_cast<int>(m_frames.size()) <= m_depth_cap && m_deliveries < 48; }

    int32_t Answer(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        if (record != m_record)
            Fail("host call with a record not the object's");
        if (m_frames.empty())
            Fail("host call outside any request", request);
        Frame& frame = m_frames.back();
        frame.requests.push_back(Request{request, index, value, ptr == nullptr, Bits(opt), 0});
        const size_t position = frame.requests.size();
        const size_t depth = m_frames.size();
        Track(frame, position);

        switch (request)
        {
        case GUIHOST_GET_PIN_VALUE:
        {
            if (!ptr || value != 0 || Bits(opt) != 0)
                Fail("malformed pin read", index);
            if (index < 0 || index >= PIN_COUNT)
                Fail("read of a pin the module does not have", index);
            // The module's own 4-byte buffer: a bad address shows as a
            // sanitizer report on this write.
            memcpy(ptr, &m_pins[index], 4);
            m_frames[depth - 1].requests[position - 1].answered = m_pins[index];
            if (m_report_on_read && MayNest() && m_data.ConsumeIntegralInRange<int>(0, 3) < m_report_on_read)
                Deliver(GUI_PIN_VALUE_CHANGED, PinIndex());
            break;
        }
        case GUIHOST_SET_PIN_VALUE:
        {
            if (ptr || value != 0)
                Fail("malformed pin write", index);
            if (index < 0 || index >= PIN_COUNT)
                Fail("write to a pin the module does not have", index);
            const bool changed = m_pins[index] != Bits(opt);
            m_pins[index] = Bits(opt);
            if (m_reporting == Reporting::AtOnce && MayNest())
                Deliver(GUI_PIN_VALUE_CHANGED, index);
            else if (m_reporting == Reporting::Later && (changed || !m_later_changed_only))
                m_later.push_back(index);
            break;
        }
        case GUIHOST_REQUEST_22:
            if (index != 0 || value != 0 || ptr || Bits(opt) != 0)
                Fail("malformed request 22");
            break;
        default: Fail("unknown host request", request);
        }
        // The flag changes with the module's own steps; what a step does
        // once the host call returns is applied here.
        Returned(m_frames[depth - 1], position);
        return 0;
    }

    bool Maps(const Frame& frame) const
    {
        return frame.request == GUI_PIN_VALUE_CHANGED && !frame.busy_at_start &&
               (frame.index == PIN_HANDLE || frame.index == PIN_ANIMATION_POSITION);
    }

    // Before the host answers the request at this position of the frame.
    void Track(const Frame& frame, size_t position)
    {
        if (frame.request == GUI_INITIALISE && position == 2)
            m_busy = false;  // cleared before pin 4 is read
        if (Maps(frame) && position == 5)
            m_busy = true;  // set before the first write, or the re-read of pin 0
    }

    // After the host call at this position has returned to the module.
    void Returned(const Frame& frame, size_t position)
    {
        if (Maps(frame) && frame.index == PIN_HANDLE && position == 7)
            m_busy = false;
        if (Maps(frame) && frame.index == PIN_ANIMATION_POSITION && position == 6)
            m_busy = false;
    }

    static void ExpectRead(const Frame& frame, size_t at, int32_t pin)
    {
        if (frame.requests.size() <= at || frame.requests[at].code != GUIHOST_GET_PIN_VALUE ||
            frame.requests[at].index != pin)
            Fail("expected a read", pin);
    }

    static void ExpectWrite(const Frame& frame, size_t at, int32_t pin, float value)
    {
        if (frame.requests.size() <= at || frame.requests[at].code != GUIHOST_SET_PIN_VALUE ||
            frame.requests[at].index != pin)
            Fail("expected a write", pin);
        if (!SameValue(value, FromBits(frame.requests[at].opt)))
        {
            fprintf(stderr, "fuzz_gui: pin %d: expected %.9g (0x%08x), written %.9g (0x%08x)\n", pin,
                    static_cast<double>(value), Bits(value), static_cast<double>(FromBits(frame.requests[at].opt)),
                    frame.requests[at].opt);
            Fail("written value differs from the oracle", pin);
        }
    }

    void Check(const Frame& frame, int32_t answer)
    {
        const std::vector<Request>& r = frame.requests;
        switch (frame.request)
        {
        case GUI_INITIALISE:
        {
            if (answer != 0)
                Fail("initialise answered", answer);
            if (r.empty() || r[0].code != GUIHOST_REQUEST_22)
                Fail("initialise did not start with request 22");
            ExpectRead(frame, 1, PIN_POSITION);
            size_t expected = 2;
            if (FromBits(r[1].answered) == 0.0f)
            {
                ExpectRead(frame, 2, PIN_STRENGTH);
                expected = 3;
                if (FromBits(r[2].answered) == 0.0f)
                {
                    ExpectWrite(frame, 3, PIN_POSITION, 0.5f);
                    ExpectWrite(frame, 4, PIN_STRENGTH, 0.1f);
                    expected = 5;
                }
            }
            if (r.size() != expected)
                Fail("initialise made extra requests", static_cast<int>(r.size()));
            break;
        }
        case GUI_PIN_VALUE_CHANGED:
        {
            if (answer != 0)
                Fail("pin change answered", answer);
            ExpectRead(frame, 0, PIN_HANDLE);
            ExpectRead(frame, 1, PIN_ANIMATION_POSITION);
            ExpectRead(frame, 2, PIN_POSITION);
            ExpectRead(frame, 3, PIN_STRENGTH);
            const float h = FromBits(r[0].answered), a = FromBits(r[1].answered);
            const float p = FromBits(r[2].answered), s = FromBits(r[3].answered);
            size_t expected = 4;
            if (Maps(frame) && frame.index == PIN_HANDLE)
            {
                const HandleResult out = OracleHandle(h, p, s);
                ExpectWrite(frame, 4, PIN_ANIMATION_POSITION, out.animation);
                ExpectWrite(frame, 5, PIN_ANIMATION_COPY, out.animation);
                ExpectWrite(frame, 6, PIN_INDICATOR, out.indicator);
                if (Bits(FromBits(r[6].opt)) != Bits(out.indicator))
                    Fail("indicator not exactly 0.0 or 1.0");
                expected = 7;
            }
            else if (Maps(frame) && frame.index == PIN_ANIMATION_POSITION)
            {
                ExpectRead(frame, 4, PIN_ANIMATION_POSITION);
                ExpectWrite(frame, 5, PIN_ANIMATION_COPY, FromBits(r[4].answered));
                ExpectWrite(frame, 6, PIN_HANDLE, OracleAnimation(a, p, s));
                expected = 7;
            }
            if (r.size() != expected)
                Fail("pin change made other requests", static_cast<int>(r.size()));
            break;
        }
        default:
            if (!r.empty())
                Fail("request reached the host", frame.request);
            if (answer != (frame.request == GUI_REQUEST_10 ? 1 : 0))
                Fail("request answered", frame.request);
            break;
        }
    }

    void OtherRequest()
    {
        int32_t request = m_data.ConsumeIntegral<int32_t>();
        if (m_data.ConsumeBool())
            request = m_data.ConsumeIntegralInRange<int32_t>(2, 13);
        // Initialise and pin changes have their own operations; close ends
        // the object and comes last.
        if (request == GUI_CLOSE || request == GUI_INITIALISE || request == GUI_PIN_VALUE_CHANGED)
            request = GUI_REQUEST_10;
        const int32_t index = m_data.ConsumeIntegral<int32_t>();
        const int32_t value = m_data.ConsumeIntegral<int32_t>();
        const float opt = FromBits(m_data.ConsumeIntegral<uint32_t>());
        Deliver(request, index, value, m_data.ConsumeBool() ? m_scratch : nullptr, opt);
    }

    // A handle change delivered with no reports must map and write: proof
    // that the flag is clear between requests.
    void Probe()
    {
        const Reporting reporting = m_reporting;
        const int report_on_read = m_report_on_read;
        m_reporting = Reporting::Never;
        m_report_on_read = 0;
        if (m_busy)
            Fail("flag modelled as set between requests");
        m_frames.push_back(Frame{GUI_PIN_VALUE_CHANGED, PIN_HANDLE, false, {}});
        m_record->dispatcher(m_record, GUI_PIN_VALUE_CHANGED, PIN_HANDLE, 0, nullptr, 0.0f);
        Frame frame = m_frames.back();
        m_frames.pop_back();
        if (frame.requests.size() != 7)
            Fail("a handle change between requests did not map", static_cast<int>(frame.requests.size()));
        Check(frame, 0);
        m_reporting = reporting;
        m_report_on_read = report_on_read;
    }

    void Close()
    {
        m_reporting = Reporting::Never;
        m_report_on_read = 0;
        m_frames.push_back(Frame{GUI_CLOSE, 0, m_busy, {}});
        const int32_t answer = m_record->dispatcher(m_record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        if (answer != 1)
            Fail("close answered", answer);
        if (frame.requests.size() != 1 || frame.requests[0].code != GUIHOST_REQUEST_22)
            Fail("close did not send exactly one request 22", static_cast<int>(frame.requests.size()));
        m_record = nullptr;
    }

    static Host* g_host;

    FuzzedDataProvider& m_data;
    GuiHostRecord* m_record = nullptr;
    uint32_t m_pins[PIN_COUNT] = {};
    std::vector<Frame> m_frames;
    std::deque<int32_t> m_later;
    Reporting m_reporting = Reporting::Never;
    bool m_later_changed_only = true;
    int m_depth_cap = 0;
    int m_report_on_read = 0;
    int m_deliveries = 0;
    bool m_draining = false;
    bool m_busy = false;  // the object's flag, as its requests show it
    char m_scratch[64] = {};
};

Host* Host::g_host = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    Host host(data);
    if (!host.Create())
        Fail("makeModule gave no GUI object");
    host.Run();
    return 0;
}
