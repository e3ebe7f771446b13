#include "session_child.h"

#include "child_start.h"

#include <stdlib.h>

#include <algorithm>

SessionEnding SessionChild::End()
{
    if (!m_running)
        return m_ending;
    KillChildTree(m_child);
    ChildExit exit;
    WaitChild(m_child, -1.0, &exit);
    return Finish(nullptr);
}

SessionEnding SessionChild::Reap(double seconds)
{
    if (!m_running)
        return m_ending;
    ChildExit exit;
    if (!WaitChild(m_child, seconds, &exit))
        return End();
    return Finish(&exit);
}

SessionEnding SessionChild::Finish(const ChildExit* how)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // What it started goes with it.
    ReleaseChild(&m_child);
    m_ending = SessionEnding();
    if (how)
    {
        m_ending.kind = how->killed ? SessionEnding::Killed : SessionEnding::Exited;
        m_ending.code = how->code;
    }
    m_running = false;
    CloseRequests();
    CloseReplies();
    return m_ending;
}

void SessionChild::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        KillChildTree(m_child);
}

bool SessionChannel::Open(const std::string& handles)
{
    const size_t comma = handles.find(',');
    if (comma == std::string::npos)
        return false;
    char* end = nullptr;
    const long long in = strtoll(handles.c_str(), &end, 10);
    if (end != handles.c_str() + comma)
        return false;
    const long long out = strtoll(handles.c_str() + comma + 1, &end, 10);
    if (*end != '\0')
        return false;
    m_in = static_cast<intptr_t>(in);
    m_out = static_cast<intptr_t>(out);
    return true;
}

bool SessionChannel::ReadLine(std::string* line)
{
    for (;;)
    {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos)
        {
            *line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        const long got = ReadChannel(m_in, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

bool SessionChannel::WriteLine(const std::string& line)
{
    return WriteChannel(m_out, line + "\n");
}
