// Drives one audio-side object through the module's exports with a host
// whose every choice comes from the input, within the host's contract: any
// request but 7 and 10 with any arguments, any pin count, process calls
// with any block, events of every type delivered at their time stamps,
// deferred calls naming only the object's own argument-less routines,
// pin-status events only for pins that exist, and harmless requests nested
// inside the object's calls to the host.
//
// Each operation must make exactly the host requests the module's
// behaviour gives for it, each one well formed, and the object must answer
// as it should; the sanitizers watch everything else.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "SEModule_base.h"
#include "pin_table.h"
#include "se_audio_record.h"
#include "se_exports.h"

namespace
{
[[noreturn]] void Fail(const char* what, long detail = 0)
{
    fprintf(stderr, "fuzz_audio: %s (%ld)\n", what, detail);
    abort();
}

typedef void (SEModule_base::*Routine)();

// The word of a deferred call: the code word of a reference to one of the
// object's argument-less routines, its adjustment being 0.
int32_t WordOf(Routine routine)
{
    uintptr_t words[2];
    static_assert(sizeof routine == sizeof words, "code word and adjustment word");
    memcpy(words, &routine, sizeof words);
    if (words[1] != 0 || words[0] > UINT32_MAX)
        Fail("routine reference does not fit an event word");
    return static_cast<int32_t>(words[0]);
}

const char* const kLabels[PIN_COUNT] = {"Animation Position", "Animation Position", "Handle Image (AP)",
                                        "Indicator (AP)",     "Tolvar Position",    "Tolvar Strength"};

class Host
{
public:
    explicit Host(FuzzedDataProvider& data) : m_data(data) { g_host = this; }
    ~Host() { g_host = nullptr; }

    bool Create()
    {
        m_record = static_cast<AudioHostRecord*>(makeModule(0, SE_OBJECT_AUDIO, &Host::Callback, 0x4321));
        if (!m_record)
            return false;
        if (m_record->magic != AUDIO_RECORD_MAGIC || m_record->version != 1 || m_record->host_data != 0x4321)
            Fail("record not as made");
        m_default_entry = m_record->process_entry;
        return true;
    }

    void Run()
    {
        while (m_data.remaining_bytes() > 0)
        {
            m_log.clear();
            switch (m_data.ConsumeIntegralInRange<int>(0, 6))
            {
            case 0: Open(); break;
            case 1: AnyRequest(); break;
            case 2: Describe(); break;
            case 3: Process(); break;
            case 4: Event(); break;
            case 5: PinCountAndClock(); break;
            case 6: m_nest = m_data.ConsumeIntegralInRange<int>(0, 3); break;
            }
        }
        m_log.clear();
        m_nest = 0;
        if (Dispatch(MODULE_CLOSE, 0, 0, nullptr, 0.0f) != 1)
            Fail("close not answered 1");
        Expect({});
        m_record = nullptr;
    }

private:
    static int32_t SE_CALL Callback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        return g_host->Answer(record, request, index, value, ptr, opt);
    }

    int32_t Answer(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        if (record != m_record)
            Fail("host call with a record not the object's");
        uint32_t opt_bits;
        memcpy(&opt_bits, &opt, sizeof opt_bits);
        // This pin table has no sample pins, so buffers are never asked for;
        // every request here carries zeros in what it does not use.
        if (index != 0 || value != 0 || ptr || opt_bits != 0)
            Fail("malformed host request", request);
        m_log.push_back(request);
        switch (request)
        {
        case HOST_GET_SAMPLE_CLOCK: Nest(); return static_cast<int32_t>(m_clock);
        case HOST_GET_PIN_COUNT: return m_pin_count;
        case HOST_REQUEST_10: Nest(); return m_data.ConsumeIntegral<int32_t>();
        case HOST_PROCESS_CHANGED: return m_data.ConsumeIntegral<int32_t>();
        default: Fail("unknown host request", request);
        }
    }

