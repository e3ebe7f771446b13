// The audio side of the control module's binding. Its contract checks are
// the runtime's own assert, kept on in every build.
#ifdef NDEBUG
#error "the control module keeps its asserts on"
#endif
#include "SEModule_base.h"

#include <cassert>
#include <cstring>

namespace
{
// One for the library: every request 13 rewrites it, and the host reads it
// before it asks again.
ProcessInfo process_info;

int32_t AudioDispatcher(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    SEModule_base* object = static_cast<SEModule_base*>(static_cast<AudioHostRecord*>(record)->object);
    return object->Dispatch(request, index, value, ptr, opt);
}

void AudioEvent(void* object, HostEvent* event)
{
    static_cast<SEModule_base*>(object)->HandleEvent(event);
}

// The code word of a member routine reference: its first word.
uintptr_t CodeWord(SEModule_base::ProcessFunction routine)
{
    uintptr_t words[sizeof routine / sizeof(uintptr_t)];
    memcpy(words, &routine, sizeof words);
    return words[0];
}

bool GetsPinObject(int32_t flags)
{
    return (flags & IO_UI_COMMUNICATION) == 0 || (flags & IO_UI_DUAL) != 0;
}
}  // namespace

SEModule_base::SEModule_base(HostCallback callback, int32_t host_data)
{
    m_pins = 0;
    m_processFunction = &SEModule_base::DoNothing;
    seaudioMaster = callback;
    memset(&m_record, 0, sizeof m_record);
    m_record.magic = 0x5345504c;
    m_record.process_entry = reinterpret_cast<ProcessEntry>(CodeWord(m_processFunction));
    m_record.event_entry = AudioEvent;
    m_record.dispatcher = AudioDispatcher;
    m_record.host_data = host_data;
    m_record.object = this;
    m_record.version = 1;
    m_sampleRate = 44100.0f;
    m_blockSize = 1024;
}

SEModule_base::~SEModule_base()
{
    // delete[] ends the pins from the last to the first.
    delete[] m_pins;
}

int32_t SEModule_base::CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    if (seaudioMaster == 0)
        return 0;
    return seaudioMaster(&m_record, request, index, value, ptr, opt);
}

uint32_t SEModule_base::SampleClock()
{
    return static_cast<uint32_t>(CallHost(3, 0, 0, 0, 0.0f));
}

void SEModule_base::SetProcessFunction(ProcessFunction routine)
{
    if (routine == m_processFunction)
        return;
    m_processFunction = routine;
    m_record.process_entry = reinterpret_cast<ProcessEntry>(CodeWord(routine));
    CallHost(22, 0, 0, 0, 0.0f);
}

int32_t SEModule_base::Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    switch (request)
    {
    case 0: Open(); return 0;
    case 1:
        Close();
        delete this;
        return 1;
    case 2: SetSampleRate(opt); return 0;
    case 3: SetBlockSize(value); return 0;
    case 6:
    {
        const bool described = GetPinProperties(index, static_cast<SEPinProperties*>(ptr));
        // The text the host reads is the expression as written here.
        // clang-format off
        assert((((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || ((SEPinProperties*)ptr)->direction == DR_OUT || ( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0);
        // clang-format on
        return described ? 1 : 0;
    }
    case 7:
    case 10:
        // The host never sends these to an audio object.
        assert(false);
        return 0;
    case 8:
        OnModuleRequest8();
        if (index > 0)
            OnModuleRequest8Index(index);
        return 0;
    case 12: OnModuleRequest12(value, index, ptr); return 0;
    case 13:
        process_info.first = 1;
        process_info.second = 8;
        process_info.process_function = &m_processFunction;
        process_info.fourth = 1002;
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(&process_info));
    default: return 0;
    }
}

bool SEModule_base::GetPinPropertiesClean(int32_t index, SEPinProperties* properties)
{
    memset(properties, 0, sizeof *properties);
    return GetPinProperties(index, properties);
}

void SEModule_base::Open()
{
    const int32_t count = CallHost(14, 0, 0, 0, 0.0f);
    if (count > 0)
    {
        // A second opening replaces the pins.
        delete[] m_pins;
        m_pins = new SEPin[count];
    }
    SEPinProperties description;
    int32_t i = 0, k = 0;
    while (GetPinPropertiesClean(i, &description) && k < count)
    {
        if (GetsPinObject(description.flags))
        {
            m_pins[k].Init(this, k, description.datatype, description.variable_address);
            ++k;
        }
        ++i;
    }
    GetPinPropertiesClean(i - 1, &description);
    if (GetsPinObject(description.flags) && (description.flags & IO_AUTO_REPEAT) != 0)
        for (; k < count; ++k)
            m_pins[k].Init(this, k, description.datatype, 0);
}

SEPin* SEModule_base::GetPin(int32_t index)
{
    assert(m_pins != 0);
    return m_pins + index;
}

void SEModule_base::HandleEvent(HostEvent* e)
{
    assert(e->time_stamp == SampleClock());
    switch (e->event_type)
    {
    case 0: GetPin(e->param3)->OnStatusUpdate(e->param1); break;
    case 2: OnEventType2(e->time_stamp, e->param1, static_cast<int16_t>(e->param2 & 0xffff)); break;
    case 21: CallDeferred(static_cast<uint32_t>(e->param3)); break;
    default: break;
    }
}

void SEModule_base::CallDeferred(uint32_t word)
{
    // The word is a member routine reference's code word, its adjustment
    // 0: an odd word names a slot of the object's own table, so the
    // compiler's call through the reference finds the override.
    typedef void (SEModule_base::*Routine)();
    Routine routine;
    uintptr_t words[sizeof routine / sizeof(uintptr_t)] = {word};
    memcpy(&routine, words, sizeof routine);
    (this->*routine)();
}

void SEPin::Init(SEModule_base* module, int32_t index, int32_t datatype, void* variable)
{
    m_module = module;
    m_index = index;
    m_datatype = datatype;
    m_variable = variable;
    m_status = 0;
    if (variable != 0)
    {
        m_local = 0;
        return;
    }
    switch (datatype)
    {
    case DT_INT16:
    {
        const int16_t zero = 0;
        memcpy(&m_local, &zero, sizeof zero);
        m_variable = &m_local;
        break;
    }
    case DT_BYTE:
        reinterpret_cast<unsigned char*>(&m_local)[0] = 0;
        m_variable = &m_local;
        break;
    case DT_FSAMPLE:
        m_local = static_cast<uint32_t>(module->CallHost(7, index, 0, 0, 0.0f));
        m_variable = &m_local;
        break;
    case DT_FLOAT32:
    {
        const float zero = 0.0f;
        memcpy(&m_local, &zero, sizeof zero);
        m_variable = &m_local;
        break;
    }
    case DT_INT32:
        m_local = 0;
        m_variable = &m_local;
        break;
    default: break;
    }
}

void SEPin::OnStatusUpdate(int32_t status)
{
    m_status = status;
    // A pin the descriptions never bound has no owner to tell.
    if (m_module != 0)
        m_module->OnPinStatusChanged(this);
    if (status == 1)
        m_status = 0;
}
