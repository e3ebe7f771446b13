#include "child_process.h"
#include "crash_site.h"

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


const char* (*g_child_note)() = nullptr;

std::string DescribeEnding(const ChildOutcome& outcome)
{
    char text[64];
    switch (outcome.ending)
    {
    case ChildOutcome::Exited: snprintf(text, sizeof text, "exit status %d", outcome.code); break;
    case ChildOutcome::Killed:
    {
        DescribeKill(outcome.code, text, sizeof text);
        const std::string site = CrashSite(outcome.err);
        if (!site.empty())
            return std::string(text) + " in " + site;
        break;
    }
    case ChildOutcome::TimedOut: snprintf(text, sizeof text, "over the time limit"); break;
    case ChildOutcome::NotStarted: return outcome.error;
    }
    return text;
}

namespace
{
// Closes every result: a result cut short by the child's end lacks it.
const char kResultEnd[] = "\n@@end-of-result\n";
}  // namespace

bool WriteChildResult(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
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
    arguments.push_back("--result-file");
    arguments.push_back(path);
    ChildOutcome outcome = RunSelf(arguments, limit_seconds);
    FILE* file = fopen(path.c_str(), "rb");
    const std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    remove(path.c_str());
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
