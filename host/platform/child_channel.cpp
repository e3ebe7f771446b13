// The child channel (child_channel.h): the step record, mapped where the
// file can be, the result file and its ending marker, the handlers for a
// child that runs out of memory or of file handles, the host's own
// failures, and the parent's reading of how a child ended.
#include "child_channel.h"

#include "child_process_parts.h"
#include "file_system.h"
#include "run_folder.h"
#include "text_lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

const char kLoadingStep[] = "loading the module";
const char kOutOfMemoryNote[] = "the host ran out of memory";
const char kOutOfHandlesNote[] = "the host ran out of file handles";

namespace
{
// Closes every result: a result cut short by the child's end lacks it.
const char kResultEnd[] = "\n@@end-of-result\n";

FILE* g_channel = nullptr;
size_t g_longest = 0;

// The step record is the start of the file, mapped into the child's
// memory: naming a step is a copy, not a system call, and what was copied
// is the file's whatever becomes of the process, since the pages belong
// to the file and not to the process. Where the file cannot be mapped the
// steps are written to it instead.
const size_t kStepRecordSize = size_t{64} * 1024;
char* g_record = nullptr;
#if defined(_WIN32)
HANDLE g_mapping = nullptr;
#endif

char* MapStepRecord(FILE* file)
{
    // The record's blocks are taken on the volume now, not when a step is
    // copied into a page: on a full volume a page with no block behind it
    // ends the child at its first copy (SIGBUS natively, a page fault that
    // wine reports on modhost's own standard error), where a refusal here
    // leaves the steps to the writes, which can tell the folder is full.
#if defined(_WIN32)
    static const char zeros[4096] = {};
    bool taken = true;
    for (size_t done = 0; taken && done < kStepRecordSize; done += sizeof zeros)
        taken = fwrite(zeros, 1, sizeof zeros, file) == sizeof zeros;
    taken = fflush(file) == 0 && taken;
    if (!taken)
    {
        clearerr(file);
        const int emptied = _chsize(_fileno(file), 0);
        (void)emptied;
        fseek(file, 0, SEEK_SET);
        return nullptr;
    }
    fseek(file, 0, SEEK_SET);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    g_mapping = CreateFileMappingW(handle, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(kStepRecordSize), nullptr);
    if (!g_mapping)
        return nullptr;
    void* view = MapViewOfFile(g_mapping, FILE_MAP_WRITE, 0, 0, kStepRecordSize);
    if (!view)
    {
        CloseHandle(g_mapping);
        g_mapping = nullptr;
    }
    return static_cast<char*>(view);
#else
    const int descriptor = fileno(file);
    if (posix_fallocate(descriptor, 0, static_cast<off_t>(kStepRecordSize)) != 0)
    {
        const int emptied = ftruncate(descriptor, 0);
        (void)emptied;
        return nullptr;
    }
    void* view = mmap(nullptr, kStepRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (view == MAP_FAILED)
    {
        // Back to the empty file that the writes expect.
        const int emptied = ftruncate(descriptor, 0);
        (void)emptied;
        return nullptr;
    }
    return static_cast<char*>(view);
#endif
}

void UnmapStepRecord()
{
    if (!g_record)
        return;
#if defined(_WIN32)
    UnmapViewOfFile(g_record);
    CloseHandle(g_mapping);
    g_mapping = nullptr;
#else
    munmap(g_record, kStepRecordSize);
#endif
    g_record = nullptr;
}
}  // namespace

void OpenStepChannel(const std::string& path)
{
    // Read as well as written: a mapping that is written needs both.
    g_channel = path.empty() ? nullptr : OpenFile(path, "w+b");
    g_longest = 0;
    g_record = g_channel ? MapStepRecord(g_channel) : nullptr;
}

void WriteStep(const std::string& step, bool awaiting_end, const std::string& note)
{
    if (!g_channel)
        return;
    // Written over the last one in place, padded to its length, and pushed
    // to the system at once: the process may end at the next instruction.
    // A step is one line of the record, whatever the module put in its text.
    std::string text = OneLine(step), comment = OneLine(note);
    if (g_record)
    {
        // Within the mapping, whole lines: what does not fit is cut from
        // the note first, then from the step's text.
        const size_t room = kStepRecordSize - 16;
        if (text.size() > room)
            text.resize(room);
        if (text.size() + comment.size() > room)
            comment.resize(room - text.size());
    }
    std::string line = std::string("step ") + (awaiting_end ? "1 " : "0 ") + text + "\n" + comment + "\n";
    const size_t length = line.size();
    if (line.size() < g_longest)
        line.append(g_longest - line.size(), ' ');
    g_longest = std::max(g_longest, length);
    if (g_record)
    {
        // The record is lines, read up to their newlines: no terminator.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        memcpy(g_record, line.data(), line.size());
        return;
    }
    fseek(g_channel, 0, SEEK_SET);
    fwrite(line.data(), 1, line.size(), g_channel);
    fflush(g_channel);
}

namespace
{
// What ran out, said in the step record without allocating or opening
// anything, for the parent to read (ReadResultPath's caller); then the
// process ends, since it cannot go on.
template <size_t L, size_t N>
[[noreturn]] void RanOut(const char (&line)[L], const char (&note)[N])
{
    if (g_channel)
    {
        fseek(g_channel, 0, SEEK_SET);
        fwrite(line, 1, L - 1, g_channel);
        fwrite(note, 1, N - 1, g_channel);
        fputc('\n', g_channel);
        for (size_t i = L + N - 1; i < g_longest; ++i)
            fputc(' ', g_channel);
        fflush(g_channel);
    }
    _Exit(70);
}

// An allocation that fails in a child is the host's failure.
void OnOutOfMemory()
{
    RanOut("step 0 the process ran out of memory\n", kOutOfMemoryNote);
}

// So is an open of the host's own that finds no file handle left.
void OnOutOfHandles()
{
    if (g_channel)
        RanOut("step 0 the process ran out of file handles\n", kOutOfHandlesNote);
}
}  // namespace

void CloseStepChannel()
{
    UnmapStepRecord();
    if (g_channel)
        fclose(g_channel);
    g_channel = nullptr;
}

long long StandardErrorWritten()
{
    fflush(stderr);
#if defined(_WIN32)
    return _lseeki64(_fileno(stderr), 0, SEEK_CUR);
#else
    return lseek(fileno(stderr), 0, SEEK_CUR);
#endif
}

const char kChildWord[] = "child";
const char kCommandChildMode[] = "command";
const char kTraceChildMode[] = "trace";
const char kCheckChildMode[] = "check";
const char kSessionChildMode[] = "session";

std::vector<std::string> ChildCommandLine(const char* mode, const std::vector<std::string>& arguments)
{
    std::vector<std::string> line = {kChildWord, mode};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

bool IsChildCommandLine(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && arguments[0] == kChildWord;
}

bool ReadStep(const std::string& partial, ChildStep* step)
{
    *step = ChildStep();
    if (partial.compare(0, 5, "step ") != 0 || partial.size() < 8 || partial[6] != ' ')
        return false;
    const size_t end = partial.find('\n');
    const size_t note_end = end == std::string::npos ? end : partial.find('\n', end + 1);
    if (note_end == std::string::npos)
        return false;
    step->named = true;
    step->awaiting_end = partial[5] == '1';
    step->text = partial.substr(7, end - 7);
    step->note = partial.substr(end + 1, note_end - end - 1);
    return true;
}

bool BeginChild(const std::string& path)
{
    if (path.empty())
        return false;
    const PathInfo info = LookAtPath(path);
    if (info.kind != PathInfo::Regular || info.size != 0)
        return false;
#if defined(_WIN32)
    _setmode(_fileno(stderr), _O_TEXT);
#endif
    OpenStepChannel(path);
    WriteStep(kLoadingStep);
    PrepareChildForCrashes(nullptr);
    std::set_new_handler(OnOutOfMemory);
    WhenOutOfHandles(OnOutOfHandles);
    return true;
}

bool WriteChildResult(const std::string& path, const std::string& text)
{
    FILE* file = OpenFile(path, "wb");
    if (!file)
        return false;
    const std::string whole = text + kResultEnd;
    const bool written = fwrite(whole.data(), 1, whole.size(), file) == whole.size();
    return fclose(file) == 0 && written;
}

void FinishChild(const std::string& path, const std::string& result)
{
    CloseStepChannel();
    const bool written = WriteChildResult(path, result);
    if (!written)
        fprintf(stderr, "modhost: cannot write the result file %s\n", path.c_str());
    fflush(stdout);
    fflush(stderr);
    _Exit(written ? 0 : 2);
}

namespace
{
std::mutex g_host_failure_lock;
std::string g_host_failure;

// Notes the first of the host's own failures and makes `end` say it.
void HostFailed(const std::string& problem, ChildEnd* end)
{
    {
        std::lock_guard<std::mutex> hold(g_host_failure_lock);
        if (g_host_failure.empty())
            g_host_failure = problem;
    }
    *end = ChildEnd::Unstarted(problem);
}
}  // namespace

std::string HostFailure()
{
    std::lock_guard<std::mutex> hold(g_host_failure_lock);
    return g_host_failure;
}

ChildEnd RunSelfWithResult(std::vector<std::string> arguments, double limit_seconds)
{
    ChildEnd end;
    const std::string known = HostFailure();
    if (!known.empty())
    {
        HostFailed(known, &end);
        return end;
    }
    const std::string path = NewPrivateFile();
    if (path.empty())
    {
        const std::string problem = RunFolderProblem();
        HostFailed(problem.empty() ? "cannot create a temporary file for the child's result" : problem, &end);
        return end;
    }
    arguments.push_back("--result-file");
    arguments.push_back(path);
    end = RunSelf(arguments, limit_seconds);
    ReadResultPath(path, &end);
    // A child that ended without a result that counts may have met a full
    // temporary folder: its step, its result or what the runtime reported
    // lost on the way. The parent looks at the folder itself, so that no
    // module can claim it, and such an ending is the host's failure.
    if (end.kind != ChildEnd::NotStarted && end.kind != ChildEnd::Answered)
    {
        const std::string problem = RunFolderProblem();
        if (!problem.empty())
            HostFailed(problem, &end);
        else if (!end.result_written && end.step.named && end.step.note == kOutOfMemoryNote)
            HostFailed("the process that runs the module ran out of memory", &end);
        else if (!end.result_written && end.step.named && end.step.note == kOutOfHandlesNote)
            HostFailed("the process that runs the module ran out of file handles", &end);
    }
    RemoveFile(path);
    return end;
}

void ReadResultPath(const std::string& path, ChildEnd* end)
{
    uint64_t size = 0;
    std::string error;
    FILE* file = OpenRegularFile(path, &size, &error);
    if (file && size > kResultMost + sizeof kResultEnd - 1)
    {
        fclose(file);
        ReadResultFile(std::string(), end);
        // Written, but too large to be read: the child did not finish its
        // result, though it went past loading.
        end->oversized_result = size;
        end->loading = false;
        end->ending += "; its result (" + std::to_string(size) + " bytes) is larger than the " +
                       std::to_string(kResultMost >> 20) + " MiB a result may hold";
        return;
    }
    const std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    ReadResultFile(text, end);
}

void ReadResultFile(const std::string& text, ChildEnd* end)
{
    const size_t marker = sizeof kResultEnd - 1;
    end->result.clear();
    end->step = ChildStep();
    end->result_written = text.size() >= marker && text.compare(text.size() - marker, marker, kResultEnd) == 0 &&
                          text.find(kResultEnd) == text.size() - marker;
    if (end->result_written)
        end->result = text.substr(0, text.size() - marker);
    else
        ReadStep(text, &end->step);
    ConcludeChildEnd(end);
}

void ConcludeChildEnd(ChildEnd* end)
{
    // A result counts only when it is whole and the process then exited
    // cleanly: a child that went on to crash, or was ended, has not
    // answered, whatever it wrote first.
    if (end->result_written && end->kind == ChildEnd::Exited && end->code == 0)
        end->kind = ChildEnd::Answered;
    if (end->kind != ChildEnd::Answered)
        end->result.clear();
    if (end->result_written)
        end->step = ChildStep();
    end->loading =
        !end->result_written && !end->oversized_result && (!end->step.named || end->step.text == kLoadingStep);
    end->assertion = AssertionReport(end->err);
}

std::string AssertionReport(const std::string& err, const char* wanted)
{
    std::string first;
    for (const std::string& text : SplitLines(err))
    {
        std::string line = OneLine(text);
        if (line.find("ssertion") != std::string::npos)
        {
            if (!wanted || line.find(wanted) != std::string::npos)
                return line;
            if (first.empty())
                first = line;
        }
    }
    return first;
}

std::string LoadingFailure(const std::string& shown, const ChildEnd& end, double limit_seconds)
{
    const std::string start = "cannot load " + shown + ": ";
    if (end.kind == ChildEnd::TimedOut)
    {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", limit_seconds);
        return start + "loading it did not finish within " + seconds + " s";
    }
    const std::string assertion = end.assertion.size() > 300 ? end.assertion.substr(0, 300) + "..." : end.assertion;
    const bool crashed = end.kind == ChildEnd::Crashed || end.kind == ChildEnd::Aborted;
    return start + "the process " + (crashed ? "crashed" : "ended") + " while loading it (" + end.ending + ")" +
           (assertion.empty() ? "" : "; it reported: " + assertion);
}
