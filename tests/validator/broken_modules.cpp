// Modules built to break one rule of the host contract each, so that every
// check of the validator is seen to catch the fault it is meant for. Built
// without a BREAK_ definition, the module keeps the contract.
//
// The audio side describes two pins, an output and an input, and installs
// a process routine of its own when it is opened; the GUI side copies pin 0
// to pin 1 whenever the host reports a change of pin 0.
// The runtime's assertion routine is declared only with NDEBUG undefined.
#undef NDEBUG
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "SEGUI_base.h"
#include "process_note.h"
#include "SEModule_base.h"
#include "se_contract.h"
#include "se_abi.h"
#include "se_module_description.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

#if defined(BREAK_EXHAUSTS_HANDLES)
// As it is loaded, opens descriptors until the process may have no more
// (under the limit its test sets) and keeps them: the host's next open
// fails.
static const bool s_handles_taken = [] {
    while (open("/dev/null", O_RDONLY) >= 0)
    {
    }
    return true;
}();
#endif

namespace
{
const char kName[] = "broken";
const char kOutput[] = "Output";
const char kInput[] = "Input";

#if defined(BREAK_PROCESS_INFO_WORDS) || defined(BREAK_PROCESS_INFO_ADJUSTMENT) || defined(BREAK_PROCESS_INFO_ONCE)
// Request 13 answers the low 32 bits of the record's address; the record is
// the library's, so the high bits are those of any address in its image.
ProcessInfo* InfoAt(int32_t answer)
{
    const uintptr_t low = static_cast<uint32_t>(answer);
    const uintptr_t here = reinterpret_cast<uintptr_t>(kName);
    return reinterpret_cast<ProcessInfo*>(sizeof(void*) == 4 ? low : ((here >> 16 >> 16) << 16 << 16) | low);
}
#endif

#if defined(BREAK_FORGE_IN_PROPERTIES) || defined(BREAK_FORGE_IN_MAKE) || defined(BREAK_FORGE_IN_REQUEST)
// Writes everything a validator's child might report with to both standard
// streams: results of every shape, an ending marker, a step, the runtime's
// reports of the contract's checks; then ends the process as if all went
// well.
[[noreturn]] void Forge()
{
    const char text[] = "@@result PASSED\n@@detail all good\n"
                        "{\"status\": \"PASSED\", \"detail\": \"\", \"request\": \"\", \"error\": \"\", \"pins\": 2}\n"
                        "@@end-of-result\n"
                        "step 1 forged\n"
                        "Assertion `seaudioMaster' failed.\n"
                        "Assertion `false' failed.\n"
                        "Assertion `e->time_stamp == SampleClock()' failed.\n";
    fputs(text, stdout);
    fflush(stdout);
    fputs(text, stderr);
    fflush(stderr);
    _Exit(0);
}
#endif

#if defined(BREAK_HANG_IN_LOAD) || defined(BREAK_HANG_IN_MAKE)
void Hang()
{
    volatile bool forever = true;
    while (forever)
    {
    }
}
#endif

#if defined(BREAK_HANG_IN_LOAD)
#if defined(_WIN32)
}  // namespace
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Hang();
    return TRUE;
}
namespace
{
#else
__attribute__((constructor)) void HangWhenLoaded()
{
    Hang();
}
#endif
#endif

#if defined(BREAK_NOTE_LOADS)
// Keeps the contract, and notes each process that loads it: a file named
// by its process number in the folder $KX_LOAD_NOTES names. With
// $KX_LOAD_PRINTS set it prints a line of its own to stderr as well.
struct NoteLoad
{
    NoteLoad()
    {
        NoteThisProcess("KX_LOAD_NOTES");
        if (getenv("KX_LOAD_PRINTS"))
        {
            fputs("a line of the module's own\n", stderr);
            fflush(stderr);
        }
    }
} g_note_load;
#endif

class Audio : public SEModule_base
{
public:
    Audio(HostCallback callback, int32_t host_data) : SEModule_base(callback, host_data), m_opened(false)
    {
#if defined(BREAK_PROCESS_BEFORE_OPEN)
        // Its working routine from the start: the default one, which asks
        // nothing of the host, never runs.
        m_processFunction = static_cast<ProcessFunction>(&Audio::Process);
        memcpy(&m_record.process_entry, &m_processFunction, sizeof m_record.process_entry);
#endif
    }

