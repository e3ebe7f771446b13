// The audio base (SEModule_base.h): its dispatch with the contract
// checks, the sample clock, the process routine's code word, the pin
// objects made at open, timed events and deferred calls, and SEPin.
#include "SEModule_base.h"

#include <string.h>

#include "se_entries.h"

static_assert(sizeof(ProcessFunction) == 2 * sizeof(void*),
              "a member routine reference is a code word and an adjustment word");

// Shared by every audio object; each request 13 rewrites it.
static ProcessInfo g_processInfo;

static ProcessEntry CodeWord(ProcessFunction function)
{
    ProcessEntry entry;
    memcpy(&entry, &function, sizeof entry);
    return entry;
}

// A pin that exists only between the host and the GUI side gets no
// audio-side pin object, unless it is marked dual.
static bool GetsPinObject(const SEPinProperties& properties)
{
    return (properties.flags & IO_UI_COMMUNICATION) == 0 || (properties.flags & IO_UI_DUAL) != 0;
}

SEModule_base::SEModule_base(HostCallback callback, int32_t host_data)
    : m_pins(nullptr), m_pinCount(0), m_processFunction(&SEModule_base::DefaultProcess)
{
    seaudioMaster = callback;
    memset(&m_record, 0, sizeof m_record);
    m_record.magic = AUDIO_RECORD_MAGIC;
    m_record.process_entry = CodeWord(m_processFunction);
    m_record.event_entry = AudioEventEntry;
    m_record.dispatcher = AudioDispatcherEntry;
    m_record.host_data = host_data;
    m_record.object = this;
    m_record.version = 1;
    m_sampleRate = 44100.0f;
    m_blockSize = 1024;
}

SEModule_base::~SEModule_base()
{
    // delete[] ends the pins from the last to the first, then frees the array.
    delete[] m_pins;
}

