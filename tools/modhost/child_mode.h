// The hidden child mode, declared once: every child modhost starts to run
// a module's work is modhost again, as
//   modhost child MODE ARGUMENTS...
// one mode per kind of child, each with one line in the table of modes
// (child_mode.cpp): "command" (info, sweep and plot's runs, module_run.h),
// "trace" (one file's run for compare, commands.h), "check" (validate's
// children, commands.h) and "session" (serve's session child,
// serve_session_child.h).
// The mode is not a command: --help does not show it, and it may change
// with any version. Its words, and ChildCommandLine that makes a child's
// command line, are the host library's (child_channel.h), since the
// validator starts children too; RunChildMode runs one (main.cpp, before
// any command is parsed).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_channel.h"

// Parses a command line (argv[1] onwards) as modhost's commands and runs
// the command (main.cpp's parser).
using RunCommandLine = std::function<int(const std::vector<std::string>& arguments)>;

// Runs the child that `arguments` (argv[1] onwards, from kChildWord) name
// and answers its exit status: 2, with one line on stderr, for a mode
// that is none or arguments the mode does not take.
int RunChildMode(const std::vector<std::string>& arguments, const RunCommandLine& run_command);
