// Made-up child endings for the tests of the parents that read them: a
// process's part of a ChildEnd (child_process.h) made as WaitChild and
// RunSelf make it, so that the platform's own words and its reading of
// abort() stay in. The parents get them concluded (ConcludeChildEnd).
#pragma once

#include "child_channel.h"

// How the made-up process ended.
enum class Process
{
    Exited,      // with status `code`
    Killed,      // by the signal or exception `code`
    TimedOut,    // over its limit
    NotStarted,  // "no such program"
};

inline ChildEnd ProcessEnd(Process how, int code)
{
    switch (how)
    {
    case Process::Exited: return ChildEnd::Process(false, code);
    case Process::Killed: return ChildEnd::Process(true, code);
    case Process::TimedOut: return ChildEnd::OverTime();
    case Process::NotStarted: break;
    }
    return ChildEnd::Unstarted("no such program");
}