int32_t SEModule_base::Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    switch (request)
    {
    case MODULE_OPEN: Open(); return 0;
    case MODULE_CLOSE:
        Close();
        delete this;
        return 1;
    case MODULE_SET_SAMPLE_RATE: SetSampleRate(opt); return 0;
    case MODULE_SET_BLOCK_SIZE: SetBlockSize(value); return 0;
    case MODULE_GET_PIN_PROPERTIES:
    {
        // The host's record goes through as it stands; the rule below holds
        // whatever the module answered.
        const bool described = GetPinProperties(index, static_cast<SEPinProperties*>(ptr));
        // clang-format off
        SE_CONTRACT(SE_SOURCE_AUDIO, SE_CHECK_PATCH_STORE_RULE, (((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || ((SEPinProperties*)ptr)->direction == DR_OUT || ( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0);
        // clang-format on
        return described ? 1 : 0;
    }
    case MODULE_REQUEST_7:
    case MODULE_REQUEST_10:
        // The host never sends these to an audio object.
        SE_CONTRACT(SE_SOURCE_AUDIO, SE_CHECK_NEVER_SENT, false);
        return 0;
    case MODULE_REQUEST_8:
        OnModuleRequest8();
        if (index > 0)
            OnModuleRequest8Index(index);
        return 0;
    case MODULE_REQUEST_12: OnModuleRequest12(value, index, ptr); return 0;
    case MODULE_PROCESS_INFO:
        g_processInfo.word0 = PROCESS_INFO_WORD0;
        g_processInfo.word1 = PROCESS_INFO_WORD1;
        g_processInfo.process_function = &m_processFunction;
        g_processInfo.word3 = PROCESS_INFO_WORD3;
        // An address fits the 32-bit answer only in the 32-bit host process.
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(&g_processInfo));
    default: return 0;
    }
}

uint32_t SEModule_base::SampleClock()
{
    return static_cast<uint32_t>(CallHost(HOST_GET_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f));
}

void SEModule_base::SetProcessFunction(ProcessFunction function)
{
    if (function == m_processFunction)
        return;
    m_processFunction = function;
    m_record.process_entry = CodeWord(function);
    CallHost(HOST_PROCESS_CHANGED, 0, 0, nullptr, 0.0f);
}

bool SEModule_base::GetPinPropertiesClean(int32_t index, SEPinProperties* properties)
{
    memset(properties, 0, sizeof *properties);
    return GetPinProperties(index, properties);
}

SEPin* SEModule_base::GetPin(int32_t index)
{
    SE_CONTRACT(SE_SOURCE_AUDIO, SE_CHECK_HAS_PINS, m_pins != 0);
    // A host's pin number must name one of the pins it announced.
    SE_CONTRACT(SE_SOURCE_AUDIO, SE_CHECK_PIN_EXISTS, index >= 0 && index < m_pinCount);
    return &m_pins[index];
}

void SEModule_base::Open()
{
    int32_t count = CallHost(HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f);
    if (count > 0)
    {
        // A second opening replaces the pins; the old array goes first.
        delete[] m_pins;
        m_pins = nullptr;
        m_pinCount = 0;
        if (static_cast<size_t>(count) <= (SIZE_MAX / 2) / sizeof(SEPin))
            m_pins = new SEPin[count];
        if (m_pins)
            m_pinCount = count;
        else
            count = 0;  // no storage: no pins, as for a host that holds none
    }

    SEPinProperties properties;
    int32_t description = 0;
    int32_t pin = 0;
    for (;; ++description)
    {
        if (!GetPinPropertiesClean(description, &properties))
            break;
        if (pin >= count)
            break;
        if (GetsPinObject(properties))
        {
            m_pins[pin].Init(this, pin, properties.datatype, properties.variable_address);
            ++pin;
        }
    }

    // The last description asked for may repeat for the pins left over.
    GetPinPropertiesClean(description - 1, &properties);
    if (GetsPinObject(properties) && (properties.flags & IO_AUTO_REPEAT) != 0)
    {
        for (; pin < count; ++pin)
            m_pins[pin].Init(this, pin, properties.datatype, nullptr);
    }
}

void SEModule_base::HandleEvent(HostEvent* e)
{
    // The host delivers every event exactly at its time stamp.
    SE_CONTRACT(SE_SOURCE_AUDIO, SE_CHECK_EVENT_ON_TIME, e->time_stamp == SampleClock());
    switch (e->event_type)
    {
    case EVENT_PIN_STATUS: GetPin(e->param3)->OnStatusUpdate(e->param1); break;
    case EVENT_TYPE_2: OnEventType2(e->time_stamp, e->param1, static_cast<int16_t>(e->param2 & 0xFFFF)); break;
    case EVENT_DEFERRED_CALL:
    {
        // The word is the code word of an argument-less member routine with
        // adjustment 0: an odd word names a virtual routine by its offset in
        // the object's table, so the object's own class decides what runs.
        typedef void (SEModule_base::*DeferredCall)();
        static_assert(sizeof(DeferredCall) == 2 * sizeof(uintptr_t), "code word and adjustment word");
        const uintptr_t words[2] = {static_cast<uintptr_t>(static_cast<uint32_t>(e->param3)), 0};
        DeferredCall call;
        memcpy(&call, words, sizeof call);
        (this->*call)();
        break;
    }
    default: break;
    }
}

SEPin::SEPin() noexcept : m_variable(nullptr), m_module(nullptr), m_index(0), m_status(0), m_datatype(0)
{
    memset(&m_local, 0, sizeof m_local);
}

void SEPin::Init(SEModule_base* module, int32_t index, int32_t datatype, void* variable)
{
    m_module = module;
    m_index = index;
    m_datatype = datatype;
    m_variable = variable;
    m_status = 0;
    if (variable)
    {
        // The value lives in the module's variable, whatever its type.
        memset(&m_local, 0, sizeof m_local);
        return;
    }
    switch (datatype)
    {
    case DT_INT16: m_local.int16 = 0; break;
    case DT_BYTE: m_local.byte = 0; break;
    case DT_FSAMPLE:
        // The buffer is the host's; an address fits its 32-bit answer only
        // in the 32-bit host process.
        m_local.buffer = reinterpret_cast<float*>(static_cast<uintptr_t>(
            static_cast<uint32_t>(module->CallHost(HOST_GET_PIN_BUFFER, index, 0, nullptr, 0.0f))));
        break;
    case DT_FLOAT32: m_local.float32 = 0.0f; break;
    case DT_INT32: m_local.int32 = 0; break;
    default: return;  // no storage of its own for this type
    }
    m_variable = &m_local;
}

void SEPin::OnStatusUpdate(int32_t status)
{
    m_status = status;
    // A pin that no description bound has no module to tell.
    if (m_module)
        m_module->OnPinStatusChanged(this);
    // Status 1 is visible only while the hook runs.
    if (status == 1)
        m_status = 0;
}
