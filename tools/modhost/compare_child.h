// What passes between compare and the child that traces one file for it
// (the child mode "trace", RunTraceChild in commands.h): the most steps a
// trace may have, the report-mode lists and step selections both sides
// read, the child's options as the parent writes them, and the child's
// answer as the parent reads it. compare_child.cpp holds the child itself.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host.h"

// Each step costs some kilobytes of trace in each report mode, on disk:
// the traces are compared as they are read, never held.
const int kMaxCompareSteps = 5000;

// A list of report modes ("now,later,never") as the modes it names, and
// back; the check of such a list on a command line (no unknown mode, none
// twice).
std::vector<ReportMode> Modes(const std::string& list);
std::string ModesText(const std::vector<ReportMode>& modes);
CLI::Validator ModeList();

// The steps --only-steps chose: every one when it is not given, none for
// "none".
bool SelectSteps(const std::string& only, int steps, std::vector<int>* selection, std::string* error);

// The trace mode's options, as its parent writes them and its child reads
// them (RunTraceChild).
std::vector<std::string> TraceOptions(uint32_t seed, int steps, const std::vector<int>& selection,
                                      const std::vector<ReportMode>& modes, bool any_nan, const std::string& path);

// The trace child's answer read: empty when it says the trace is whole,
// else why it is not.
std::string NotTracedReason(const std::string& answer);
