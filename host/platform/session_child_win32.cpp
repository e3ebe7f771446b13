// Session children on Windows: two inherited pipe ends named on the command
// line, the child started and ended as child_start.h says; the replies
// come on a named pipe, read overlapped on this side.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "child_start.h"
#include "file_system.h"
#include "session_child.h"

// The replies come on a named pipe whose end here is read overlapped: the
// thread that asked waits on the read itself, with the time limit, and is
// woken by the reply, with no other thread to hand it on. (An anonymous
// pipe can neither be waited on with a limit nor read overlapped.) A read
// that the limit cut short stays pending, into this buffer, until the
// child is ended and the read cancelled.
struct ReplyReader
{
    OVERLAPPED overlapped = {};
    bool pending = false;
    bool closed = false;
    std::string bytes;  // read, and not yet taken by Receive
    char buffer[64 * 1024];
};

namespace
{
void CloseHandleOf(void** handle)
{
    if (*handle)
        CloseHandle(static_cast<HANDLE>(*handle));
    *handle = nullptr;
}

// A pipe of a name no other can hold, its reading end here (overlapped,
// not inherited) and its writing end for the child (inheritable).
bool MakeReplyPipe(HANDLE* here, HANDLE* child, std::string* error)
{
    static LONG counter = 0;
    const std::wstring name = L"\\\\.\\pipe\\kx_Tolvar-session-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&counter)) + L"-" +
                              std::to_wstring(GetTickCount64());
    *here = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024,
                             64 * 1024, 0, nullptr);
    if (*here == INVALID_HANDLE_VALUE)
    {
        *here = nullptr;
        *error = "cannot make a pipe: " + WindowsMessage(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    *child = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (*child == INVALID_HANDLE_VALUE)
    {
        *child = nullptr;
        *error = "cannot make a pipe: " + WindowsMessage(GetLastError());
        CloseHandle(*here);
        *here = nullptr;
        return false;
    }
    return true;
}
}  // namespace

bool SessionChild::Start(const std::vector<std::string>& arguments, std::string* error)
{
    End();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0))
    {
        *error = "cannot make a pipe: " + WindowsMessage(GetLastError());
        return false;
    }
    if (!MakeReplyPipe(&from_child, &child_out, error))
    {
        CloseHandle(child_in);
        CloseHandle(to_child);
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
    ReplyReader* reader = new ReplyReader;
    reader->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!reader->overlapped.hEvent)
    {
        *error = "cannot make the event that the child's replies are awaited on: " + WindowsMessage(GetLastError());
        delete reader;
        KillChildTree(child);
        ChildEnd killed;
        WaitChild(child, -1.0, &killed);
        ReleaseChild(&child);
        CloseHandle(to_child);
        CloseHandle(from_child);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_child = child;
    m_to_child = to_child;
    m_from_child = from_child;
    m_reader = reader;
    m_running = true;
    m_ending = ChildEnd();
    return true;
}

void SessionChild::KeepNear()
{
    // Left to the system: under wine every line passes through wineserver,
    // which runs where it will, and a child held to the server thread's
    // processor measured slower, not faster.
}

bool SessionChild::Send(const std::string& bytes)
{
    if (!m_to_child)
        return false;
    return WriteChannel(reinterpret_cast<intptr_t>(m_to_child), bytes);
}

long SessionChild::Receive(char* buffer, size_t size, double seconds)
{
    if (!m_reader)
        return 0;
    HANDLE pipe = static_cast<HANDLE>(m_from_child);
    while (m_reader->bytes.empty())
    {
        if (m_reader->closed)
            return 0;
        // ReadFile resets the event itself; a read that finds bytes waiting
        // is done at once, without a wait.
        if (!m_reader->pending &&
            !ReadFile(pipe, m_reader->buffer, sizeof m_reader->buffer, nullptr, &m_reader->overlapped))
        {
            if (GetLastError() != ERROR_IO_PENDING)
            {
                m_reader->closed = true;
                return 0;
            }
            m_reader->pending = true;
        }
        if (m_reader->pending)
        {
            const double milliseconds = std::ceil(std::max(seconds, 0.0) * 1000.0);
            const DWORD wait = milliseconds < 3.6e9 ? static_cast<DWORD>(milliseconds) : DWORD{3600000000u};
            if (WaitForSingleObject(m_reader->overlapped.hEvent, wait) != WAIT_OBJECT_0)
                return -1;
            m_reader->pending = false;
        }
        DWORD got = 0;
        // The end of the child's writing end is a broken pipe; a read of
        // nothing is read again.
        if (!GetOverlappedResult(pipe, &m_reader->overlapped, &got, FALSE))
            m_reader->closed = true;
        else
            m_reader->bytes.append(m_reader->buffer, got);
    }
    const size_t taken = std::min(size, m_reader->bytes.size());
    memcpy(buffer, m_reader->bytes.data(), taken);
    m_reader->bytes.erase(0, taken);
    return static_cast<long>(taken);
}

void SessionChild::CloseRequests()
{
    CloseHandleOf(&m_to_child);
}

void SessionChild::CloseReplies()
{
    if (m_reader)
    {
        // The child has ended; a read still pending into the buffer is
        // cancelled, and its end awaited, before the buffer goes.
        if (m_reader->pending)
        {
            DWORD ignored = 0;
            CancelIoEx(static_cast<HANDLE>(m_from_child), &m_reader->overlapped);
            GetOverlappedResult(static_cast<HANDLE>(m_from_child), &m_reader->overlapped, &ignored, TRUE);
        }
        CloseHandle(m_reader->overlapped.hEvent);
        delete m_reader;
        m_reader = nullptr;
    }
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
