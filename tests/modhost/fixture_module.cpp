// Module files that misbehave in one way each, for the bad-input table of
// modhost's commands. Built without a FIXTURE_ definition, the exports
// answer as a module with no objects does.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "process_note.h"
#include "se_exports.h"

#if defined(FIXTURE_FORK_HANG)
// Starts what fork.sem starts, then hangs: modhost's child is still
// running when modhost itself ends.
#define FIXTURE_FORK
#endif

#if defined(FIXTURE_FORK) && defined(_WIN32)
#include <windows.h>
#elif defined(FIXTURE_FORK)
#include <unistd.h>
#endif

namespace
{
const char kName[] = "fixture";

// Where a module that hangs says it has got there (process_note.h, in
// $KX_FIXTURE_NOTES), just before it spins, so that a test signals modhost
// while the module runs and not after a time a loaded machine may not keep.
[[maybe_unused]] void NoteRunning()
{
    NoteThisProcess("KX_FIXTURE_NOTES");
}

[[maybe_unused]] void Misbehave()
{
#if defined(FIXTURE_CRASH_WHILE_LOADING)
    // The pointer volatile too: nothing lets the compiler drop the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
#elif defined(FIXTURE_CRASH)
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#elif defined(FIXTURE_HANG) || defined(FIXTURE_HANG_WHILE_LOADING)
    NoteRunning();
    for (volatile unsigned spin = 0;; spin = spin + 1)
    {
    }
#elif defined(FIXTURE_EXIT)
    // What a host that trusted the module's streams would take for a result
    // and for the step it ended in.
    printf("done\nSUCCESS\n");
    fprintf(stderr, "@@at loading the module\nstep 0 loading the module\n\n");
    fflush(stdout);
    exit(0);
#elif defined(FIXTURE_ABORT)
    abort();
#elif defined(FIXTURE_PRINT) || defined(FIXTURE_FORK)
    // Once in each process.
    static bool done = false;
    if (done)
        return;
    done = true;
#endif
#if defined(FIXTURE_PRINT)
    // 50 MB to each stream, as a module left chattering would.
    static char line[1000];
    memset(line, 'x', sizeof line - 1);
    line[sizeof line - 1] = '\n';
    for (int i = 0; i < 50 * 1000; ++i)
    {
        fwrite(line, 1, sizeof line, stdout);
        fwrite(line, 1, sizeof line, stderr);
    }
    fflush(stdout);
#elif defined(FIXTURE_FORK) && defined(_WIN32)
    // A process that outlives the call, holding the streams it inherits.
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    char command[] = "ping -n 60 127.0.0.1";
    if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#elif defined(FIXTURE_FORK)
    // Two processes that outlive the call, one holding the streams it
    // inherits, one sleeping in the background.
    for (int i = 0; i < 2; ++i)
        if (fork() == 0)
        {
            sleep(60);
            _exit(0);
        }
#endif
#if defined(FIXTURE_FORK_HANG)
    NoteRunning();
    for (volatile unsigned spin = 0;; spin = spin + 1)
    {
    }
#endif
}

#if defined(FIXTURE_HANG_WHILE_LOADING) || defined(FIXTURE_CRASH_WHILE_LOADING)
// Runs as the library is loaded, before any export is called.
[[maybe_unused]] const bool g_loaded = (Misbehave(), true);
#endif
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

SE_EXPORT void* SE_CALL makeModule(int32_t, int32_t, HostCallback, int32_t)
{
#if !defined(FIXTURE_HANG_WHILE_LOADING) && !defined(FIXTURE_CRASH_WHILE_LOADING)
    Misbehave();
#endif
    return nullptr;
}
