#include "check.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

namespace validator
{
namespace
{
FILE* g_channel = nullptr;
size_t g_longest = 0;
}  // namespace

const std::string CheckContext::s_empty;

void OpenStepChannel(const std::string& path)
{
    g_channel = path.empty() ? nullptr : fopen(path.c_str(), "wb");
    g_longest = 0;
}

void WriteStep(const std::string& step, bool awaiting_end, const std::string& note)
{
    if (!g_channel)
        return;
    // Written over the last one in place, padded to its length, and pushed
    // to the system at once: the process may end at the next instruction.
    std::string line = std::string("step ") + (awaiting_end ? "1 " : "0 ") + OneLine(step) + "\n" + OneLine(note) + "\n";
    const size_t length = line.size();
    if (line.size() < g_longest)
        line.append(g_longest - line.size(), ' ');
    g_longest = std::max(g_longest, length);
    fseek(g_channel, 0, SEEK_SET);
    fwrite(line.data(), 1, line.size(), g_channel);
    fflush(g_channel);
}

void CloseStepChannel()
{
    if (g_channel)
        fclose(g_channel);
    g_channel = nullptr;
}

bool ReadStep(const std::string& partial, std::string* step, bool* awaiting_end, std::string* note)
{
    if (partial.compare(0, 5, "step ") != 0 || partial.size() < 8 || partial[6] != ' ')
        return false;
    const size_t end = partial.find('\n');
    const size_t note_end = end == std::string::npos ? end : partial.find('\n', end + 1);
    if (note_end == std::string::npos)
        return false;
    *awaiting_end = partial[5] == '1';
    *step = partial.substr(7, end - 7);
    if (note)
        *note = partial.substr(end + 1, note_end - end - 1);
    return true;
}

const char* StatusName(Status status)
{
    switch (status)
    {
    case Status::Passed: return "PASSED";
    case Status::Warning: return "WARNING";
    case Status::Skipped: return "SKIPPED";
    case Status::Failed: return "FAILED";
    case Status::Crashed: return "CRASHED";
    case Status::TimedOut: return "TIMEOUT";
    }
    return "?";
}

bool StatusFromName(const std::string& name, Status* status)
{
    for (Status candidate : {Status::Passed, Status::Warning, Status::Skipped, Status::Failed, Status::Crashed,
                             Status::TimedOut})
        if (name == StatusName(candidate))
        {
            *status = candidate;
            return true;
        }
    return false;
}

bool IsFailure(Status status)
{
    return status == Status::Failed || status == Status::Crashed || status == Status::TimedOut;
}

std::string Format(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void CheckContext::At(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Mark(false, format, arguments);
    va_end(arguments);
}

void CheckContext::AwaitEnd(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Mark(true, format, arguments);
    va_end(arguments);
}

void CheckContext::Mark(bool awaiting_end, const char* format, va_list arguments)
{
    char text[400];
    vsnprintf(text, sizeof text, format, arguments);
    m_step = text;
    WriteStep(m_step, awaiting_end);
}

bool CheckContext::Fail(const std::string& detail, const std::string& request)
{
    if (m_status != Status::Failed)
    {
        m_status = Status::Failed;
        m_detail = detail;
        m_request = request.empty() ? m_step : request;
    }
    return false;
}

void CheckContext::Warn(const std::string& detail, const std::string& request)
{
    if (m_status == Status::Passed || m_status == Status::Skipped)
    {
        m_status = Status::Warning;
        m_detail = detail;
        m_request = request;
    }
}

void CheckContext::Skip(const std::string& detail)
{
    if (m_status == Status::Passed)
    {
        m_status = Status::Skipped;
        m_detail = detail;
    }
}

void CheckContext::Note(const std::string& detail)
{
    if (m_status == Status::Passed && m_detail.empty())
        m_detail = detail;
}

}  // namespace validator
