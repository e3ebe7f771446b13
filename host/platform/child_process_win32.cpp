// Child processes on Windows: CreateProcess with the standard streams in
// temporary files, and an unhandled-exception filter that ends a crashed
// child at once.
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <chrono>

#include "child_process.h"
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

HANDLE TempFile(std::string* path)
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "mhv", 0, name))
        return INVALID_HANDLE_VALUE;
    *path = name;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string ReadPath(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    DeleteFileA(path.c_str());
    return text;
}
}  // namespace

std::string SelfPath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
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
    std::string out_path, err_path;
    HANDLE out = TempFile(&out_path);
    HANDLE err = TempFile(&err_path);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    {
        outcome.error = "cannot create a temporary file";
        return outcome;
    }
    std::string command = Quote(self);
    for (const std::string& argument : arguments)
        command += " " + Quote(argument);
    STARTUPINFOEXA startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = INVALID_HANDLE_VALUE;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    // The child inherits its own two streams and nothing else: children
    // started from other threads at the same moment hold streams of their
    // own, inheritable too.
    HANDLE inherited[2] = {out, err};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    const bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) &&
                        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    PROCESS_INFORMATION process;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    if (listed)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!started)
    {
        outcome.error = "cannot start " + self + " (error " + std::to_string(GetLastError()) + ")";
        CloseHandle(out);
        CloseHandle(err);
        return outcome;
    }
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
    CloseHandle(process.hProcess);
    CloseHandle(out);
    CloseHandle(err);
    outcome.out = ReadPath(out_path);
    outcome.err = ReadPath(err_path);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}


std::string NewPrivateFile()
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "mhr", 0, name))
        return std::string();
    return name;
}
