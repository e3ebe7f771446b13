// How a child process of this program ended, the one description every
// parent reads (ChildEnd, with the step it named: ChildStep), and what a
// child does first: its own path (SelfPath) and the handling of a crash
// (PrepareChildForCrashes). The one-shot children run through the child
// channel (child_channel.h), the long-lived ones as session children
// (session_child.h); both start and end as child_start.h says.
#pragma once

#include <stdint.h>

#include <string>

// A step a child named in its result file while it worked (child_channel.h).
struct ChildStep
{
    bool named = false;
    std::string text;
    // The step is one in which the contract ends the process.
    bool awaiting_end = false;
    // One line of what the child had found so far.
    std::string note;
};

// How a child ended, whichever kind of child it was. The process's part
// (kind, code, ending, err, seconds) comes from its end; the result's part
// from its result file, for a child that has one (child_channel.h reads
// it and concludes what the two come to: ConcludeChildEnd).
struct ChildEnd
{
    enum Kind
    {
        NotStarted,  // the process did not start; `ending` says why
        Answered,    // a whole result, and then a clean exit: `result` holds it
        TimedOut,    // over the limit; the parent ended it
        Crashed,     // a signal (POSIX) or an exception (Windows): `code` says which
        Aborted,     // abort() (POSIX: SIGABRT)
        Exited,      // ended by itself, `code` its exit status, without a result that counts
        Stopped,     // a session child that its parent ended (SessionChild::End)
    } kind = NotStarted;
    // The exit status, the signal or the exception code.
    int code = 0;
    // How it ended, in words: "signal 11 (...)", "exception 0x... , name",
    // "exit status 3", "over the time limit", or why it did not start; for
    // a crash, " in " and the place the child's handler found for it; for
    // a result over kResultMost, followed by "; its result (N bytes) is
    // larger than the 64 MiB a result may hold".
    std::string ending;
    double seconds = 0.0;
    // What the child wrote to stderr: the first and the last 64 KiB, with
    // a line saying how many bytes were cut between them when it wrote
    // more. Its stdout goes to a file of its own that nobody reads: what a
    // module prints is neither a result nor a report. (A session child's
    // streams are its parent's stderr: empty here.)
    std::string err;

    // The result, when it counts (Answered); empty otherwise.
    std::string result;
    // The child wrote a whole result, whether or not the ending lets it count.
    bool result_written = false;
    // When the result is not whole: the last step the child named, if any.
    ChildStep step;
    // No step beyond the first (the module's loading) was reached, or none
    // at all (never so once a result was written).
    bool loading = true;
    // The runtime's report of a failed assertion in `err` (AssertionReport,
    // child_channel.h), empty when none.
    std::string assertion;
    // The size of a result file larger than kResultMost: not read, and no
    // result. 0 otherwise.
    uint64_t oversized_result = 0;

    // The process exited with status 0.
    bool CleanExit() const { return (kind == Exited || kind == Answered) && code == 0; }

    // A process that has ended: `killed` by a signal (POSIX) or an
    // exception (Windows) numbered `code`, else by exiting with status
    // `code`; with the platform's words for it.
    static ChildEnd Process(bool killed, int code);
    // A process that ran past its limit, and was ended for it.
    static ChildEnd OverTime();
    // A process that could not be started, and why.
    static ChildEnd Unstarted(const std::string& why);
};

// The running executable's own path, as the platform's loader names it.
std::string SelfPath();

// Inside a child: makes a crash end the process at once, without a
// debugger, a dialog or a core file, after writing `note()` to stderr.
void PrepareChildForCrashes(const char* (*note)());
