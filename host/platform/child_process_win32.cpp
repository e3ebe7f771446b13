// Child processes on Windows: CreateProcessW with the standard streams in
// temporary files of the run's folder and only those inherited, each child
// in a job object that ends whatever it started, and an unhandled-exception
// filter that ends a crashed child at once.
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "child_process.h"
#include "file_system.h"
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
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), note, static_cast<DWORD>(strlen(note)), &written, nullptr);
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info)
{
    WriteCrashSite(info);
    WriteNote();
    // Ending here keeps wine from starting its debugger on the child.
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int)
{
    // The runtime's assertion report may still sit in its buffer.
    fflush(stderr);
    WriteNote();
    TerminateProcess(GetCurrentProcess(), 3);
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
        if (c == '"')
            quoted.append(slashes * 2 + 1, '\\');
        else
            quoted.append(slashes, '\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, '\\');
    return quoted + "\"";
}

// A file for one of the child's streams in the run's folder, deleted when
// its last handle closes, inheritable by the child alone (handle list).
HANDLE StreamFile()
{
    const std::string path = NewRunFile("stream");
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(PathToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// What the child wrote to a stream's file, bounded.
std::string ReadStream(HANDLE handle, uint64_t* cut)
{
    *cut = 0;
    HANDLE reading = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &reading, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return std::string();
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(reading), _O_RDONLY | _O_BINARY);
    FILE* file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!file)
    {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(reading);
        return std::string();
    }
    const std::string text = ReadBounded(file, cut);
    fclose(file);
    return text;
}
}  // namespace

std::string SelfPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size() - 1 || path.size() > 32768)
            return WideToPath(path.data());
        path.resize(path.size() * 2);
    }
}

void PrepareChildForCrashes(const char* (*note)())
{
    g_child_note = note;
    // A report written just before the process ends must not stay buffered.
    setvbuf(stderr, nullptr, _IONBF, 0);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandled);
    signal(SIGABRT, OnAbort);
}

void DescribeKill(int code, char* text, size_t size)
{
    snprintf(text, size, "exception 0x%08x", static_cast<unsigned>(code));
}

ChildOutcome RunSelf(const std::vector<std::string>& arguments, double limit_seconds)
{
    ChildOutcome outcome;
    const std::string self = SelfPath();
    const Clock::time_point start = Clock::now();
    HANDLE out = StreamFile();
    HANDLE err = StreamFile();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // Every process the child starts is in its job, and ends when the job
    // is closed.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    auto close_all = [&] {
        for (HANDLE handle : {out, err, in})
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        if (job)
            CloseHandle(job);
    };
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE || !job)
    {
        outcome.error = out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ? "cannot create a temporary file"
                                                                                    : "cannot prepare the child: " +
                                                                                          LastSystemError();
        close_all();
        return outcome;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::string command = Quote(self);
    for (const std::string& argument : arguments)
        command += " " + Quote(argument);
    // The child inherits its three streams and nothing else: never
    // modhost's own, which a process it leaves behind could hold open.
    HANDLE inherited[3] = {in, out, err};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> room(size);
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process;
    std::wstring line = PathToWide(command);
    line.push_back(L'\0');
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(PathToWide(self).c_str(), &line[0], nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &startup.StartupInfo, &process);
    const DWORD start_error = GetLastError();
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    if (!started)
    {
        outcome.error = "cannot start " + self + ": " + WindowsMessage(start_error);
        close_all();
        return outcome;
    }
    AssignProcessToJobObject(job, process.hProcess);
    TrackChild(reinterpret_cast<long long>(job), process.hProcess, out, err);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    // Where the list could not be made, at least no child started later
    // inherits them.
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, 0);
    const DWORD limit = static_cast<DWORD>(limit_seconds * 1000.0);
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT)
    {
        TerminateProcess(process.hProcess, 259);
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome.ending = ChildOutcome::TimedOut;
    }
    else
    {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome.code = static_cast<int>(code);
        // Exception codes have the top bit set; a plain exit status does not.
        outcome.ending = (code & 0xC0000000u) == 0xC0000000u ? ChildOutcome::Killed : ChildOutcome::Exited;
    }
    StopIfInterrupted();
    // Whatever the child started ends with it.
    ForgetChild(reinterpret_cast<long long>(job));
    TerminateJobObject(job, 1);
    CloseHandle(process.hProcess);
    outcome.out = ReadStream(out, &outcome.out_cut);
    outcome.err = ReadStream(err, &outcome.err_cut);
    close_all();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}


std::string NewPrivateFile()
{
    return NewRunFile("result");
}
