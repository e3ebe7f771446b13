// Children on POSIX systems: fork and exec, each in a process group of its
// own that is killed as a whole.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "child_process.h"
#include "child_start.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The most descriptors a child is given beyond its standard streams.
const size_t kMostExtra = 8;

// Every descriptor from `first` on, closed in the child before exec: a
// server's sockets, or another child's files, must not live on in it.
void CloseFrom(int first)
{
#if defined(SYS_close_range)
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0)
        return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
        close(static_cast<int>(fd));
}

void Pause()
{
    struct timespec pause = {0, 2L * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

struct timespec Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    struct timespec time = {0, 0};
    if (left > 0)
    {
        time.tv_sec = static_cast<time_t>(left / 1000000000);
        time.tv_nsec = static_cast<long>(left % 1000000000);
    }
    return time;
}

// Blocks until the child has ended or the deadline has passed, without
// reaping it: 1 when it has ended, 0 at the deadline, -1 when the system
// cannot say so without being asked again and again (no process
// descriptors: Linux before 5.3, or another system).
int AwaitEnd(pid_t pid, Clock::time_point deadline)
{
#if defined(SYS_pidfd_open)
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return -1;
    int answer = 0;
    for (;;)
    {
        struct pollfd watched = {descriptor, POLLIN, 0};
        const struct timespec left = Remaining(deadline);
        const int ready = ppoll(&watched, 1, &left, nullptr);
        if (ready > 0)
        {
            answer = 1;
            break;
        }
        if (ready == 0 || (ready < 0 && errno != EINTR))
            break;
    }
    close(descriptor);
    return answer;
#else
    (void)pid;
    (void)deadline;
    return -1;
#endif
}
}  // namespace

bool StartedChild::started() const
{
    return pid > 0;
}

bool StartChild(const std::vector<std::string>& arguments, const ChildStreams& streams, StartedChild* child,
                std::string* error)
{
    *child = StartedChild();
    if (streams.extra.size() > kMostExtra)
    {
        *error = "too many descriptors for a child";
        return false;
    }
    const std::string self = SelfPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Where each descriptor goes: 0, 1, 2, then 3, 4, ...
    int sources[3 + kMostExtra];
    const int count = static_cast<int>(3 + streams.extra.size());
    sources[0] = streams.in;
    sources[1] = streams.out;
    sources[2] = streams.err;
    for (size_t i = 0; i < streams.extra.size(); ++i)
        sources[3 + i] = streams.extra[i];

    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
    {
        *error = std::string("cannot fork: ") + strerror(errno);
        return false;
    }
    if (pid == 0)
    {
        // Only calls that are safe after fork in a threaded program. A
        // group of its own, so that whatever the module starts ends with
        // it; and an end of its own when its parent is gone, even stuck
        // where it would never notice.
        setpgid(0, 0);
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent)
            _exit(127);
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(number, SIG_DFL);
        if (sources[0] < 0)
            sources[0] = open("/dev/null", O_RDONLY);
        // Out of the way of the targets first, then into place.
        int moved[3 + kMostExtra];
        for (int i = 0; i < count; ++i)
            if (sources[i] < 0 || (moved[i] = fcntl(sources[i], F_DUPFD, count)) < 0)
                _exit(127);
        for (int i = 0; i < count; ++i)
            if (dup2(moved[i], i) < 0)
                _exit(127);
        CloseFrom(count);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    // Either side may run first: both place the child in its group.
    setpgid(pid, pid);
    child->pid = pid;
    return true;
}

bool WaitChild(const StartedChild& child, double seconds, ChildEnd* end)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    // Asleep until the child ends: its process descriptor becomes readable.
    // Only a system without them is asked every few milliseconds.
    bool blocking = seconds < 0;
    if (!blocking)
    {
        const int ended = AwaitEnd(child.pid, deadline);
        if (ended == 0)
            return false;
        blocking = ended == 1;
    }
    for (;;)
    {
        const pid_t got = waitpid(child.pid, &status, blocking ? 0 : WNOHANG);
        if (got == child.pid)
            break;
        if (got < 0 && errno != EINTR)
            return false;
        if (!blocking && Clock::now() >= deadline)
            return false;
        if (!blocking)
            Pause();
    }
    *end =
        WIFSIGNALED(status) ? ChildEnd::Process(true, WTERMSIG(status)) : ChildEnd::Process(false, WEXITSTATUS(status));
    return true;
}

void KillChildTree(const StartedChild& child)
{
    if (child.pid <= 0)
        return;
    kill(-child.pid, SIGKILL);
    kill(child.pid, SIGKILL);
}

void ReleaseChild(StartedChild* child)
{
    // The group outlives its first process while anything is left in it.
    if (child->pid > 0)
        kill(-child->pid, SIGKILL);
    *child = StartedChild();
}
