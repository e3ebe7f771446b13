// Session children on Windows: two inherited pipe ends named on the command
// line, the child started and ended as child_start.h says.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <chrono>

#include "child_process.h"
#include "child_start.h"
#include "file_system.h"
#include "session_child.h"

namespace
{
using Clock = std::chrono::steady_clock;

void CloseHandleOf(void** handle)
{
    if (*handle)
        CloseHandle(static_cast<HANDLE>(*handle));
    *handle = nullptr;
}

}  // namespace

bool SessionChild::Start(const std::vector<std::string>& arguments, std::string* error)
{
    End();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) || !CreatePipe(&from_child, &child_out, &inherit, 0))
    {
        *error = "cannot make a pipe: " + WindowsMessage(GetLastError());
        for (HANDLE handle : {child_in, to_child, from_child, child_out})
            if (handle)
                CloseHandle(handle);
        return false;
    }
    // This side's ends stay here.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    std::vector<std::string> all(arguments);
    all.push_back("--channel");
    all.push_back(std::to_string(reinterpret_cast<uintptr_t>(child_in)) + "," +
                  std::to_string(reinterpret_cast<uintptr_t>(child_out)));
    // Its output goes where this process's errors go, on the console it
    // shares.
    ChildStreams streams;
    streams.out = GetStdHandle(STD_ERROR_HANDLE);
    streams.err = streams.out;
    streams.extra = {child_in, child_out};
    streams.shares_console = true;
    StartedChild child;
    const bool started = StartChild(all, streams, &child, error);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started)
    {
        CloseHandle(to_child);
        CloseHandle(from_child);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_child = child;
    m_to_child = to_child;
    m_from_child = from_child;
    m_running = true;
    m_ending = SessionEnding();
    return true;
}

bool SessionChild::Send(const std::string& bytes)
{
    if (!m_to_child)
        return false;
    return WriteChannel(reinterpret_cast<intptr_t>(m_to_child), bytes);
}

long SessionChild::Receive(char* buffer, size_t size, double seconds)
{
    if (!m_from_child)
        return 0;
    // Anonymous pipes have no waiting with a limit: look, then sleep a
    // little.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;)
    {
        DWORD available = 0;
        if (!PeekNamedPipe(static_cast<HANDLE>(m_from_child), nullptr, 0, nullptr, &available, nullptr))
            return 0;
        if (available > 0)
        {
            DWORD got = 0;
            const DWORD wanted = available < size ? available : static_cast<DWORD>(size);
            if (!ReadFile(static_cast<HANDLE>(m_from_child), buffer, wanted, &got, nullptr) || got == 0)
                return 0;
            return static_cast<long>(got);
        }
        if (Clock::now() >= deadline)
            return -1;
        Sleep(1);
    }
}

void SessionChild::CloseRequests()
{
    CloseHandleOf(&m_to_child);
}

void SessionChild::CloseReplies()
{
    CloseHandleOf(&m_from_child);
}

long ReadChannel(intptr_t handle, char* buffer, size_t size)
{
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), buffer, static_cast<DWORD>(size), &got, nullptr))
        return 0;
    return static_cast<long>(got);
}

bool WriteChannel(intptr_t handle, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        DWORD wrote = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &wrote, nullptr) ||
            wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}
