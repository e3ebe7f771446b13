// Child processes on Windows: RunSelf, with the standard streams in
// temporary files of the run's folder, each child started and ended as
// child_start.h says; an unhandled-exception filter that ends a crashed
// child at once (PrepareChildForCrashes); SelfPath, DescribeKill and
// NewPrivateFile.
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "child_process.h"
#include "child_process_parts.h"
#include "child_start.h"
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
std::string ReadStream(HANDLE handle)
{
    HANDLE reading = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &reading, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return std::string();
    FILE* file = HandleToFile(reading, "rb");
    if (!file)
        return std::string();
    const std::string text = ReadBounded(file);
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

ChildEnd RunSelf(const std::vector<std::string>& arguments, double limit_seconds)
{
    const Clock::time_point start = Clock::now();
    HANDLE out = StreamFile();
    HANDLE err = StreamFile();
    auto close_all = [&] {
        for (HANDLE handle : {out, err})
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
    };
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    {
        close_all();
        return ChildEnd::Unstarted("cannot create a temporary file");
    }
    ChildStreams streams;
    streams.out = out;
    streams.err = err;
    StartedChild child;
    std::string error;
    if (!StartChild(arguments, streams, &child, &error))
    {
        close_all();
        return ChildEnd::Unstarted(error);
    }
    const long long tracked = reinterpret_cast<long long>(child.job ? child.job : child.process);
    TrackChild(tracked, child.process, out, err);
    // Where the list could not be made, at least no child started later
    // inherits them.
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, 0);
    ChildEnd end;
    if (!WaitChild(child, limit_seconds, &end))
    {
        KillChildTree(child);
        WaitChild(child, -1.0, &end);
        end = ChildEnd::OverTime();
    }
    StopIfInterrupted();
    // Whatever the child started ends with it.
    ForgetChild(tracked);
    ReleaseChild(&child);
    end.err = ReadStream(err);
    AddCrashSite(&end);
    close_all();
    end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return end;
}

std::string NewPrivateFile()
{
    return NewRunFile("result");
}
