// Session children on POSIX systems: fork and exec with two pipes on
// descriptors 3 and 4, in a process group of the child's own.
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
#include "session_child.h"

namespace
{
using Clock = std::chrono::steady_clock;

void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

SessionEnding FromStatus(int status)
{
    SessionEnding ending;
    if (WIFSIGNALED(status))
    {
        ending.kind = SessionEnding::Killed;
        ending.code = WTERMSIG(status);
    }
    else
    {
        ending.kind = SessionEnding::Exited;
        ending.code = WEXITSTATUS(status);
    }
    return ending;
}

// Every descriptor from `first` on, closed in the child before exec: the
// server's sockets must not live on in the module's process.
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
}  // namespace

bool SessionChild::Start(const std::vector<std::string>& arguments, std::string* error)
{
    End();
    // A write to a child that has just ended must fail, not end this
    // process.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0)
    {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    if (pipe(from_child) != 0)
    {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        close(to_child[0]);
        close(to_child[1]);
        return false;
    }
    const std::string self = SelfPath();
    std::vector<std::string> all(arguments);
    all.push_back("--channel");
    all.push_back("3,4");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& argument : all)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
    {
        *error = std::string("cannot fork: ") + strerror(errno);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
            close(fd);
        return false;
    }
    if (pid == 0)
    {
        // Only calls that are safe after fork in a threaded program.
        setpgid(0, 0);
#if defined(__linux__)
        // A server that is killed takes its session with it, even one
        // stuck where it would never read the channel's end.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        signal(SIGPIPE, SIG_DFL);
        const int nothing = open("/dev/null", O_RDONLY);
        // Out of the way of 3 and 4 first, then into place.
        const int in = fcntl(to_child[0], F_DUPFD, 10);
        const int out = fcntl(from_child[1], F_DUPFD, 10);
        if (nothing < 0 || in < 0 || out < 0 || dup2(nothing, 0) < 0 || dup2(2, 1) < 0 || dup2(in, 3) < 0 ||
            dup2(out, 4) < 0)
            _exit(127);
        CloseFrom(5);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    // Either side may run first: both place the child in its group.
    setpgid(pid, pid);
    std::lock_guard<std::mutex> lock(m_mutex);
    close(to_child[0]);
    close(from_child[1]);
    fcntl(to_child[1], F_SETFD, FD_CLOEXEC);
    fcntl(from_child[0], F_SETFD, FD_CLOEXEC);
    m_pid = pid;
    m_to_child = to_child[1];
    m_from_child = from_child[0];
    m_running = true;
    m_ending = SessionEnding();
    return true;
}

bool SessionChild::Send(const std::string& bytes)
{
    if (m_to_child < 0)
        return false;
    return WriteChannel(m_to_child, bytes);
}

long SessionChild::Receive(char* buffer, size_t size, double seconds)
{
    if (m_from_child < 0)
        return 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;)
    {
        const long left =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        struct pollfd wait = {m_from_child, POLLIN, 0};
        const int ready = poll(&wait, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return -1;
        const ssize_t got = read(m_from_child, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<long>(got) : 0;
    }
}

SessionEnding SessionChild::Reap(double seconds)
{
    if (!m_running)
        return m_ending;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    for (;;)
    {
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid)
        {
            // What it started goes with it.
            kill(-m_pid, SIGKILL);
            m_ending = FromStatus(status);
            break;
        }
        if (Clock::now() >= deadline)
            return End();
        struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_pid = -1;
    CloseFd(&m_to_child);
    CloseFd(&m_from_child);
    return m_ending;
}

void SessionChild::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || m_pid <= 0)
        return;
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
}

void SessionChild::CloseRequests()
{
    CloseFd(&m_to_child);
}

SessionEnding SessionChild::End()
{
    if (!m_running)
        return m_ending;
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = SessionEnding();
    m_ending.kind = SessionEnding::Ended;
    m_running = false;
    m_pid = -1;
    CloseFd(&m_to_child);
    CloseFd(&m_from_child);
    return m_ending;
}

long ReadChannel(intptr_t handle, char* buffer, size_t size)
{
    for (;;)
    {
        const ssize_t got = read(static_cast<int>(handle), buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<long>(got) : 0;
    }
}

bool WriteChannel(intptr_t handle, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = write(static_cast<int>(handle), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}
