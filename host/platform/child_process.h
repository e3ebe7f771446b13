// Runs this program again as a child process with a wall-clock limit, so
// that a module which crashes, hangs or ends the process takes only the
// child with it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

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

struct ChildOutcome
{
    enum Ending
    {
        Exited,      // `code` is the exit status
        Killed,      // ended by a signal (POSIX) or an exception (Windows); `code` says which
        TimedOut,    // over the limit; the validator ended it
        NotStarted,  // the child could not be started; `error` says why
    } ending = NotStarted;
    int code = 0;
    double seconds = 0.0;
    // What the child wrote to stderr: the first and the last kStreamKept
    // bytes, with a line saying how many were cut between them when it
    // wrote more. Its stdout goes to a file of its own that nobody reads:
    // what a module prints is neither a result nor a report.
    std::string err;
    std::string error;
    // From RunSelfWithResult: what the child wrote with WriteChildResult,
    // whole, or nothing.
    std::string result;
    bool has_result = false;
    // When the result is not whole (a child that ended or was ended before
    // it finished): the last step it named, if any. Never a result.
    ChildStep step;
    // The size of a result file larger than kResultMost: not read, and no
    // result. 0 otherwise.
    uint64_t oversized_result = 0;
};

// The most a child's result may hold; a larger one is no result.
const uint64_t kResultMost = 64ull * 1024 * 1024;

// The running executable's own path, as the platform's loader names it.
std::string SelfPath();

// Starts SelfPath() with `arguments` (argv[1] onwards) and waits at most
// `limit_seconds`.
ChildOutcome RunSelf(const std::vector<std::string>& arguments, double limit_seconds);

// Text for an ending other than a clean exit: "signal 11 (SIGSEGV)",
// "exception 0xc0000005", "exit status 3".
std::string DescribeEnding(const ChildOutcome& outcome);

// Inside a child: makes a crash end the process at once, without a
// debugger, a dialog or a core file, after writing `note()` to stderr.
void PrepareChildForCrashes(const char* (*note)());

// How much of the start and of the end of a child's stream is kept.
const size_t kStreamKept = size_t{64} * 1024;

// Shared by the platform files.
std::string ReadWhole(FILE* file);
// A stream's file read from its start: whole when it holds at most
// 2 * kStreamKept bytes, else its first and last kStreamKept bytes around
// the line "[... N bytes cut ...]", N in *cut when `cut` is given.
std::string ReadBounded(FILE* file, uint64_t* cut = nullptr);
extern const char* (*g_child_note)();
void DescribeKill(int code, char* text, size_t size);
// A new, empty file of this run's own (run_folder.h) for a child's result;
// empty when none can be made.
std::string NewPrivateFile();
