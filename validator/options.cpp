// validate's option rows, their values as a command line writes them,
// the words given to a child or a repro line, and the check of a list of
// check names (options.h).
#include "options.h"

#include <stdio.h>
#include <stdlib.h>

#include "registry.h"
#include "text_lists.h"

namespace validator
{
namespace
{
// Shortest decimal text that reads back as the same double.
std::string DoubleText(double value)
{
    char text[40];
    for (int digits = 1; digits <= 17; ++digits)
    {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtod(text, nullptr) == value)
            break;
    }
    return text;
}

struct ValueText
{
    const ValidateOptions& options;
    std::string operator()(std::vector<std::string> ValidateOptions::*field) const
    {
        std::string text;
        for (const std::string& item : options.*field)
            text += (text.empty() ? "" : ",") + item;
        return text;
    }
    std::string operator()(uint32_t ValidateOptions::*field) const { return std::to_string(options.*field); }
    std::string operator()(int ValidateOptions::*field) const { return std::to_string(options.*field); }
    std::string operator()(double ValidateOptions::*field) const { return DoubleText(options.*field); }
    std::string operator()(bool ValidateOptions::*field) const { return options.*field ? "1" : ""; }
    std::string operator()(std::string ValidateOptions::*field) const { return options.*field; }
};
}  // namespace

const std::vector<OptionRow>& ValidateOptionRows()
{
    static const std::vector<OptionRow> rows = {
        {"--only", "NAME,...", "run only the named checks, comma-separated (--list names them)", &ValidateOptions::only,
         0, 0, 0},
        {"--seed", "N", "seed of the random parts (default: from the clock, printed in the report)",
         &ValidateOptions::seed, 0, 4294967295LL, kToChild | kToRepro | kFromClock},
        {"--cycles", "N", "rounds of the lifecycle check", &ValidateOptions::cycles, 1, 100000,
         kToChild | kToRepro | kShowDefault},
        {"--steps", "N", "steps of the pin fuzzing", &ValidateOptions::steps, 1, 1000000,
         kToChild | kToRepro | kShowDefault},
        {"--timeout", "SECONDS", "wall-clock limit of each check", &ValidateOptions::timeout, 0, 0,
         kToRepro | kShowDefault},
        {"--out-of-range", nullptr,
         "fuzz pins with values the format does not promise a module as well (out of 0 to 1, infinities, NaN)",
         &ValidateOptions::out_of_range, 0, 0, kToChild | kToRepro},
        {"--jobs", "N",
         "check processes run side by side (default: the processor count); the report keeps the "
         "checks' order",
         &ValidateOptions::jobs, 1, 1024, 0},
        {"--json", "FILE", "write the results as JSON", &ValidateOptions::json, 0, 0, 0},
        {"--junit", "FILE", "write the results as JUnit XML", &ValidateOptions::junit, 0, 0, 0},
        // The pins the first look found, for each check's process; -1:
        // unknown.
        {"--pins", "N", nullptr, &ValidateOptions::pins, -1, 4096, kToChild},
    };
    return rows;
}

std::string OptionValue(const OptionRow& row, const ValidateOptions& options)
{
    return std::visit(ValueText{options}, row.field);
}

std::vector<std::string> OptionWords(const ValidateOptions& options, OptionUse use)
{
    static const ValidateOptions defaults;
    std::vector<std::string> words;
    for (const OptionRow& row : ValidateOptionRows())
    {
        if (!(row.use & use))
            continue;
        const std::string value = OptionValue(row, options);
        if (use == kToRepro && !(row.use & kFromClock) && value == OptionValue(row, defaults))
            continue;
        if (!row.value_name)
        {
            if (!value.empty())
                words.push_back(row.name);
            continue;
        }
        words.push_back(row.name);
        words.push_back(value);
    }
    return words;
}

std::string CheckNamesError(const std::string& text)
{
    for (const std::string& name : SplitCommas(text))
        if (!FindCheck(name))
            return "no check named \"" + name + "\" (modhost validate --list names them)";
    return std::string();
}
}  // namespace validator
