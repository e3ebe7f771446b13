// Session children on Windows: two inherited pipe ends named on the command
// line, the child started and ended as child_start.h says.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// Anonymous pipes can neither be waited on with a limit nor read
// overlapped: a thread of its own reads the replies as they come, blocked
// in ReadFile, and Receive waits on what it has read, never asking again
// and again.
struct ReplyReader
{
    HANDLE pipe = nullptr;
    HANDLE thread = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;
    bool closed = false;
    char buffer[64 * 1024];

    static DWORD WINAPI Run(void* self)
    {
        ReplyReader* reader = static_cast<ReplyReader*>(self);
        for (;;)
        {
            DWORD got = 0;
            const BOOL read = ReadFile(reader->pipe, reader->buffer, sizeof reader->buffer, &got, nullptr);
            std::lock_guard<std::mutex> lock(reader->mutex);
            if (!read || got == 0)
            {
                reader->closed = true;
                reader->changed.notify_all();
                return 0;
            }
            reader->bytes.append(reader->buffer, got);
            reader->changed.notify_all();
        }
    }
};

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
    ReplyReader* reader = new ReplyReader;
    reader->pipe = from_child;
    reader->thread = CreateThread(nullptr, 0, &ReplyReader::Run, reader, 0, nullptr);
    if (!reader->thread)
    {
        *error = "cannot start the thread that reads the child's replies: " + WindowsMessage(GetLastError());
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
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock<std::mutex> lock(m_reader->mutex);
    m_reader->changed.wait_until(lock, deadline, [this] { return !m_reader->bytes.empty() || m_reader->closed; });
    if (!m_reader->bytes.empty())
    {
        const size_t got = std::min(size, m_reader->bytes.size());
        memcpy(buffer, m_reader->bytes.data(), got);
        m_reader->bytes.erase(0, got);
        return static_cast<long>(got);
    }
    return m_reader->closed ? 0 : -1;
}

void SessionChild::CloseRequests()
{
    CloseHandleOf(&m_to_child);
}

void SessionChild::CloseReplies()
{
    if (m_reader)
    {
        // The child has ended, so its end of the pipe is closed and the
        // reader has seen the end or is about to; a read still blocked is
        // cancelled. A reader that does not finish keeps the pipe: closing
        // a handle under a read in progress is not safe.
        if (WaitForSingleObject(m_reader->thread, 0) != WAIT_OBJECT_0)
            CancelSynchronousIo(m_reader->thread);
        if (WaitForSingleObject(m_reader->thread, 5000) != WAIT_OBJECT_0)
        {
            m_reader = nullptr;
            m_from_child = nullptr;
            return;
        }
        CloseHandle(m_reader->thread);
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
