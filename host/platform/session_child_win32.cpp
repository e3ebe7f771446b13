// Session children on Windows: CreateProcess with two inherited pipe ends
// named on the command line, in a job object that ends everything in it
// when its last handle closes.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <chrono>

#include "child_process.h"
#include "session_child.h"

namespace
{
using Clock = std::chrono::steady_clock;

std::string SystemText(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        --length;
    return length ? std::string(text, length) : "error " + std::to_string(code);
}

std::string Quote(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t slashes = 0;
    for (char c : argument)
    {
        if (c == '\\')
        {
            ++slashes;
            continue;
        }
        quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, '\\');
    return quoted + "\"";
}

void CloseHandleOf(void** handle)
{
    if (*handle)
        CloseHandle(static_cast<HANDLE>(*handle));
    *handle = nullptr;
}

SessionEnding FromCode(DWORD code)
{
    SessionEnding ending;
    ending.code = static_cast<int>(code);
    // Exception codes have the top bits set; a plain exit status does not.
    ending.kind = (code & 0xC0000000u) == 0xC0000000u ? SessionEnding::Killed : SessionEnding::Exited;
    return ending;
}
}  // namespace

bool SessionChild::Start(const std::vector<std::string>& arguments, std::string* error)
{
    End();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) || !CreatePipe(&from_child, &child_out, &inherit, 0))
    {
        *error = "cannot make a pipe: " + SystemText(GetLastError());
        for (HANDLE handle : {child_in, to_child, from_child, child_out})
            if (handle)
                CloseHandle(handle);
        return false;
    }
    // This side's ends stay here.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    const std::string self = SelfPath();
    std::string command = Quote(self);
    for (const std::string& argument : arguments)
        command += " " + Quote(argument);
    command += " --channel " + std::to_string(reinterpret_cast<uintptr_t>(child_in)) + "," +
               std::to_string(reinterpret_cast<uintptr_t>(child_out));
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');

    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    STARTUPINFOEXA startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = INVALID_HANDLE_VALUE;
    startup.StartupInfo.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The child inherits its ends of the channel and the server's stderr,
    // nothing else, as every child of modhost does (child_process_win32).
    HANDLE err = startup.StartupInfo.hStdError;
    HANDLE inherited[3] = {child_in, child_out, err};
    const DWORD count = err && err != INVALID_HANDLE_VALUE ? 3 : 2;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    const bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) &&
                        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, count * sizeof(HANDLE), nullptr, nullptr);
    PROCESS_INFORMATION process;
    // A group of its own: the console's Ctrl-C is the server's to handle.
    const DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
    BOOL started = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  flags | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                                  &startup.StartupInfo, &process);
    // A stderr that cannot be listed (a console's, on some systems): the
    // plain inheritance, the server's sockets being kept from it anyway.
    if (!started && listed)
        started = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                 &startup.StartupInfo, &process);
    if (listed)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    const DWORD code = GetLastError();
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started)
    {
        *error = "cannot start " + self + ": " + SystemText(code);
        CloseHandle(to_child);
        CloseHandle(from_child);
        if (job)
            CloseHandle(job);
        return false;
    }
    // In the job before it runs a single instruction: what it starts is in
    // the job too.
    if (job && !AssignProcessToJobObject(job, process.hProcess))
    {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_process = process.hProcess;
    m_job = job;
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

SessionEnding SessionChild::Reap(double seconds)
{
    if (!m_running)
        return m_ending;
    if (WaitForSingleObject(static_cast<HANDLE>(m_process), static_cast<DWORD>(seconds * 1000.0)) == WAIT_TIMEOUT)
        return End();
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(m_process), &code);
    m_ending = FromCode(code);
    // What it started goes with it.
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    CloseHandleOf(&m_process);
    CloseHandleOf(&m_job);
    CloseHandleOf(&m_to_child);
    CloseHandleOf(&m_from_child);
    return m_ending;
}

void SessionChild::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running)
        return;
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
    TerminateProcess(static_cast<HANDLE>(m_process), 1);
}

void SessionChild::CloseRequests()
{
    CloseHandleOf(&m_to_child);
}

SessionEnding SessionChild::End()
{
    if (!m_running)
        return m_ending;
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
    TerminateProcess(static_cast<HANDLE>(m_process), 1);
    WaitForSingleObject(static_cast<HANDLE>(m_process), INFINITE);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = SessionEnding();
    m_ending.kind = SessionEnding::Ended;
    m_running = false;
    CloseHandleOf(&m_process);
    CloseHandleOf(&m_job);
    CloseHandleOf(&m_to_child);
    CloseHandleOf(&m_from_child);
    return m_ending;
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
