// What the session child's two platforms share (session_child.h): its
// ending and reaping, Interrupt, and the child's side of the channel.
#include "session_child.h"

#include "child_start.h"

#include <stdlib.h>

#include <algorithm>

ChildEnd SessionChild::End()
{
    if (!m_running)
        return m_ending;
    KillChildTree(m_child);
    ChildEnd killed;
    WaitChild(m_child, -1.0, &killed);
    return Finish(nullptr);
}

ChildEnd SessionChild::Reap(double seconds)
{
    if (!m_running)
        return m_ending;
    ChildEnd ended;
    if (!WaitChild(m_child, seconds, &ended))
        return End();
    return Finish(&ended);
}

ChildEnd SessionChild::Finish(const ChildEnd* how)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // What it started goes with it.
    ReleaseChild(&m_child);
    if (how)
        m_ending = *how;
    else
    {
        m_ending = ChildEnd();
        m_ending.kind = ChildEnd::Stopped;
        m_ending.ending = "ended by its parent";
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
