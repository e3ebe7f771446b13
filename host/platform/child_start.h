// Starting a child of this program and ending it with everything it
// started: the one set of rules for the one-shot children (child_channel.h)
// and the long-lived session children (session_child.h): their streams
// (ChildStreams), the started child (StartedChild), StartChild, WaitChild,
// KillChildTree and ReleaseChild.
//
// POSIX: fork and exec; the child runs in a process group of its own, is
// ended by the system when its parent dies (Linux), gets the default
// handling of the signals a terminal sends, and holds only the descriptors
// it is given. Windows: CreateProcessW, suspended until it is in a job
// object that kills every process in it when the job's last handle closes,
// inheriting only the handles it is given (a handle list).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "child_process.h"

// The handles or descriptors a child starts with.
struct ChildStreams
{
#if defined(_WIN32)
    // Null: the null device.
    void* in = nullptr;
    void* out = nullptr;
    void* err = nullptr;
    // Further inheritable handles; the caller names them to the child.
    std::vector<void*> extra;
    // The child writes to modhost's own console (its streams may be the
    // console's): it shares the console, in a process group of its own so
    // that Ctrl-C is modhost's alone. Otherwise it has no console.
    bool shares_console = false;
#else
    // -1: /dev/null.
    int in = -1;
    int out = 1;
    int err = 2;
    // Further descriptors, as 3, 4, ... in the child.
    std::vector<int> extra;
#endif
};

// A started child, until ReleaseChild.
struct StartedChild
{
#if defined(_WIN32)
    void* process = nullptr;
    void* job = nullptr;
#else
    int pid = -1;
#endif
    bool started() const;
};

// Starts SelfPath() with `arguments` (argv[1] onwards). False, with the
// system's reason in *error, when it cannot.
bool StartChild(const std::vector<std::string>& arguments, const ChildStreams& streams, StartedChild* child,
                std::string* error);

// Waits at most `seconds` (negative: as long as it takes) for the child to
// end; true once it has (POSIX: it is reaped), with how in *end: the
// process's part of it (ChildEnd::Process).
bool WaitChild(const StartedChild& child, double seconds, ChildEnd* end);

// Kills the child and everything it started, at once, without waiting;
// from any thread, as long as the child has not been released.
void KillChildTree(const StartedChild& child);

// Once the child has ended: ends whatever it left running and lets it go.
void ReleaseChild(StartedChild* child);
