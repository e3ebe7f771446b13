// The run's private temporary folder, its files and the children it
// tracks, and the ending of an interrupted run (run_folder.h), for both
// platforms.
#include "run_folder.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "file_system.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace
{
const char kInterrupted[] = "modhost: interrupted\n";
#if defined(_WIN32)
const char kVariable[] = "TMP";
#else
const char kVariable[] = "TMPDIR";
#endif
std::string g_folder;
// The system's temporary folder the run's folder was made in, as named
// before the children were handed the run's own.
std::string g_system;

// What an interruption removes, kept where a signal handler can read it
// without taking a lock or allocating.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
const size_t kPathRoom = 4096;
struct Slot
{
    volatile sig_atomic_t used;
    PathChar path[kPathRoom];
};
Slot g_paths[8];
PathChar g_folder_path[kPathRoom];
#if defined(_WIN32)
// Set by the console handler before it ends the children (StopIfInterrupted).
volatile sig_atomic_t g_interrupted = 0;
#endif
// One slot for each running child: claimed, filled, then published by its
// id, which is what an interruption reads.
struct ChildSlot
{
    std::atomic<int> claimed{0};
    std::atomic<long long> id{0};
    void* files[3] = {nullptr, nullptr, nullptr};  // its process, its stdout and stderr files (Windows)
};
ChildSlot g_children[64];
// Set by an interruption as it begins: from then on the run makes no new
// file in its folder, so that removing the folder comes to an end.
std::atomic<int> g_ending{0};

void Store(PathChar* room, const std::string& path)
{
#if defined(_WIN32)
    const std::wstring wide = PathToWide(path);
    wcsncpy(room, wide.c_str(), kPathRoom - 1);
#else
    strncpy(room, path.c_str(), kPathRoom - 1);
#endif
    room[kPathRoom - 1] = 0;
}

std::string SystemFolder()
{
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    std::string text = length ? WideToPath(folder) : std::string("C:\\");
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
#else
    const char* given = getenv("TMPDIR");
    return given && *given ? given : "/tmp";
#endif
}

#if defined(_WIN32)
void RemoveTree(const wchar_t* path, int depth)
{
    if (DeleteFileW(path) || depth > 8)
        return;
    std::wstring pattern = std::wstring(path) + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                RemoveTree((std::wstring(path) + L"\\" + found.cFileName).c_str(), depth + 1);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path);
}

