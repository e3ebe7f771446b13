// Runs this program again as a child process with a wall-clock limit, so
// that a module which crashes, hangs or ends the process takes only the
// child with it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct ChildOutcome
{
    enum Ending
    {
        Exited,         // `code` is the exit status
        Killed,         // ended by a signal (POSIX) or an exception (Windows); `code` says which
        TimedOut,       // over the limit; the validator ended it
        NotStarted,     // the child could not be started; `error` says why
    } ending = NotStarted;
    int code = 0;
    double seconds = 0.0;
    // What the child wrote to stdout and to stderr: the first and the last
    // kStreamKept bytes of each, with a line saying how many were cut
    // between them when it wrote more.
    std::string out;
    std::string err;
    uint64_t out_cut = 0, err_cut = 0;
    std::string error;
    // From RunSelfWithResult: what the child wrote with WriteChildResult,
    // whole, or nothing.
    std::string result;
    bool has_result = false;
    // What the result file held when it was not whole (a child that ended
    // or was ended before it finished): what it wrote as it went, if
    // anything. Never a result.
    std::string partial;
};

// The running executable's own path, as the platform's loader names it.
std::string SelfPath();

// Starts SelfPath() with `arguments` (argv[1] onwards) and waits at most
// `limit_seconds`.
ChildOutcome RunSelf(const std::vector<std::string>& arguments, double limit_seconds);

// As RunSelf, with a result channel the program under test cannot reach by
// writing to its standard streams: a file that the parent makes and names
// to the child by the arguments "--result-file PATH", added at the end.
// The result counts only if the child wrote it completely, once.
ChildOutcome RunSelfWithResult(std::vector<std::string> arguments, double limit_seconds);
// In the child: writes `text` as its result; false when it cannot.
bool WriteChildResult(const std::string& path, const std::string& text);

// The runtime's report of a failed assertion in a child's stderr, as one
// line: the first that names `wanted` when it is given and some line does,
// else the first; empty when there is none.
std::string AssertionReport(const std::string& err, const char* wanted = nullptr);

// Text for an ending other than a clean exit: "signal 11 (SIGSEGV)",
// "exception 0xc0000005", "exit status 3".
std::string DescribeEnding(const ChildOutcome& outcome);

// The one line, for every command, for a child that ended or ran out of
// time while it was loading the module named `shown`: "cannot load PATH:
// the process crashed while loading it (signal 11 (Segmentation fault))",
// "... ended while loading it (exit status 1)", "... loading it did not
// finish within 2 s", and what the runtime reported, if anything.
std::string LoadingFailure(const std::string& shown, const ChildOutcome& outcome, double limit_seconds);

// Inside a child: makes a crash end the process at once, without a
// debugger, a dialog or a core file, after writing `note()` to stderr.
void PrepareChildForCrashes(const char* (*note)());

// How much of the start and of the end of a child's stream is kept.
const size_t kStreamKept = 64 * 1024;

// Shared by the platform files.
std::string ReadWhole(FILE* file);
// A stream's file read from its start: whole when it holds at most
// 2 * kStreamKept bytes, else its first and last kStreamKept bytes around
// the line "[... N bytes cut ...]", N in *cut.
std::string ReadBounded(FILE* file, uint64_t* cut);
extern const char* (*g_child_note)();
void DescribeKill(int code, char* text, size_t size);
// A new, empty file of this run's own (run_folder.h) for a child's result;
// empty when none can be made.
std::string NewPrivateFile();
