// The validator's options, read by one parser in the command and in the
// child processes it starts, and the option checks that every modhost
// command shares with it: numbers typed by the parser, written in decimal,
// within documented bounds.
#pragma once

#include <CLI/CLI.hpp>

#include "check.h"

// Plain decimal integers only: "10abc", "1e9", "3.7" and "0x10" are refused
// before the parser converts the value.
extern const CLI::Validator kDecimal;
// A number that is finite in single precision: "nan", "inf" and "1e39" are
// refused.
extern const CLI::Validator kFinite;
// Bounds, inclusive, with a message that names them.
CLI::Validator WholeRange(long long low, long long high);
CLI::Validator NumberRange(double low, double high);

// The wall-clock limit of a module run (validate: of each check), seconds;
// fractions allowed.
const double kMinTimeout = 0.1, kMaxTimeout = 3600.0;
CLI::Option* AddTimeoutOption(CLI::App& command, double* seconds, const char* what);

namespace validator
{
// The bounds of validate's counts.
const long long kMaxCycles = 100000;
const long long kMaxSteps = 1000000;
// The bounds of the hidden --pins a check's process is given: -1 is
// "unknown".
const long long kMaxChildPins = 4096;

// validate's options, bound to *options: --only, --seed, --cycles, --steps,
// --timeout, --out-of-range, --json, --junit. The seed option is answered so the command
// can tell whether one was given.
CLI::Option* AddValidateOptions(CLI::App& command, ValidateOptions* options);

}  // namespace validator