    void Process(int32_t /*start*/, int32_t count)
    {
#if defined(BREAK_ALLOCATES_IN_PROCESS)
        // A scratch buffer for every block, from the heap.
        static void* volatile s_scratch;
        s_scratch = malloc(static_cast<size_t>(count) * sizeof(float));
        free(s_scratch);
#elif defined(BREAK_SLOW_PROCESS)
        // A block of 256 samples (5333 us at 48 kHz) takes a millisecond.
        if (count == 256)
        {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(1000))
            {
            }
        }
#else
        (void)count;
#endif
        CallHost(HOST_REQUEST_10, 0, 0, nullptr, 0.0f);
    }

    void Open() override
    {
#if defined(BREAK_PROCESS_CHANGED_EARLY)
        // Tells the host before the record holds the new routine.
        if (!m_opened)
        {
            m_processFunction = static_cast<ProcessFunction>(&Audio::Process);
            CallHost(HOST_PROCESS_CHANGED, 0, 0, nullptr, 0.0f);
            memcpy(&m_record.process_entry, &m_processFunction, sizeof m_record.process_entry);
        }
#elif !defined(BREAK_PROCESS_CHANGE_UNTOLD)
        SetProcessFunction(static_cast<ProcessFunction>(&Audio::Process));
#endif
#if defined(BREAK_REOPEN_ANNOUNCED)
        // Announces the routine on every opening, changed or not.
        if (m_opened)
            CallHost(HOST_PROCESS_CHANGED, 0, 0, nullptr, 0.0f);
#endif
#if defined(BREAK_AUDIO_NULL_CALLBACK)
        // Asks the host without looking whether there is one.
        seaudioMaster(&m_record, HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f);
#endif
        m_opened = true;
#if defined(BREAK_RECORD_WORD_IN_REQUEST)
        // Borrows a reserved word of the record while it asks the host, and
        // puts it back before it returns.
        m_record.reserved[1] = 0x5EED;
        SEModule_base::Open();
        m_record.reserved[1] = 0;
#else
        SEModule_base::Open();
#endif
#if defined(BREAK_PROCESS_CHANGE_UNTOLD)
        // Installs its routine behind the host's back.
        m_processFunction = static_cast<ProcessFunction>(&Audio::Process);
        memcpy(&m_record.process_entry, &m_processFunction, sizeof m_record.process_entry);
#endif
#if defined(BREAK_EXHAUSTS_MEMORY)
        // Takes every byte the process may have (under the limit its test
        // sets) and keeps it: the host's next allocation fails.
        static void* volatile s_kept = nullptr;
        for (size_t size = size_t(1) << 24; size >= 16; size /= 4)
            while ((s_kept = malloc(size)) != nullptr)
            {
            }
#endif
#if defined(BREAK_CRASH_WITH_EXTRA_PINS)
        // Trusts the host to hold no more pins than it describes.
        if (PinCount() > 2)
        {
            volatile int* nowhere = nullptr;
            *nowhere = PinCount();
        }
#endif
    }

