// The one channel between a parent and a child that runs a module: a file
// the parent makes and names to the child alone. While the child works the
// file holds the step in progress, so that a crash or a hang can be placed;
// once the work is done it holds the child's result, written whole. Nothing
// the module writes to the standard streams counts as either.
//
// Both parents (the validator's runner, and the tools' module runs) read how
// their child ended through ReadChildEnd, the one reading of a child's end.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

// The step every child names first: until it names another, the module is
// still being loaded.
extern const char kLoadingStep[];
// The note of the step record a child writes when an allocation fails in
// it (BeginChild installs the handler): the host's own failure.
extern const char kOutOfMemoryNote[];
// The note of the one it writes when an open of the host's own finds no
// file handle left (OpenFile; BeginChild installs that handler too).
extern const char kOutOfHandlesNote[];

// ---- In the child ----

// Opens the channel the parent named, names kLoadingStep in it and prepares
// the process for a module that crashes. Windows: the runtime writes a
// module's failed assertion to stderr, which must then be in text mode for
// the parent to read it. False, doing nothing, when `path` is not the new,
// empty file a parent makes: a child never writes over another file.
bool BeginChild(const std::string& path);
// Names the step in progress. `awaiting_end`: a step in which the contract
// ends the process; `note`: one line of what the child has found so far.
void WriteStep(const std::string& step, bool awaiting_end = false, const std::string& note = std::string());
// Replaces the step with `result` and ends the process at once, with no
// exit-time work that could run into the module: status 0 once the result
// is written, 2 (and a line on stderr) when it cannot be.
[[noreturn]] void FinishChild(const std::string& path, const std::string& result);

// How many bytes the process has written to stderr so far, when it is a
// file, as the parent gives it; -1 when that cannot be told. What a module
// printed can so be told apart from what came after it.
long long StandardErrorWritten();

// The step channel itself, for a child that does not end through
// FinishChild.
void OpenStepChannel(const std::string& path);
void CloseStepChannel();
// Writes `text` as the child's result, whole; false when it cannot.
bool WriteChildResult(const std::string& path, const std::string& text);

// ---- In the parent ----

// The step record as the child last wrote it; false when `partial` holds
// none.
bool ReadStep(const std::string& partial, ChildStep* step);

// Reads what the result file held when the child ended into `outcome`:
// its result when it is whole (once, and closed by its ending marker),
// else the last step it names.
void ReadResultFile(const std::string& text, ChildOutcome* outcome);

// Reads the result file at `path` into `outcome` as ReadResultFile does,
// reading nothing of a file larger than kResultMost and a result's ending
// marker: that child has no result, and outcome->oversized_result says why.
void ReadResultPath(const std::string& path, ChildOutcome* outcome);

// As RunSelf, with the channel: the parent makes a new, empty file and
// names it to the child by the arguments "--result-file PATH", added at the
// end. The result counts only if the child wrote it completely, once;
// otherwise the outcome carries the last step the child named.
ChildOutcome RunSelfWithResult(std::vector<std::string> arguments, double limit_seconds);
// A child that ended without a result that counts, in a temporary folder
// that no longer takes files (full, or made read-only), is the host's own
// failure, not the module's: its outcome is NotStarted with the folder and
// the reason as its `error`, and from then on no child starts. So is a
// child that ran out of memory (kOutOfMemoryNote) or of file handles
// (kOutOfHandlesNote).

// The first such failure of this process, or empty: a command that meets
// one ends with status 7 and this line, whatever its children reported.
std::string HostFailure();

// The runtime's report of a failed assertion in a child's stderr, as one
// line: the first that names `wanted` when it is given and some line does,
// else the first; empty when there is none.
std::string AssertionReport(const std::string& err, const char* wanted = nullptr);

// How a child ended, read the same way by every parent.
struct ChildEnd
{
    enum Kind
    {
        NotStarted,  // the process did not start; `ending` says why
        Answered,    // a whole result, and then a clean exit: `result` holds it
        TimedOut,    // over the limit; the parent ended it
        Crashed,     // a signal or an exception
        Aborted,     // abort() (POSIX: SIGABRT)
        Exited,      // ended by itself without a result that counts
    } kind = NotStarted;
    std::string result;
    // The child wrote a whole result, whether or not the ending lets it count.
    bool result_written = false;
    // The process exited with status 0.
    bool clean_exit = false;
    // The last step the child named; `named` is false when it named none.
    ChildStep step;
    // No step beyond kLoadingStep was reached, or none at all (never so
    // once a result was written).
    bool loading = true;
    // The runtime's assertion report (AssertionReport), empty when none.
    std::string assertion;
    // How it ended, in words: "signal 11 (...)", "exception 0x... , name",
    // "exit status 3", "over the time limit", or why it did not start; for
    // a result over kResultMost, followed by "; its result (N bytes) is
    // larger than the 64 MiB a result may hold".
    std::string ending;
};
// `wanted`: the assertion text to look for first (AssertionReport).
ChildEnd ReadChildEnd(const ChildOutcome& child, const char* wanted = nullptr);

// The one line, for every command, for a child that ended or ran out of
// time while it was loading the module named `shown`: "cannot load PATH:
// the process crashed while loading it (signal 11 (Segmentation fault))",
// "... ended while loading it (exit status 1)", "... loading it did not
// finish within 2 s", and what the runtime reported, if anything.
std::string LoadingFailure(const std::string& shown, const ChildEnd& end, double limit_seconds);
