// The statuses and their names, Format and OneLine, and a check's context:
// the step it is at and the one verdict it gives (check.h).
#include "check.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

#include "child_channel.h"

namespace validator
{
const std::string CheckContext::s_empty;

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
    for (Status candidate :
         {Status::Passed, Status::Warning, Status::Skipped, Status::Failed, Status::Crashed, Status::TimedOut})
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
    WriteStep(m_step, awaiting_end, m_found);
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
