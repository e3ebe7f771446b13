// Child processes on POSIX systems: RunSelf, with the standard streams in
// unlinked files of the run's folder, each child started and ended as
// child_start.h says; fatal signals that note the step before the child
// ends (PrepareChildForCrashes); SelfPath, DescribeKill and NewPrivateFile.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <chrono>
#include <vector>

#include "child_process.h"
#include "child_process_parts.h"
#include "child_start.h"
#include "run_folder.h"
#include "crash_site.h"

namespace
{
using Clock = std::chrono::steady_clock;

void WriteNote()
{
    if (!g_child_note)
        return;
    const char* note = g_child_note();
    ssize_t ignored = write(2, note, strlen(note));
    (void)ignored;
}

#if defined(__linux__)
// The signal this child asks for when its parent ends, however that ends.
int ParentGoneSignal()
{
    return SIGRTMAX;
}

// The child leads its own process group, and what the module starts is in
// it: all of it ends with the child.
void OnParentGone(int)
{
    kill(0, SIGKILL);
    _exit(128 + SIGKILL);
}
#endif

void OnFatalSignal(int number, siginfo_t*, void* context)
{
    if (number != SIGTERM)
        WriteCrashSite(context);
    WriteNote();
    signal(number, SIG_DFL);
    raise(number);
}
}  // namespace

std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void PrepareChildForCrashes(const char* (*note)())
{
    g_child_note = note;
    // A report written just before the process ends must not stay buffered.
    setvbuf(stderr, nullptr, _IONBF, 0);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO;
    for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM})
        sigaction(number, &action, nullptr);
#if defined(__linux__)
    // Started with SIGKILL as its parent-death signal, which ends this
    // process alone: a process the module forked would live on. From here
    // the signal is one the child catches to end its whole group. There is
    // no gap: until prctl replaces it, SIGKILL still stands.
    struct sigaction gone;
    memset(&gone, 0, sizeof gone);
    gone.sa_handler = OnParentGone;
    // Only a child that leads its group, as StartChild makes them: any
    // other process's group is not its own to end.
    if (getpgrp() == getpid() && sigaction(ParentGoneSignal(), &gone, nullptr) == 0)
        prctl(PR_SET_PDEATHSIG, ParentGoneSignal());
#endif
}

void DescribeKill(int code, char* text, size_t size)
{
    snprintf(text, size, "signal %d (%s)", code, strsignal(code));
}

namespace
{
// A file for one of the child's streams in the run's folder, already
// unlinked: it goes with its last descriptor, however the run ends.
FILE* StreamFile()
{
    const std::string path = NewRunFile("stream");
    if (path.empty())
        return nullptr;
    // Close-on-exec from the start: a child started from another thread
    // at this moment must not inherit it.
    FILE* file = fopen(path.c_str(), "w+be");
    unlink(path.c_str());
    return file;
}
}  // namespace

ChildEnd RunSelf(const std::vector<std::string>& arguments, double limit_seconds)
{
    const Clock::time_point start = Clock::now();
    FILE* out = StreamFile();
    FILE* err = StreamFile();
    if (!out || !err)
    {
        if (out)
            fclose(out);
        if (err)
            fclose(err);
        return ChildEnd::Unstarted("cannot create a temporary file");
    }
    ChildStreams streams;
    streams.out = fileno(out);
    streams.err = fileno(err);
    StartedChild child;
    std::string error;
    if (!StartChild(arguments, streams, &child, &error))
    {
        fclose(out);
        fclose(err);
        return ChildEnd::Unstarted(error);
    }
    const pid_t tracked = child.pid;
    TrackChild(tracked);
    ChildEnd end;
    if (!WaitChild(child, limit_seconds, &end))
    {
        // A polite signal first, so the child can say where it was.
        kill(child.pid, SIGTERM);
        if (!WaitChild(child, 1.0, &end))
        {
            KillChildTree(child);
            WaitChild(child, -1.0, &end);
        }
        end = ChildEnd::OverTime();
    }
    // Whatever the child started ends with it.
    ReleaseChild(&child);
    ForgetChild(tracked);
    end.err = ReadBounded(err);
    AddCrashSite(&end);
    fclose(out);
    fclose(err);
    end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return end;
}

std::string NewPrivateFile()
{
    return NewRunFile("result");
}
