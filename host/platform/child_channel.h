// The one channel between a parent and a child that runs a module: a file
// the parent makes and names to the child alone. While the child works the
// file holds the step in progress, so that a crash or a hang can be placed;
// once the work is done it holds the child's result, written whole. Nothing
// the module writes to the standard streams counts as either.
//
// Both parents (the validator's runner, and the tools' module runs) get
// how their child ended from RunSelfWithResult, as a ChildEnd
// (child_process.h) that ConcludeChildEnd has read the same way for both.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "child_process.h"

// The most a child's result may hold; a larger one is no result.
const uint64_t kResultMost = 64ull * 1024 * 1024;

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

// ---- The child's command line ----

// Every child this program starts is this program again, its command line
// (argv[1] onwards) `kChildWord MODE ARGUMENTS...`: one mode per kind of
// child, each run by one line of the tool's table of modes
// (tools/modhost/child_mode.cpp). The words are spelt here alone, since
// the validator starts its children as the tool's commands do.
extern const char kChildWord[];
extern const char kCommandChildMode[];  // info, sweep and plot's runs
extern const char kTraceChildMode[];    // compare's run of one file
extern const char kCheckChildMode[];    // validate's checks and first look
extern const char kSessionChildMode[];  // serve's session child
// The command line of a child in `mode`, with the mode's own `arguments`.
std::vector<std::string> ChildCommandLine(const char* mode, const std::vector<std::string>& arguments);
// Whether this command line (argv[1] onwards) starts a child.
bool IsChildCommandLine(const std::vector<std::string>& arguments);

// ---- In the parent ----

// The step record as the child last wrote it; false when `partial` holds
// none.
bool ReadStep(const std::string& partial, ChildStep* step);

// Reads what the result file held when the child ended into `end`, whose
// process's part is already there: its result when it is whole (once, and
// closed by its ending marker), else the last step it names; then
// concludes what the two come to (ConcludeChildEnd).
void ReadResultFile(const std::string& text, ChildEnd* end);

// Reads the result file at `path` into `end` as ReadResultFile does,
// reading nothing of a file larger than kResultMost and a result's ending
// marker: that child has no result, and end->oversized_result and the
// end's words say why.
void ReadResultPath(const std::string& path, ChildEnd* end);

// Concludes what a child's end comes to, the same way for every parent:
// the result counts (Answered) only when it is whole and the process then
// exited cleanly, and is otherwise dropped; a written result leaves no
// step; `loading` and `assertion` are read from the step and from `err`.
// Concluding again changes nothing.
void ConcludeChildEnd(ChildEnd* end);

// Starts SelfPath() with `arguments` and the channel, and waits at most
// `limit_seconds`: the parent makes a new, empty file and names it to the
// child by the arguments "--result-file PATH", added at the end. The result
// counts only if the child wrote it completely, once; otherwise the end
// carries the last step the child named.
ChildEnd RunSelfWithResult(std::vector<std::string> arguments, double limit_seconds);
// A child that ended without a result that counts, in a temporary folder
// that no longer takes files (full, or made read-only), is the host's own
// failure, not the module's: its end is NotStarted with the folder and
// the reason as its `ending`, and from then on no child starts. So is a
// child that ran out of memory (kOutOfMemoryNote) or of file handles
// (kOutOfHandlesNote).

// The first such failure of this process, or empty: a command that meets
// one ends with status 7 and this line, whatever its children reported.
std::string HostFailure();

// The runtime's report of a failed assertion in a child's stderr, as one
// line: the first that names `wanted` when it is given and some line does,
// else the first; empty when there is none.
std::string AssertionReport(const std::string& err, const char* wanted = nullptr);

// The one line, for every command, for a child that ended or ran out of
// time while it was loading the module named `shown`: "cannot load PATH:
// the process crashed while loading it (signal 11 (Segmentation fault))",
// "... ended while loading it (exit status 1)", "... loading it did not
// finish within 2 s", and what the runtime reported, if anything.
std::string LoadingFailure(const std::string& shown, const ChildEnd& end, double limit_seconds);
