// What every command shares: the option checks (numbers typed by the
// parser, written in decimal, within documented bounds), the timeout and
// detent options, and the output files (output_file.h).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

// Plain decimal integers only: "10abc", "1e9", "3.7" and "0x10" are refused
// before the parser converts the value, and leading zeros are dropped
// ("010" is ten). A transform: use it through WholeNumber.
extern const CLI::Validator kDecimal;
// A decimal number that is finite in single precision: "nan", "inf",
// "1e39", "0x10" and " 2" are refused; the value is rewritten as the
// shortest text of the float it reads as, so that every float the tools
// print reads back, and parent and child read one value. A transform.
extern const CLI::Validator kFinite;
// A file name that is not empty.
extern const CLI::Validator kPath;
// Bounds, inclusive, with a message that names them.
CLI::Validator WholeRange(long long low, long long high);
CLI::Validator NumberRange(double low, double high);
// A whole-number option: decimal (kDecimal), within low to high.
CLI::Option* WholeNumber(CLI::Option* option, long long low, long long high);
// --report WHEN: now, later or never, in one wording on every command.
CLI::Option* AddReportOption(CLI::App& command, std::string* report, const std::string& what);
// An output file's option, FILE, refused when empty.
CLI::Option* AddPathOption(CLI::App& command, const std::string& name, std::string* path, const std::string& what);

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