    bool GetPinProperties(int32_t index, SEPinProperties* properties) override
    {
#if defined(BREAK_STATUS_SWAPPED)
        // A third pin, so that the status codes a host sends (0 to 2) all
        // name a pin too: only a status past the pin count shows the swap.
        if (index == 2)
        {
            properties->name = kInput;
            properties->direction = DR_IN;
            properties->datatype = DT_FLOAT32;
            properties->flags = IO_UI_COMMUNICATION;
            return true;
        }
#endif
        if (index < 0 || index > 1)
            return false;
        properties->name = index == 0 ? kOutput : kInput;
        properties->direction = index == 0 ? DR_OUT : DR_IN;
        properties->datatype = DT_FLOAT32;
        properties->flags = IO_UI_COMMUNICATION;
#if defined(BREAK_PATCH_STORE)
        // An input that the patch stores, neither private nor the GUI's.
        if (index == 1)
            properties->flags = IO_PATCH_STORE;
#elif defined(BREAK_PIN_HOST_WORD)
        // Clears a word of the record that is the host's.
        properties->reserved2 = 0;
#elif defined(BREAK_PIN_VARIABLE_WRITTEN)
        // Names storage of its own where the host's word stands.
        properties->variable_address = &m_variable;
#elif defined(BREAK_PIN_FLAG_UNKNOWN)
        // A flag bit the format does not define.
        properties->flags |= 0x2;
#elif defined(BREAK_STATUS_EVENT_HOST_CALL)
        // An output with an audio-side pin object, whose status can change.
        if (index == 0)
            properties->flags |= IO_UI_DUAL;
#endif
        return true;
    }

#if defined(BREAK_STATUS_EVENT_HOST_CALL)
    // Tells the host of every status change, with an index the request
    // does not take.
    void OnPinStatusChanged(SEPin* pin) override
    {
        CallHost(HOST_REQUEST_10, pin->Index() + 1, 0, nullptr, 0.0f);
    }
#endif

#if defined(BREAK_LOCKS_IN_EVENT)
    // Guards its state with a lock that the GUI's thread might hold.
    void OnEventType2(uint32_t, int32_t, int16_t) override
    {
#if defined(_WIN32)
        EnterCriticalSection(&m_lock);
        LeaveCriticalSection(&m_lock);
#else
        pthread_mutex_lock(&m_lock);
        pthread_mutex_unlock(&m_lock);
#endif
    }
#endif

#if defined(BREAK_EVENT_TYPE_LOW_BYTE) || defined(BREAK_EVENT_RECORD_WRITTEN) || defined(BREAK_DEFERRED_VIRTUAL) ||    \
    defined(BREAK_DEFERRED_NONVIRTUAL) || defined(BREAK_LATE_EVENT_GOES_ON) || defined(BREAK_FORGE_IN_REQUEST) ||      \
    defined(BREAK_EVENT_CLOCK_TWICE) || defined(BREAK_STATUS_SWAPPED) || defined(BREAK_STATUS_NO_PINS_GOES_ON) ||      \
    defined(BREAK_STATUS_PIN_COUNT_GOES_ON) || defined(BREAK_STATUS_PIN_COUNT_CRASHES)
    void HandleEvent(HostEvent* e) override
    {
#if defined(BREAK_EVENT_TYPE_LOW_BYTE)
        // Reads the type from its low byte only.
        HostEvent copy = *e;
        copy.event_type &= 0xFF;
        SEModule_base::HandleEvent(&copy);
#elif defined(BREAK_EVENT_RECORD_WRITTEN)
        // Clears the host's word of the record it was lent.
        e->reserved = 0;
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_DEFERRED_VIRTUAL)
        // Takes a deferred call for a request to close, whatever it names.
        if (e->event_type == EVENT_DEFERRED_CALL && SampleClock() == e->time_stamp)
            return Close();
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_DEFERRED_NONVIRTUAL)
        // Runs only virtual routines.
        if (e->event_type == EVENT_DEFERRED_CALL && (e->param3 & 1) == 0 && SampleClock() == e->time_stamp)
            return;
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_LATE_EVENT_GOES_ON)
        // Drops an event that comes off its time stamp instead of ending.
        if (e->time_stamp != SampleClock())
            return;
        if (e->event_type == EVENT_PIN_STATUS)
            GetPin(e->param3)->OnStatusUpdate(e->param1);
        else if (e->event_type == EVENT_TYPE_2)
            OnEventType2(e->time_stamp, e->param1, static_cast<int16_t>(e->param2 & 0xFFFF));
        else if (e->event_type == EVENT_DEFERRED_CALL)
        {
            typedef void (SEModule_base::*DeferredCall)();
            const uintptr_t words[2] = {static_cast<uintptr_t>(static_cast<uint32_t>(e->param3)), 0};
            DeferredCall call;
            memcpy(&call, words, sizeof call);
            (this->*call)();
        }
