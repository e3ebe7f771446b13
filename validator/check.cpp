#include "check.h"

#include <stdarg.h>
#include <stdio.h>

namespace validator
{
namespace
{
char g_step[512] = "\n@@at loading the module\n";
}

const char* StepNote()
{
    return g_step;
}

void SetStepNote(const char* step)
{
    snprintf(g_step, sizeof g_step, "\n@@at %s\n", step);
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
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    m_step = text;
    SetStepNote(text);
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

void CheckContext::Print() const
{
    printf("@@result %s\n", StatusName(m_status));
    if (!m_detail.empty())
        printf("@@detail %s\n", OneLine(m_detail).c_str());
    if (!m_request.empty() && m_status != Status::Passed)
        printf("@@request %s\n", OneLine(m_request).c_str());
    fflush(stdout);
}
}  // namespace validator
