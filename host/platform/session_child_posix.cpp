// Session children on POSIX systems: two pipes on the child's descriptors
// 3 and 4, the child started and ended as child_start.h says.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "child_start.h"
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
// True while the load (runnable tasks, the last minute's mean) is below the
// processors this process may use: then most of them idle, and one more
// task held to one of them does not wait behind another.
bool ProcessorsToSpare()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    double load = 0.0;
    std::ifstream average("/proc/loadavg");
    if (!(average >> load))
        return false;
    return load + 1.0 < CPU_COUNT(&allowed);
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
    // This side's ends stay here, whichever child starts next.
    fcntl(to_child[1], F_SETFD, FD_CLOEXEC);
    fcntl(from_child[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> all(arguments);
    all.push_back("--channel");
    all.push_back("3,4");
    // Its output goes where this process's errors go.
    ChildStreams streams;
    streams.out = 2;
    streams.err = 2;
    streams.extra = {to_child[0], from_child[1]};
    StartedChild child;
    const bool started = StartChild(all, streams, &child, error);
    close(to_child[0]);
    close(from_child[1]);
    if (!started)
    {
        close(to_child[1]);
        close(from_child[0]);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_child = child;
    m_to_child = to_child[1];
    m_from_child = from_child[0];
    m_running = true;
    m_ending = ChildEnd();
    m_near = -1;
    m_load_read = -1;
    return true;
}

void SessionChild::KeepNear()
{
    // On a virtual machine an idle processor is halted, and waking it to
    // run the thread a line was handed to costs more than the module's
    // answer (tens of microseconds, twice a request): a child held to its
    // server thread's processor runs there as soon as that thread waits.
    // The load is read again once a second; the processor is asked for at
    // each request (a read of a register, no system call) and the child
    // moved only when the server's thread has moved.
    if (!m_running)
        return;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    if (now != m_load_read)
    {
        m_load_read = now;
        m_spare = ProcessorsToSpare();
    }
    const int cpu = m_spare ? sched_getcpu() : -1;
    if (cpu == m_near)
        return;
    cpu_set_t set;
    if (cpu >= 0)
    {
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
    }
    else if (sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    if (sched_setaffinity(m_child.pid, sizeof set, &set) == 0)
        m_near = cpu;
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

void SessionChild::CloseRequests()
{
    CloseFd(&m_to_child);
}

void SessionChild::CloseReplies()
{
    CloseFd(&m_from_child);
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