    int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        return m_record->dispatcher(m_record, request, index, value, ptr, opt);
    }

    void Expect(std::vector<int32_t> expected)
    {
        if (m_log != expected)
        {
            fprintf(stderr, "fuzz_audio: host requests");
            for (int32_t code : m_log)
                fprintf(stderr, " %d", code);
            fprintf(stderr, ", expected");
            for (int32_t code : expected)
                fprintf(stderr, " %d", code);
            fprintf(stderr, "\n");
            Fail("host requests differ");
        }
    }

    // What opening makes the host see, directly or by a deferred call.
    std::vector<int32_t> Opening()
    {
        std::vector<int32_t> expected;
        if (!m_installed)
            expected.push_back(HOST_PROCESS_CHANGED);
        expected.push_back(HOST_GET_PIN_COUNT);
        m_installed = true;
        if (m_pin_count > 0)
            m_pins = m_pin_count;  // a new array replaces the old one
        return expected;
    }

    void CheckInstalled()
    {
        if (!m_installed)
        {
            if (m_record->process_entry != m_default_entry)
                Fail("process routine changed before opening");
            return;
        }
        if (m_record->process_entry == m_default_entry)
            Fail("opening kept the default process routine");
        if (m_passive_entry && m_record->process_entry != m_passive_entry)
            Fail("process routine changed after opening");
        m_passive_entry = m_record->process_entry;
    }

    void Open()
    {
        const std::vector<int32_t> expected = Opening();
        if (Dispatch(MODULE_OPEN, m_data.ConsumeIntegral<int32_t>(), m_data.ConsumeIntegral<int32_t>(), nullptr,
                     0.0f) != 0)
            Fail("open answered");
        Expect(expected);
        CheckInstalled();
    }

    void AnyRequest()
    {
        int32_t request =
            m_data.ConsumeBool() ? m_data.ConsumeIntegralInRange<int32_t>(2, 14) : m_data.ConsumeIntegral<int32_t>();
        // 7 and 10 the host never sends; open, close and descriptions have
        // their own operations.
        if (request == MODULE_REQUEST_7 || request == MODULE_REQUEST_10 || request == MODULE_OPEN ||
            request == MODULE_CLOSE || request == MODULE_GET_PIN_PROPERTIES)
            request = MODULE_REQUEST_8;
        const int32_t index = m_data.ConsumeIntegral<int32_t>();
        const int32_t value = m_data.ConsumeIntegral<int32_t>();
        const uint32_t opt_bits = m_data.ConsumeIntegral<uint32_t>();
        float opt;
        memcpy(&opt, &opt_bits, sizeof opt);
        char scratch[16] = {};
        const int32_t answer = Dispatch(request, index, value, m_data.ConsumeBool() ? scratch : nullptr, opt);
        Expect({});
        if (request == MODULE_PROCESS_INFO)
        {
            // One record for the whole library: the same address every time.
            if (m_info_answer && answer != m_info_answer)
                Fail("process information moved");
            if (answer == 0)
                Fail("no process information");
            m_info_answer = answer;
        }
        else if (answer != 0)
            Fail("request answered", request);
    }

    void Describe()
    {
        const int32_t index =
            m_data.ConsumeBool() ? m_data.ConsumeIntegralInRange<int32_t>(-2, 8) : m_data.ConsumeIntegral<int32_t>();
        SEPinProperties before;
        memset(&before, 0, sizeof before);
        m_data.ConsumeData(&before, sizeof before);
        const bool described = index >= 0 && index < PIN_COUNT;
        if (!described)
        {
            // The host's record must keep the patch-store rule on its own.
            const bool allowed = (before.flags & (IO_PRIVATE | IO_UI_COMMUNICATION)) != 0 || before.direction == DR_OUT;
            if (!allowed)
                before.flags &= ~IO_PATCH_STORE;
        }
        SEPinProperties properties = before;
        const int32_t answer =
            Dispatch(MODULE_GET_PIN_PROPERTIES, index, m_data.ConsumeIntegral<int32_t>(), &properties, 0.0f);
        Expect({});
        if (answer != (described ? 1 : 0))
            Fail("description answered", index);
        SEPinProperties expected = before;
        if (described)
        {
            if (!properties.name || strcmp(properties.name, kLabels[index]) != 0)
                Fail("wrong label", index);
            expected.name = properties.name;
            expected.direction = index == PIN_ANIMATION_POSITION ? DR_OUT : DR_IN;
            expected.datatype = DT_FLOAT32;
            expected.flags = IO_UI_COMMUNICATION;
        }
        if (memcmp(&expected, &properties, sizeof expected) != 0)
            Fail("description wrote what it must not", index);
    }

    void Process()
    {
        const int32_t start = m_data.ConsumeIntegral<int32_t>();
        const int32_t count = m_data.ConsumeIntegral<int32_t>();
        m_record->process_entry(m_record->object, start, count);
        if (m_installed)
            Expect({HOST_REQUEST_10});
        else
            Expect({});
        m_clock += static_cast<uint32_t>(count);
    }

    void Event()
    {
        HostEvent event;
        memset(&event, 0, sizeof event);
        m_data.ConsumeData(&event, sizeof event);
        event.time_stamp = m_clock;
        std::vector<int32_t> expected = {HOST_GET_SAMPLE_CLOCK};
        switch (m_data.ConsumeIntegralInRange<int>(0, 3))
        {
        case 0:
            if (m_pins <= 0)
                return;  // the host names only pins that exist
            event.event_type = EVENT_PIN_STATUS;
            event.param3 = m_data.ConsumeIntegralInRange<int32_t>(0, m_pins - 1);
            break;
        case 1: event.event_type = EVENT_TYPE_2; break;
        case 2:
        {
            static const Routine routines[] = {&SEModule_base::Open, &SEModule_base::Close,
                                               &SEModule_base::OnModuleRequest8};
            const size_t pick = m_data.ConsumeIntegralInRange<size_t>(0, 2);
            event.event_type = EVENT_DEFERRED_CALL;
            event.param3 = WordOf(routines[pick]);
            if (pick == 0)
                for (int32_t code : Opening())
                    expected.push_back(code);
            break;
        }
        default:
            if (event.event_type == EVENT_PIN_STATUS || event.event_type == EVENT_DEFERRED_CALL)
                event.event_type = EVENT_TYPE_2 + 1;
            break;
        }
        m_record->event_entry(m_record->object, &event);
        Expect(expected);
        CheckInstalled();
    }

    void PinCountAndClock()
    {
        // Counts stay within what an allocation can grant without the
        // fuzzer's own memory limit stepping in.
        switch (m_data.ConsumeIntegralInRange<int>(0, 3))
        {
        case 0: m_pin_count = m_data.ConsumeIntegralInRange<int32_t>(-3, 8); break;
        case 1: m_pin_count = m_data.ConsumeIntegralInRange<int32_t>(0, 4096); break;
        case 2: m_pin_count = m_data.ConsumeBool() ? INT32_MIN : -1; break;
        default: m_clock = m_data.ConsumeIntegral<uint32_t>(); break;
        }
    }

    // The host may deliver further requests from inside its own callbacks.
    void Nest()
    {
        if (m_nest == 0 || m_nesting >= 2 || m_data.ConsumeIntegralInRange<int>(0, 3) >= m_nest)
            return;
        ++m_nesting;
        static const int32_t harmless[] = {
            MODULE_SET_SAMPLE_RATE, MODULE_SET_BLOCK_SIZE, 4,  5, MODULE_REQUEST_8, 9, 11,
            MODULE_REQUEST_12,      MODULE_PROCESS_INFO,   14, -1};
        const int32_t request =
            harmless[m_data.ConsumeIntegralInRange<size_t>(0, sizeof harmless / sizeof *harmless - 1)];
        const size_t logged = m_log.size();
        char scratch[16] = {};
        Dispatch(request, m_data.ConsumeIntegral<int32_t>(), m_data.ConsumeIntegral<int32_t>(), scratch, 1.0f);
        if (m_log.size() != logged)
            Fail("nested request reached the host", request);
        --m_nesting;
    }

    static Host* g_host;

    FuzzedDataProvider& m_data;
    AudioHostRecord* m_record = nullptr;
    ProcessEntry m_default_entry = nullptr;
    ProcessEntry m_passive_entry = nullptr;
    std::vector<int32_t> m_log;
    int32_t m_pin_count = 0;  // the host's answer to the next pin count request
    int32_t m_pins = 0;       // the pins the object holds
    uint32_t m_clock = 0;
    bool m_installed = false;
    int32_t m_info_answer = 0;
    int m_nest = 0;
    int m_nesting = 0;
};

Host* Host::g_host = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    Host host(data);
    if (!host.Create())
        Fail("makeModule gave no audio object");
    host.Run();
    return 0;
}
