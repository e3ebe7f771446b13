// The hidden child mode, declared once: every child modhost starts to run
// a module's work is modhost again, as
//   modhost child MODE ARGUMENTS...
// one mode per kind of child, each with one line in the table of modes
// (child_mode.cpp): "command" (info, sweep and plot's runs, module_run.h),
// "trace" (one file's run for compare, commands.h), "check" (validate's
// children, commands.h) and "session" (serve's session child,
// serve_child.h).
// The mode is not a command: --help does not show it, and it may change
// with any version. ChildCommandLine makes a child's command line, and
// RunChildMode runs one (main.cpp, before any command is parsed).
#pragma once

#include <functional>
#include <string>
#include <vector>

// The word that starts a child's command line.
extern const char kChildWord[];

// Parses a command line (argv[1] onwards) as modhost's commands and runs
// the command (main.cpp's parser).
using RunCommandLine = std::function<int(const std::vector<std::string>& arguments)>;

// The command line (argv[1] onwards) of a child in `mode`, with the mode's
// own `arguments`.
std::vector<std::string> ChildCommandLine(const char* mode, const std::vector<std::string>& arguments);

// Whether this command line (argv[1] onwards) starts a child.
bool IsChildCommandLine(const std::vector<std::string>& arguments);

// Runs the child that `arguments` (argv[1] onwards, from kChildWord) name
// and answers its exit status: 2, with one line on stderr, for a mode
// that is none or arguments the mode does not take.
int RunChildMode(const std::vector<std::string>& arguments, const RunCommandLine& run_command);
