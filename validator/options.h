// validate's options, described once: the command's parser
// (tools/modhost/validate.cpp), each check's command line and the repro
// line of a report are all made from these rows.
#pragma once

#include <stdint.h>

#include <string>
#include <variant>
#include <vector>

#include "check.h"

namespace validator
{
// Where an option's value lives.
using OptionField =
    std::variant<std::vector<std::string> ValidateOptions::*, uint32_t ValidateOptions::*, int ValidateOptions::*,
                 double ValidateOptions::*, bool ValidateOptions::*, std::string ValidateOptions::*>;

// What an option is used for, beyond the command's own parser.
enum OptionUse : unsigned
{
    kToChild = 1,      // given to each check's process, always
    kToRepro = 2,      // in the repro line when not at its default
    kFromClock = 4,    // not given: the command picks it from the clock, so the repro line always names it
    kShowDefault = 8,  // --help shows the default
};

struct OptionRow
{
    const char* name;        // "--cycles"
    const char* value_name;  // "N"; null for a flag
    const char* help;        // null: internal, not in --help
    OptionField field;
    // Bounds of a whole number, inclusive (the timeout's are every
    // command's: command_line.h).
    long long low, high;
    unsigned use;
};

const std::vector<OptionRow>& ValidateOptionRows();

// The option's value in `options` as a command line writes it: a list
// comma-separated, a number in decimal (a fraction in as few digits as
// read back the same), a flag "1" when set and "" when not.
std::string OptionValue(const OptionRow& row, const ValidateOptions& options);
// The words that give every row with `use` its value in `options`, in the
// rows' order: kToChild every such option (a flag when set), kToRepro those
// not at their default, and those picked from the clock.
std::vector<std::string> OptionWords(const ValidateOptions& options, OptionUse use);

// "a,b,c" as names of checks: empty when each names one, else why not.
std::string CheckNamesError(const std::string& text);
}  // namespace validator