void EndEverything()
{
    g_ending.store(1);
    for (ChildSlot& child : g_children)
        if (const long long job = child.id.load())
            TerminateJobObject(reinterpret_cast<HANDLE>(job), 1);
    // A child's files go once it has ended and their last handle is
    // closed; the thread that waits for it stops (StopIfInterrupted).
    for (ChildSlot& child : g_children)
        if (child.id.load() && child.files[0])
        {
            WaitForSingleObject(child.files[0], 5000);
            CloseHandle(child.files[1]);
            CloseHandle(child.files[2]);
        }
    for (Slot& slot : g_paths)
        if (slot.used)
            DeleteFileW(slot.path);
    // Read again until it is gone, as under POSIX (RemoveRunFolder).
    for (int round = 0; g_folder_path[0] && round < 400; ++round)
    {
        RemoveTree(g_folder_path, 0);
        if (GetFileAttributesW(g_folder_path) == INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(5);
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // Ending the child wakes the thread that waits for it: it stops there
    // (AwaitEnd) rather than report the child's end.
    g_interrupted = 1;
    EndEverything();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kInterrupted, sizeof kInterrupted - 1, &written, nullptr);
    // As a POSIX shell reports SIGINT and SIGHUP.
    ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129);
    return TRUE;
}
#else
// A folder and what it holds, by system calls alone: this runs in a
// signal handler too.
struct Entry
{
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void RemoveTree(int parent, const char* name, int depth)
{
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT || depth > 8)
        return;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    // Entries removed while the folder is read may hide others: read again
    // until a pass finds nothing to remove.
    for (int pass = 0; pass < 16; ++pass)
    {
        bool removed = false;
        lseek(folder, 0, SEEK_SET);
        alignas(8) char buffer[4096];
        long got;
        while ((got = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0)
            for (long at = 0; at < got;)
            {
                const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
                at += entry->length;
                if (strcmp(entry->name, ".") != 0 && strcmp(entry->name, "..") != 0)
                {
                    RemoveTree(folder, entry->name, depth + 1);
                    removed = true;
                }
            }
        if (!removed)
            break;
    }
    close(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes the run's folder. Another of the run's threads, or a child just
// killed, may still finish a call it was in and make a file after the
// folder was read: it is read again until it is gone, for at most two
// seconds. Once it is gone nothing can make a file in it.
void RemoveRunFolder()
{
    for (int round = 0; round < 400; ++round)
    {
        RemoveTree(AT_FDCWD, g_folder_path, 0);
        if (access(g_folder_path, F_OK) != 0 && errno == ENOENT)
            return;
        struct timespec pause = {0, 5L * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void EndEverything()
{
    g_ending.store(1);
    for (ChildSlot& child : g_children)
        if (const long long group = child.id.load(); group > 0)
            kill(static_cast<pid_t>(-group), SIGKILL);
    for (Slot& slot : g_paths)
        if (slot.used)
            unlink(slot.path);
    if (g_folder_path[0])
        RemoveRunFolder();
}

void OnSignal(int number)
{
    EndEverything();
    // A reader that went away (SIGPIPE) is not an interruption to report.
    if (number != SIGPIPE)
    {
        ssize_t ignored = write(2, kInterrupted, sizeof kInterrupted - 1);
        (void)ignored;
    }
    _exit(128 + number);
}
#endif

void RemoveAtExit()
{
#if defined(_WIN32)
    if (g_folder_path[0])
        RemoveTree(g_folder_path, 0);
#else
    if (g_folder_path[0])
        RemoveTree(AT_FDCWD, g_folder_path, 0);
#endif
}
}  // namespace

const std::string& RunFolder()
{
    return g_folder;
}

bool PrepareRunFolder(std::string* error)
{
    const std::string system = SystemFolder();
    const PathInfo info = LookAtPath(system);
    if (info.kind != PathInfo::Folder)
    {
        *error = "cannot use the temporary folder " + DisplayText(system) + " (" + kVariable +
                 "): " + (info.kind == PathInfo::Missing ? info.error : std::string("not a folder"));
        return false;
    }
#if defined(_WIN32)
    static unsigned counter = 0;
    std::string folder;
    for (;;)
    {
        folder = system + "\\modhost-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        if (CreateDirectoryW(PathToWide(folder).c_str(), nullptr))
            break;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS || counter > 1000)
        {
            *error = "cannot use the temporary folder " + DisplayText(system) + " (" + kVariable +
                     "): " + WindowsFileError(code);
            return false;
        }
    }
    Store(g_folder_path, folder);
    SetEnvironmentVariableW(L"TMP", PathToWide(folder).c_str());
    SetEnvironmentVariableW(L"TEMP", PathToWide(folder).c_str());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    std::string pattern = system + "/modhost-XXXXXX";
    if (!mkdtemp(&pattern[0]))
    {
        *error = "cannot use the temporary folder " + DisplayText(system) + " (" + kVariable + "): " + strerror(errno);
        return false;
    }
    const std::string folder = pattern;
    Store(g_folder_path, folder);
    setenv("TMPDIR", folder.c_str(), 1);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(number, &action, nullptr);
#endif
    g_folder = folder;
    g_system = system;
    atexit(RemoveAtExit);
    return true;
}

std::string RunFolderProblem()
{
    const std::string folder = g_folder.empty() ? SystemFolder() : g_folder;
    const std::string start = "cannot use the temporary folder " +
                              DisplayText(g_system.empty() ? SystemFolder() : g_system) + " (" + kVariable + "): ";
    // The run's folder is this process's own: a counter names the probe.
    static std::atomic<unsigned> probes{0};
#if defined(_WIN32)
    const std::string path = folder + "\\probe-" + std::to_string(probes++);
#else
    const std::string path = folder + "/probe-" + std::to_string(probes++);
#endif
    errno = 0;
    FILE* file = OpenFile(path, "wb");
    if (!file)
    {
        const int error = errno;
        RemoveFile(path);
        return start + strerror(error ? error : ENOSPC);
    }
    // As much as a child's step record, result and first lines take, and
    // more: a folder that cannot take this could not take theirs.
    static const char chunk[16384] = {};
    errno = 0;
    bool written = true;
    for (size_t total = 0; written && total < kProbeBytes; total += sizeof chunk)
        written = fwrite(chunk, 1, sizeof chunk, file) == sizeof chunk;
    written = written && fflush(file) == 0;
    int error = errno;
    const bool closed = fclose(file) == 0;
    if (written)
        error = errno;
    RemoveFile(path);
    if (written && closed)
        return std::string();
    // A regular file's write that comes up short without naming an error
    // (msvcrt's, when WriteFile wrote what fitted) met a full volume.
    return start + strerror(error ? error : ENOSPC);
}

std::string NewRunFile(const char* prefix)
{
    // An interruption is removing the folder.
    if (g_ending.load())
        return std::string();
    const std::string folder = g_folder.empty() ? SystemFolder() : g_folder;
#if defined(_WIN32)
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const std::string name = folder + "\\" + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(GetTickCount() & 0xffff);
        HANDLE file = CreateFileW(PathToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return std::string();
#else
    std::string pattern = folder + "/" + prefix + "-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return std::string();
    close(fd);
    return pattern;
#endif
}

void TrackPath(const std::string& path)
{
    for (Slot& slot : g_paths)
        if (!slot.used)
        {
            Store(slot.path, path);
            slot.used = 1;
            return;
        }
}

void ForgetPath(const std::string& path)
{
    PathChar room[kPathRoom];
    Store(room, path);
    for (Slot& slot : g_paths)
        if (slot.used &&
#if defined(_WIN32)
            wcscmp(slot.path, room) == 0
#else
            strcmp(slot.path, room) == 0
#endif
        )
            slot.used = 0;
}

void TrackChild(long long group_or_job, void* process, void* out, void* err)
{
    for (ChildSlot& child : g_children)
    {
        int expected = 0;
        if (!child.claimed.compare_exchange_strong(expected, 1))
            continue;
        child.files[0] = process;
        child.files[1] = out;
        child.files[2] = err;
        child.id.store(group_or_job);
        return;
    }
}

void ForgetChild(long long group_or_job)
{
    for (ChildSlot& child : g_children)
        if (child.id.load() == group_or_job)
        {
            child.id.store(0);
            child.files[0] = child.files[1] = child.files[2] = nullptr;
            child.claimed.store(0);
            return;
        }
}

void StopIfInterrupted()
{
#if defined(_WIN32)
    if (g_interrupted)
        Sleep(INFINITE);
#endif
}

bool StandardStreamWritten(FILE* stream, std::string* reason)
{
    // The first failure's errno is read where it is first seen: msvcrt
    // drops what it could not write, so a later flush has nothing to say.
    static int first[2] = {0, 0};
    int& number = first[stream == stderr ? 1 : 0];
    const int before = errno;
    errno = 0;
    const bool flushed = fflush(stream) == 0;
    if (!flushed && !number)
        number = errno;
    if (flushed && !ferror(stream))
    {
        errno = before;
        return true;
    }
    if (!number)
        number = before ? before : EIO;
#if defined(_WIN32)
    // A pipe without a reader fails with EINVAL (ERROR_NO_DATA) or EPIPE.
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const bool gone = GetFileType(handle) == FILE_TYPE_PIPE && (number == EPIPE || number == EINVAL);
#else
    const bool gone = number == EPIPE;
#endif
    if (gone)
    {
        EndEverything();
#if defined(_WIN32)
        ExitProcess(141);
#else
        _exit(141);
#endif
    }
    *reason = strerror(number);
    return false;
}
