// Children on Windows: CreateProcessW, suspended until the child is in a
// job object that kills every process in it when it is closed, with a
// handle list so that it inherits only what it is given.
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "child_process.h"
#include "child_start.h"
#include "file_system.h"
#include "text_quoting.h"

namespace
{
bool Usable(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE;
}

// A job that kills every process in it when its last handle closes.
HANDLE KillingJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// This process's own job, joined before its first child is made. A child
// is in its parent's job from its creation on, and joins a job of its own
// only once it is made (StartChild): a modhost ended between the two,
// killed or hung up on, would otherwise leave that child suspended for
// ever, outside any job, holding what it inherited. This job's one handle
// closes when this process ends, however it ends, and ends them all.
void JoinOwnJob()
{
    static const bool joined = [] {
        HANDLE job = KillingJob();
        if (job && !AssignProcessToJobObject(job, GetCurrentProcess()))
        {
            CloseHandle(job);
            return false;
        }
        return job != nullptr;
    }();
    (void)joined;
}
}  // namespace

bool StartedChild::started() const
{
    return process != nullptr;
}

bool StartChild(const std::vector<std::string>& arguments, const ChildStreams& streams, StartedChild* child,
                std::string* error)
{
    *child = StartedChild();
    const std::string self = SelfPath();
    std::string command = WindowsCommandLineWord(self);
    for (const std::string& argument : arguments)
        command += " " + WindowsCommandLineWord(argument);
    std::wstring line = PathToWide(command);
    line.push_back(L'\0');

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nothing = INVALID_HANDLE_VALUE;
    HANDLE in = static_cast<HANDLE>(streams.in);
    if (!Usable(in))
        in = nothing =
            CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    JoinOwnJob();
    HANDLE job = KillingJob();
    if (!Usable(in) || !job)
    {
        *error = "cannot prepare the child: " + LastSystemError();
        if (Usable(nothing))
            CloseHandle(nothing);
        if (job)
            CloseHandle(job);
        return false;
    }

    // The child inherits these and nothing else: never modhost's own
    // streams unless given, which a process it leaves behind could hold
    // open, nor a server's sockets.
    std::vector<HANDLE> inherited;
    for (void* handle : {static_cast<void*>(in), streams.out, streams.err})
        inherited.push_back(static_cast<HANDLE>(handle));
    for (void* handle : streams.extra)
        inherited.push_back(static_cast<HANDLE>(handle));
    std::vector<HANDLE> listed_handles;
    for (HANDLE handle : inherited)
        if (Usable(handle) && std::find(listed_handles.begin(), listed_handles.end(), handle) == listed_handles.end())
            listed_handles.push_back(handle);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> room(size);
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    const bool listed =
        InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, listed_handles.data(),
                                  listed_handles.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = static_cast<HANDLE>(streams.out);
    startup.StartupInfo.hStdError = static_cast<HANDLE>(streams.err);
    startup.lpAttributeList = listed ? attributes : nullptr;
    // A child without the console is detached, not given a hidden console
    // of its own: making that console is a process start of its own under
    // wine, and took about a third of the time of each check child.
    const DWORD flags = CREATE_SUSPENDED | (streams.shares_console ? CREATE_NEW_PROCESS_GROUP : DETACHED_PROCESS);
    PROCESS_INFORMATION process;
    const std::wstring program = PathToWide(self);
    BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                                  flags | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                                  &startup.StartupInfo, &process);
    // A handle that cannot be listed (a console's, on some systems): the
    // plain inheritance.
    if (!started && listed)
    {
        startup.lpAttributeList = nullptr;
        started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                 &startup.StartupInfo, &process);
    }
    const DWORD start_error = GetLastError();
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    if (Usable(nothing))
        CloseHandle(nothing);
    if (!started)
    {
        *error = "cannot start " + self + ": " + WindowsMessage(start_error);
        CloseHandle(job);
        return false;
    }
    // In the job before it runs a single instruction: what it starts is in
    // the job too.
    if (!AssignProcessToJobObject(job, process.hProcess))
    {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    child->process = process.hProcess;
    child->job = job;
    return true;
}

bool WaitChild(const StartedChild& child, double seconds, ChildEnd* end)
{
    const DWORD limit = seconds < 0 ? INFINITE : static_cast<DWORD>(seconds * 1000.0);
    if (WaitForSingleObject(static_cast<HANDLE>(child.process), limit) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(child.process), &code);
    // Exception codes have the top bits set; a plain exit status does not.
    *end = ChildEnd::Process((code & 0xC0000000u) == 0xC0000000u, static_cast<int>(code));
    return true;
}

void KillChildTree(const StartedChild& child)
{
    if (child.job)
        TerminateJobObject(static_cast<HANDLE>(child.job), 1);
    if (child.process)
        TerminateProcess(static_cast<HANDLE>(child.process), 1);
}

void ReleaseChild(StartedChild* child)
{
    if (child->job)
    {
        TerminateJobObject(static_cast<HANDLE>(child->job), 1);
        CloseHandle(static_cast<HANDLE>(child->job));
    }
    if (child->process)
        CloseHandle(static_cast<HANDLE>(child->process));
    *child = StartedChild();
}
