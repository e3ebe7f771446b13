// The commands of modhost. Each command file defines one Add...Command
// function that adds its CLI11 subcommand to modhost's App and, when that
// subcommand is parsed, stores what to run in `run`; main.cpp calls them in
// the order they appear in the help.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "child_mode.h"

// The command to run once the command line is parsed; it answers the exit
// status.
using CommandRun = std::function<int()>;

// `modhost info FILE`: any module file of the format.
void AddInfoCommand(CLI::App& modhost, CommandRun& run);
// `modhost sweep FILE`: the detent's own tool.
void AddSweepCommand(CLI::App& modhost, CommandRun& run);
// `modhost plot FILE -o PICTURE.svg`: the detent's own tool.
void AddPlotCommand(CLI::App& modhost, CommandRun& run);
// `modhost validate FILE`: any module file of the format.
void AddValidateCommand(CLI::App& modhost, CommandRun& run);
// The child mode "check" (child_mode.h) of validate's children, one per
// check, group of checks or first look: `arguments` are FILE NAMES
// [options] --result-file PATH (the validator's check_child.h).
int RunCheckChildMode(const std::vector<std::string>& arguments, const RunCommandLine& run_command);
// `modhost compare A B`: any two module files of the format.
void AddCompareCommand(CLI::App& modhost, CommandRun& run);
// The child mode "trace" (child_mode.h), one file's run for compare:
// `arguments` are FILE --seed N --steps N --report MODES [--only-steps
// LIST] [--any-nan] --trace-file PATH --result-file PATH. Records the
// trace of those steps into the trace file and ends the process.
int RunTraceChild(const std::vector<std::string>& arguments);
// `modhost serve FILE`: the detent's own tool, a page on 127.0.0.1 that
// drives one GUI object.
void AddServeCommand(CLI::App& modhost, CommandRun& run);
