// A module whose GUI object misbehaves once the handle (pin 2) reaches
// 0.95, in one way per build: FAULT_CRASH writes through a null pointer,
// FAULT_HANG spins, FAULT_EXIT prints an answer the server might take for
// the session's own and ends the process with status 3, FAULT_SPAWN starts
// a process of its own that waits (POSIX: forever; Windows: ping.exe -n 987,
// a quarter of an hour), then spins. Below 0.95 the
// object copies the handle to the animation position (pin 0); initialised,
// it writes its defaults, P 0.5 and S 0.25, to pins 4 and 5.
#include <stdio.h>
#include <stdlib.h>
#if defined(FAULT_SPAWN) && defined(_WIN32)
#include <string.h>
#include <windows.h>
#elif defined(FAULT_SPAWN)
#include <unistd.h>
#endif

#include "SEGUI_base.h"
#include "se_exports.h"

namespace
{
const char kName[] = "fault";

void Misbehave()
{
#if defined(FAULT_CRASH)
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#elif defined(FAULT_HANG) || defined(FAULT_SPAWN)
#if defined(FAULT_SPAWN) && defined(_WIN32)
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    char command[] = "C:\\windows\\system32\\ping.exe -n 987 127.0.0.1";
    if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process))
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#elif defined(FAULT_SPAWN)
    if (fork() == 0)
        for (;;)
            pause();
#endif
    for (volatile unsigned spin = 0;; spin = spin + 1)
    {
    }
#elif defined(FAULT_EXIT)
    const char forged[] = "{\"reply\": {\"status\": 200, \"body\": {\"pins\": [9, 9, 9, 9, 9, 9]}}}\n";
    fputs(forged, stdout);
    fputs(forged, stderr);
    fflush(stdout);
    exit(3);
#endif
}

class Gui : public SEGUI_base
{
public:
    Gui(HostCallback callback, int32_t host_data) : SEGUI_base(callback, host_data) {}

    void Initialise(bool flag) override
    {
        SEGUI_base::Initialise(flag);
        GetPin(4).SetValueFloat(0.5f);
        GetPin(5).SetValueFloat(0.25f);
    }

    void OnPinValueChanged(GuiPinRef& pin) override
    {
        if (pin.index != 2)
            return;
        const float handle = GetPin(2).GetValueFloat();
        if (handle >= 0.95f)
            Misbehave();
        GetPin(0).SetValueFloat(handle);
    }
};
}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties)
{
    properties->sdk_version = 2230;
    if (index != 0)
        return 0;
    properties->name = kName;
    properties->id = kName;
    properties->about = kName;
    properties->flags = 0;
    properties->flags2 = 0;
    return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0 || type != 2)
        return nullptr;
    Gui* gui = new Gui(callback, host_data);
    return gui->Record();
}
