#include "child_process.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

std::string ReadWhole(FILE* file)
{
    std::string text;
    if (!file)
        return text;
    fseek(file, 0, SEEK_SET);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    return text;
}

const char* (*g_note)() = nullptr;

void WriteNote()
{
    if (!g_note)
        return;
    const char* note = g_note();
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), note, static_cast<DWORD>(strlen(note)), &written, nullptr);
#else
    ssize_t ignored = write(2, note, strlen(note));
    (void)ignored;
#endif
}

#if defined(_WIN32)
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info)
{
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
#else
void OnFatalSignal(int number)
{
    WriteNote();
    signal(number, SIG_DFL);
    raise(number);
}
#endif
}  // namespace

std::string SelfPath()
{
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
#else
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
#endif
}

void PrepareChildForCrashes(const char* (*note)())
{
    g_note = note;
    // A report written just before the process ends must not stay buffered.
    setvbuf(stderr, nullptr, _IONBF, 0);
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandled);
    signal(SIGABRT, OnAbort);
#else
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM})
        signal(number, OnFatalSignal);
#endif
}

ChildOutcome RunSelf(const std::vector<std::string>& arguments, double limit_seconds)
{
    ChildOutcome outcome;
    const std::string self = SelfPath();
    const Clock::time_point start = Clock::now();
#if defined(_WIN32)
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
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    {
        outcome.error = "cannot start " + self + " (error " + std::to_string(GetLastError()) + ")";
        CloseHandle(out);
        CloseHandle(err);
        return outcome;
    }
    CloseHandle(process.hThread);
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
#else
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (!out || !err)
    {
        outcome.error = "cannot create a temporary file";
        return outcome;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
    {
        outcome.error = std::string("cannot fork: ") + strerror(errno);
        return outcome;
    }
    if (child == 0)
    {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, 0);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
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
                struct timespec pause = {0, 2 * 1000 * 1000};
                if (!reaped)
                    nanosleep(&pause, nullptr);
            }
            if (!reaped)
            {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
            outcome.ending = ChildOutcome::TimedOut;
            break;
        }
        struct timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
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
    outcome.out = ReadWhole(out);
    outcome.err = ReadWhole(err);
    fclose(out);
    fclose(err);
#endif
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

std::string DescribeEnding(const ChildOutcome& outcome)
{
    char text[64];
    switch (outcome.ending)
    {
    case ChildOutcome::Exited: snprintf(text, sizeof text, "exit status %d", outcome.code); break;
    case ChildOutcome::Killed:
#if defined(_WIN32)
        snprintf(text, sizeof text, "exception 0x%08x", static_cast<unsigned>(outcome.code));
#else
        snprintf(text, sizeof text, "signal %d (%s)", outcome.code, strsignal(outcome.code));
#endif
        break;
    case ChildOutcome::TimedOut: snprintf(text, sizeof text, "over the time limit"); break;
    case ChildOutcome::NotStarted: return outcome.error;
    }
    return text;
}
