// What every command shares: the option checks (numbers typed by the
// parser, written in decimal, within documented bounds), the timeout and
// detent options, and the output files (output_file.h).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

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
CLI::Option* AddTimeoutOption(CLI::App& command, double* seconds, const std::string& what,
                              const char* name = "--timeout");
// The detent's P and S, as sweep and plot take them.
void AddDetentOptions(CLI::App& command, float* position, float* strength);

// Output files are checked before a run starts and written whole
// (output_file.h).
#include "output_file.h"
