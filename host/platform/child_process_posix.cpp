// Child processes on POSIX systems: fork and exec with the standard streams
// in unlinked files of the run's folder, each child in a process group of
// its own that is ended with it, and fatal signals that note the step
// before the child ends.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "child_process.h"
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

void Pause()
{
    struct timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}
}  // namespace

ChildOutcome RunSelf(const std::vector<std::string>& arguments, double limit_seconds)
{
    ChildOutcome outcome;
    const std::string self = SelfPath();
    const Clock::time_point start = Clock::now();
    FILE* out = StreamFile();
    FILE* err = StreamFile();
    if (!out || !err)
    {
        outcome.error = "cannot create a temporary file";
        if (out)
            fclose(out);
        if (err)
            fclose(err);
        return outcome;
    }
    // Children may be started from several threads at once: each inherits
    // its own streams (as 1 and 2), no other child's.
    fcntl(fileno(out), F_SETFD, FD_CLOEXEC);
    fcntl(fileno(err), F_SETFD, FD_CLOEXEC);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
    {
        outcome.error = std::string("cannot fork: ") + strerror(errno);
        fclose(out);
        fclose(err);
        return outcome;
    }
    if (child == 0)
    {
        // A group of its own, so that whatever the module starts ends with
        // it; and an end of its own when modhost is gone.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(number, SIG_DFL);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, 0);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    setpgid(child, child);
    TrackChild(child);
    int status = 0;
    bool ended = false;
    while (!ended)
    {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child)
        {
            ended = true;
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > limit_seconds)
        {
            // A polite signal first, so the child can say where it was.
            kill(child, SIGTERM);
            bool reaped = false;
            for (int wait = 0; wait < 500 && !reaped; ++wait)
            {
                reaped = waitpid(child, &status, WNOHANG) == child;
                if (!reaped)
                    Pause();
            }
            if (!reaped)
            {
                kill(-child, SIGKILL);
                waitpid(child, &status, 0);
            }
            outcome.ending = ChildOutcome::TimedOut;
            break;
        }
        Pause();
    }
    // Whatever the child started ends with it.
    kill(-child, SIGKILL);
    ForgetChild(child);
    if (ended)
    {
        if (WIFSIGNALED(status))
        {
            outcome.ending = ChildOutcome::Killed;
            outcome.code = WTERMSIG(status);
        }
        else
        {
            outcome.ending = ChildOutcome::Exited;
            outcome.code = WEXITSTATUS(status);
        }
    }
    outcome.out = ReadBounded(out, &outcome.out_cut);
    outcome.err = ReadBounded(err, &outcome.err_cut);
    fclose(out);
    fclose(err);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}


std::string NewPrivateFile()
{
    return NewRunFile("result");
}
