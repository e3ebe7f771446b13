// Runs a command's work on a module in a child process of modhost's own,
// with a time limit, so that a module which crashes, hangs or ends the
// process is reported in one line with a status of its own
// (exit_status.h), never taking modhost with it. validate has its own
// children, one per check; info, sweep, plot and compare run through here.
//
// The child is modhost again, started as
//   modhost child command COMMAND FILE [options] --result-file PATH
// (child_mode.h). It parses the command's own command line as the parent
// did, loads the module, does the work and writes what it found through
// the result file, which counts only when written whole: whatever the
// module prints, a child that ends early is seen to have ended early. Until then the file names the step in progress,
// so that a crash or a hang can be placed (child_channel.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_mode.h"
#include "module_file.h"

// What the work in the child found: its output text, or why the module
// would not do what the command needs.
struct ModuleAnswer
{
    bool done = true;
    std::string text;
};

struct ModuleRun
{
    const char* command = "";
    // The child's mode (child_mode.h): "command" takes the command's own
    // command line, COMMAND FILE [options]; another mode FILE [options].
    const char* mode = kCommandChildMode;
    std::string path;                  // as the user gave it
    double timeout = 10.0;             // seconds for the child as a whole
    std::vector<std::string> options;  // the command's options for the child, as the parser reads them
    std::vector<std::string> outputs;  // files the command will write, checked before the run
    // The header lines, before the output: they name the resolved path
    // and its SHA-256 (RunOnModule's).
    std::function<std::string(const std::string& path, const std::string& sha256)> header;
    // In the child: the work on the loaded module.
    std::function<ModuleAnswer(ModuleFile& file)> work;
    // In the parent, with the work's output; answers the exit status
    // (RunOnModule's).
    std::function<int(const std::string& text)> deliver;
};

// What a run on a module came to, in the parent, with nothing printed.
struct ModuleOutcome
{
    enum Kind
    {
        Answered,  // the work was done: `text` is its output
        Refused,   // the module would not do what the command needs
        Unusable,  // the path, the file or its loading: a bad command line
        NoOutput,  // an output file that cannot be written
        NoChild,   // the child could not start, or the host itself failed
        TimedOut,  // the module ran past the limit
        Crashed,   // the module crashed
        Ended,     // the module ended the process before the work was done
    } kind = NoChild;
    // The exit status that goes with it (exit_status.h).
    int status = 0;
    // Anything but Answered: the one line that says why, as the command
    // prints it after "modhost: ".
    std::string problem;
    // Answered: the work's output.
    std::string text;
    // The file as resolved, as it is shown, and its SHA-256, once known.
    std::string resolved, shown, sha256;
};

// In the parent: checks the path and the outputs, runs the child and
// answers what it came to.
ModuleOutcome RunModule(const ModuleRun& run);

// For a command that prints as info, sweep and plot do. In the parent:
// RunModule, then the header and the delivered output on stdout, or the
// problem on stderr; answers the exit status. In the child: does the work
// and ends the process (RunModuleWork).
int RunOnModule(const ModuleRun& run);

// In the child: loads the module, does the work, writes the result file
// and ends the process; answers 2, with one line on stderr, when the
// result file is not the new, empty one a parent makes.
int RunModuleWork(const ModuleRun& run);

// For a child mode that runs a module's work: `arguments` end with
// "--result-file PATH", which this process's work then writes; the rest
// goes to `run`. `usage` is the mode's own line for arguments without it.
int RunWithResultFile(const std::vector<std::string>& arguments, const char* usage,
                      const std::function<int(const std::vector<std::string>&)>& run);

// The child mode "command" (child_mode.h): `arguments` are COMMAND FILE
// [options] --result-file PATH; the command line before the result file
// is parsed and run by `run_command`, whose RunOnModule then does the work
// in this process.
int RunCommandChild(const std::vector<std::string>& arguments, const RunCommandLine& run_command);
// This process is a child that runs a module's work.
bool InCommandChild();

// In the child: names the step in progress, printf-style, in the result
// file; a crash or a hang reports the last one named.
void Step(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a string.
void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