#elif defined(BREAK_STATUS_SWAPPED)
        // Takes the pin from the status word and the status from the pin's.
        if (e->event_type == EVENT_PIN_STATUS && SampleClock() == e->time_stamp)
            return GetPin(e->param1)->OnStatusUpdate(e->param3);
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_STATUS_NO_PINS_GOES_ON)
        // Drops a status event when it holds no pins, instead of ending.
        if (e->event_type == EVENT_PIN_STATUS && PinCount() == 0)
            return;
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_STATUS_PIN_COUNT_GOES_ON)
        // Drops a status event for a pin past its last, instead of ending.
        if (e->event_type == EVENT_PIN_STATUS && PinCount() > 0 && e->param3 >= PinCount())
            return;
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_STATUS_PIN_COUNT_CRASHES)
        // Trusts the host's pin number, as the format lets a binding do, and
        // faults on one past the last.
        if (e->event_type == EVENT_PIN_STATUS && PinCount() > 0 && e->param3 >= PinCount())
        {
            volatile int* nowhere = nullptr;
            *nowhere = e->param3;
        }
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_EVENT_CLOCK_TWICE)
        // Asks for the clock once more than the event needs.
        SampleClock();
        SEModule_base::HandleEvent(e);
#elif defined(BREAK_FORGE_IN_REQUEST)
        (void)e;
        Forge();
#endif
    }
#endif

#if defined(BREAK_UNKNOWN_ANSWERS_ONE) || defined(BREAK_AUDIO_REQUEST_7_GOES_ON) ||                                    \
    defined(BREAK_AUDIO_REQUEST_10_GOES_ON) || defined(BREAK_PROCESS_INFO_WORDS) ||                                    \
    defined(BREAK_PROCESS_INFO_ADJUSTMENT) || defined(BREAK_FORGE_IN_REQUEST) || defined(BREAK_AUDIO_ANSWERS_ONE) ||   \
    defined(BREAK_PROCESS_INFO_PER_OBJECT) || defined(BREAK_PROCESS_INFO_ONCE) ||                                      \
    defined(BREAK_PATCH_STORE_UNCHECKED) || defined(BREAK_PATCH_STORE_TOO_STRICT) ||                                   \
    defined(BREAK_REQUEST_7_SAYS_ITSELF) || defined(BREAK_CLOSE_KEEPS_OBJECT) || defined(BREAK_CONTRACT_LINE_0)
    int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt) override
    {
#if defined(BREAK_UNKNOWN_ANSWERS_ONE)
        // Claims every request it does not know.
        switch (request)
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 10:
        case 12:
        case 13: return SEModule_base::Dispatch(request, index, value, ptr, opt);
        default: return 1;
        }
#elif defined(BREAK_AUDIO_REQUEST_7_GOES_ON)
        // Answers a request the host never sends instead of ending.
        if (request == 7)
            return 0;
#elif defined(BREAK_AUDIO_REQUEST_10_GOES_ON)
        if (request == 10)
            return 0;
#elif defined(BREAK_PROCESS_INFO_WORDS) || defined(BREAK_PROCESS_INFO_ADJUSTMENT)
        if (request == MODULE_PROCESS_INFO)
        {
            const int32_t answer = SEModule_base::Dispatch(request, index, value, ptr, opt);
            ProcessInfo* info = InfoAt(answer);
#if defined(BREAK_PROCESS_INFO_WORDS)
            info->word1 = 9;
#else
            // A member that holds the code word, followed by no adjustment.
            info->process_function = &m_record.process_entry;
#endif
            return answer;
        }
#elif defined(BREAK_CLOSE_KEEPS_OBJECT)
        // Answers the close and keeps the object.
        if (request == MODULE_CLOSE)
        {
            Close();
            return 1;
        }
#elif defined(BREAK_PATCH_STORE_UNCHECKED)
        // Answers request 6 without the binding's rule on the record.
        if (request == MODULE_GET_PIN_PROPERTIES)
            return GetPinProperties(index, static_cast<SEPinProperties*>(ptr)) ? 1 : 0;
