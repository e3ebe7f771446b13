#include "child_process.h"

#include "file_system.h"
#include "run_folder.h"

#include <stdio.h>
#include <string.h>

#include <string>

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

std::string ReadBounded(FILE* file, uint64_t* cut)
{
    *cut = 0;
    if (!file || fseek(file, 0, SEEK_END) != 0)
        return std::string();
    const long end = ftell(file);
    const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (size <= 2 * kStreamKept)
        return ReadWhole(file);
    std::string head(kStreamKept, '\0'), tail(kStreamKept, '\0');
    fseek(file, 0, SEEK_SET);
    head.resize(fread(&head[0], 1, head.size(), file));
    fseek(file, static_cast<long>(size - kStreamKept), SEEK_SET);
    tail.resize(fread(&tail[0], 1, tail.size(), file));
    *cut = size - head.size() - tail.size();
    return head + "\n[... " + std::to_string(*cut) + " bytes cut ...]\n" + tail;
}

const char* (*g_child_note)() = nullptr;

std::string DescribeEnding(const ChildOutcome& outcome)
{
    char text[64];
    switch (outcome.ending)
    {
    case ChildOutcome::Exited: snprintf(text, sizeof text, "exit status %d", outcome.code); break;
    case ChildOutcome::Killed:
        DescribeKill(outcome.code, text, sizeof text);
        break;
    case ChildOutcome::TimedOut: snprintf(text, sizeof text, "over the time limit"); break;
    case ChildOutcome::NotStarted: return outcome.error;
    }
    return text;
}

std::string LoadingFailure(const std::string& shown, const ChildOutcome& outcome, double limit_seconds)
{
    const std::string start = "cannot load " + shown + ": ";
    if (outcome.ending == ChildOutcome::TimedOut)
    {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", limit_seconds);
        return start + "loading it did not finish within " + seconds + " s";
    }
    std::string assertion = AssertionReport(outcome.err);
    if (assertion.size() > 300)
        assertion = assertion.substr(0, 300) + "...";
    return start + "the process " + (outcome.ending == ChildOutcome::Killed ? "crashed" : "ended") +
           " while loading it (" + DescribeEnding(outcome) + ")" +
           (assertion.empty() ? "" : "; it reported: " + assertion);
}

namespace
{
// Closes every result: a result cut short by the child's end lacks it.
const char kResultEnd[] = "\n@@end-of-result\n";
}  // namespace

bool WriteChildResult(const std::string& path, const std::string& text)
{
    FILE* file = OpenFile(path, "wb");
    if (!file)
        return false;
    const std::string whole = text + kResultEnd;
    const bool written = fwrite(whole.data(), 1, whole.size(), file) == whole.size();
    return fclose(file) == 0 && written;
}

ChildOutcome RunSelfWithResult(std::vector<std::string> arguments, double limit_seconds)
{
    const std::string path = NewPrivateFile();
    if (path.empty())
    {
        ChildOutcome outcome;
        outcome.error = "cannot create a temporary file for the child's result";
        return outcome;
    }
    TrackPath(path);
    arguments.push_back("--result-file");
    arguments.push_back(path);
    ChildOutcome outcome = RunSelf(arguments, limit_seconds);
    FILE* file = OpenFile(path, "rb");
    const std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    RemoveFile(path);
    ForgetPath(path);
    const size_t end = sizeof kResultEnd - 1;
    if (text.size() >= end && text.compare(text.size() - end, end, kResultEnd) == 0 &&
        text.find(kResultEnd) == text.size() - end)
    {
        outcome.result = text.substr(0, text.size() - end);
        outcome.has_result = true;
    }
    else
        outcome.partial = text;
    return outcome;
}

std::string AssertionReport(const std::string& err, const char* wanted)
{
    std::string first;
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        for (char& c : line)
            if (c == '\r' || c == '\t')
                c = ' ';
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.find("ssertion") != std::string::npos)
        {
            if (!wanted || line.find(wanted) != std::string::npos)
                return line;
            if (first.empty())
                first = line;
        }
        start = end + 1;
    }
    return first;
}
