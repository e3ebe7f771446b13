// The binding's contract checks: the texts a failed check reports, and the
// macro that makes a check.
//
// A failed check ends the process through the platform's assertion routine,
// which prints the check's text and the name of the binding class that made
// it. Hosts and tests quote the constants below to recognise a failed check
// in a module's output: they are the one place the texts are written, and
// SE_CONTRACT refuses to compile a check whose expression does not read
// exactly as the text it names.
#pragma once

// Byte-aligned: the compiler would otherwise align the longer texts to 32
// bytes, which only pads the file.
#define SE_TEXT __attribute__((aligned(1)))

// The source names the assertion routine reports.
inline constexpr char SE_SOURCE_GUI[] SE_TEXT = "SEGUI_base";
inline constexpr char SE_SOURCE_AUDIO[] SE_TEXT = "SEModule_base";

// A GUI object asked its host for something without a host callback.
inline constexpr char SE_CHECK_GUI_CALLBACK[] SE_TEXT = "seaudioMaster";
// An audio object received request 7 or 10, which the host never sends it.
inline constexpr char SE_CHECK_NEVER_SENT[] SE_TEXT = "false";
// A pin description, after the module has answered request 6, carries
// IO_PATCH_STORE without IO_PRIVATE, DR_OUT or IO_UI_COMMUNICATION.
inline constexpr char SE_CHECK_PATCH_STORE_RULE[] SE_TEXT =
    "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 "
    "|| ((SEPinProperties*)ptr)->direction == DR_OUT || ( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) "
    "!= 0";
// An event arrived at a sample clock other than its time stamp.
inline constexpr char SE_CHECK_EVENT_ON_TIME[] SE_TEXT = "e->time_stamp == SampleClock()";
// A pin-status event reached an audio object that holds no pins.
inline constexpr char SE_CHECK_HAS_PINS[] SE_TEXT = "m_pins != 0";
// A pin-status event named a pin number the object does not hold.
inline constexpr char SE_CHECK_PIN_EXISTS[] SE_TEXT = "index >= 0 && index < m_pinCount";

// Contract checks stay active in release builds: a host that breaks its side
// of the contract ends the process through the runtime's own assertion
// routine, reporting `text` and `source`.
[[noreturn]] void SEContractFailed(const char* text, const char* source, unsigned line, const char* function);

constexpr bool SESameText(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The function a failed check names. The Windows runtime's assertion
// routine reports no function, so there the name is not kept in the file.
#if defined(_WIN32)
#define SE_CONTRACT_FUNCTION nullptr
#else
#define SE_CONTRACT_FUNCTION __func__
#endif

// Evaluates `expression` once; when it is false, reports `text` from
// `source`. The text must be the expression as written.
#define SE_CONTRACT(source, text, expression)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        static_assert(SESameText(#expression, text), "a contract check must report its own text");                     \
        if (!(expression))                                                                                             \
            SEContractFailed(text, source, __LINE__, SE_CONTRACT_FUNCTION);                                            \
    } while (0)