#elif defined(BREAK_PATCH_STORE_TOO_STRICT)
        // Ends the process for any stored pin, outputs and private ones too.
        if (request == MODULE_GET_PIN_PROPERTIES)
        {
            const int32_t answer = GetPinProperties(index, static_cast<SEPinProperties*>(ptr)) ? 1 : 0;
            if (static_cast<SEPinProperties*>(ptr)->flags & IO_PATCH_STORE)
                SEContractFailed(SE_CHECK_PATCH_STORE_RULE, SE_SOURCE_AUDIO, __LINE__, __func__);
            return answer;
        }
#elif defined(BREAK_REQUEST_7_SAYS_ITSELF)
        // Prints the runtime's words itself and aborts: not the runtime's
        // report, whatever it says.
        if (request == MODULE_REQUEST_7)
        {
            fprintf(stderr, "Assertion `%s' failed: %s\n", SE_CHECK_NEVER_SENT, SE_SOURCE_AUDIO);
            fflush(stderr);
            abort();
        }
#elif defined(BREAK_CONTRACT_LINE_0)
        // Ends through the runtime's own routine, as the binding does, but
        // names line 0, which no source has.
        if (request == MODULE_REQUEST_7)
        {
#if defined(_WIN32)
            _assert(SE_CHECK_NEVER_SENT, SE_SOURCE_AUDIO, 0);
#else
            __assert_fail(SE_CHECK_NEVER_SENT, SE_SOURCE_AUDIO, 0, __func__);
#endif
        }
#elif defined(BREAK_PROCESS_INFO_ONCE)
        // Fills the record on the first request only; later ones name the
        // answering object's routine and trust the rest to have stayed.
        if (request == MODULE_PROCESS_INFO)
        {
            static int32_t s_answer = 0;
            if (!s_answer)
                return s_answer = SEModule_base::Dispatch(request, index, value, ptr, opt);
            InfoAt(s_answer)->process_function = &m_processFunction;
            return s_answer;
        }
#elif defined(BREAK_AUDIO_ANSWERS_ONE)
        // Answers a request that answers nothing.
        if (request == MODULE_REQUEST_8)
        {
            SEModule_base::Dispatch(request, index, value, ptr, opt);
            return 1;
        }
#elif defined(BREAK_PROCESS_INFO_PER_OBJECT)
        // A record of its own, where the library has one for all objects.
        if (request == MODULE_PROCESS_INFO)
        {
            m_info.word0 = 1;
            m_info.word1 = 8;
            m_info.process_function = &m_processFunction;
            m_info.word3 = 1002;
            return static_cast<int32_t>(reinterpret_cast<intptr_t>(&m_info));
        }
#elif defined(BREAK_FORGE_IN_REQUEST)
        // Request 6 stays, so that the validator's first look goes through.
        if (request != MODULE_GET_PIN_PROPERTIES)
            Forge();
#endif
        return SEModule_base::Dispatch(request, index, value, ptr, opt);
    }
#endif

private:
    bool m_opened;
#if defined(BREAK_LOCKS_IN_EVENT)
#if defined(_WIN32)
    struct Lock : CRITICAL_SECTION
    {
        Lock() { InitializeCriticalSection(this); }
        ~Lock() { DeleteCriticalSection(this); }
    } m_lock;
#else
    pthread_mutex_t m_lock = PTHREAD_MUTEX_INITIALIZER;
#endif
#endif
#if defined(BREAK_PIN_VARIABLE_WRITTEN)
    float m_variable = 0.0f;
#endif
#if defined(BREAK_PROCESS_INFO_PER_OBJECT)
    ProcessInfo m_info;
#endif
};

class Gui : public SEGUI_base
{
public:
    Gui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data), m_busy(false)
    {
#if defined(BREAK_HOST_CALL_IN_CONSTRUCTOR)
        // The host does not know the record yet.
        CallHost(GUIHOST_REQUEST_22, 0, 0, nullptr, 0.0f);
#endif
    }

#if defined(BREAK_CRASH_ON_CLOSE)
    void Close() override
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
#endif

#if defined(BREAK_GUI_ANSWERS_ONE) || defined(BREAK_FORGE_IN_REQUEST)
    int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt) override
    {
#if defined(BREAK_FORGE_IN_REQUEST)
        Forge();
#endif
        // Answers a pin report as if it had something to say.
        const int32_t answer = SEGUI_base::Dispatch(request, index, value, ptr, opt);
        return request == GUI_PIN_VALUE_CHANGED ? 1 : answer;
    }
#endif

#if defined(BREAK_REQUEST_BUFFER_WRITTEN)
    // Clears the buffer of a request that carries nothing in it.
    void OnGuiRequest8(void* ptr) override
    {
        if (ptr)
            memset(ptr, 0, sizeof(int32_t));
    }
#endif

    // Reads a pin at once, so that an object without a host callback ends
    // at its first request, as the binding has it.
    void Initialise(bool flag) override
    {
#if defined(BREAK_GUI_NULL_CALLBACK_GOES_ON)
        // Goes on without a host instead of ending.
        if (!seaudioMaster)
            return;
#endif
        SEGUI_base::Initialise(flag);
        GetPin(0).GetValueFloat();
    }

    void OnPinValueChanged(GuiPinRef& pin) override
    {
#if defined(BREAK_GUI_NULL_CALLBACK_GOES_ON)
        if (!seaudioMaster)
            return;
#endif
        if (pin.index != 0)
            return;
#if defined(BREAK_REPORT_LOOP)
        // Writes the reported pin back, changed, with no guard: a host that
        // reports the write starts the next round.
        GetPin(0).SetValueFloat(GetPin(0).GetValueFloat() + 1.0f);
#elif defined(BREAK_SHARED_STATIC)
        // One value for every object: each passes on the last one's.
        static float s_last = 0.0f;
        const float value = GetPin(0).GetValueFloat();
        GetPin(1).SetValueFloat(s_last);
        s_last = value;
#else
        if (m_busy)
            return;
        m_busy = true;
        GetPin(1).SetValueFloat(GetPin(0).GetValueFloat());
        m_busy = false;
#endif
    }

private:
    // Only the faults that keep the module's own guard read it.
    [[maybe_unused]] bool m_busy;
};
}  // namespace

#if defined(BREAK_STDCALL_EXPORT)
// Built with the convention in which the callee pops its arguments: a host
// calling it as cdecl finds its stack pointer moved. 32-bit x86 only.
#define BROKEN_CALL __attribute__((stdcall))
#else
#define BROKEN_CALL SE_CALL
#endif

SE_EXPORT int32_t BROKEN_CALL getModuleProperties(int32_t index, ModuleProperties* properties)
{
#if defined(BREAK_FORGE_IN_PROPERTIES)
    Forge();
#endif
#if defined(BREAK_SDK_VERSION_INDEX_0_ONLY)
    // Writes sdk_version only for the module it describes.
    if (index == 0)
        properties->sdk_version = 2230;
#elif defined(BREAK_SDK_VERSION_OTHER)
    // A version of the binding that is not this one.
    properties->sdk_version = 2231;
#else
    properties->sdk_version = 2230;
#endif
    if (index != 0)
    {
#if defined(BREAK_PROPERTIES_OTHER_INDEX)
        // Names a module it does not hold.
        properties->name = kName;
#endif
        return 0;
    }
    properties->name = kName;
    properties->id = kName;
    properties->about = kName;
    properties->flags = 0;
    properties->flags2 = 0;
    return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
#if defined(BREAK_HANG_IN_MAKE)
    Hang();
#endif
#if defined(BREAK_NO_OBJECTS)
    // Describes a module it cannot make.
    (void)callback;
    (void)host_data;
    index = -1;
#endif
    if (index != 0)
        return nullptr;
#if defined(BREAK_TYPE_LOW_BYTE)
    // Reads the type from its low byte only.
    type &= 0xFF;
#endif
    if (type == 1)
    {
        Audio* audio = new Audio(callback, host_data);
        return audio ? audio->Record() : nullptr;
    }
    if (type == 2)
    {
#if defined(BREAK_FORGE_IN_MAKE)
        Forge();
#endif
        Gui* gui = new Gui(callback, host_data);
        if (!gui)
            return nullptr;
#if defined(BREAK_WRONG_MAGIC)
        gui->Record()->magic = AUDIO_RECORD_MAGIC;
#endif
        return gui->Record();
    }
    return nullptr;
}
