#include "options.h"

#include <stdio.h>
#include <stdlib.h>

#include <cmath>

#include "names.h"
#include "registry.h"

const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
        if (first == text.size())
            return "\"" + text + "\" is not a whole number";
        for (size_t i = first; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9')
                return "\"" + text + "\" is not a whole number in decimal digits";
        if (text.size() - first > 12)
            return text + " is far out of range";
        return std::string();
    },
    "", "decimal");

const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0')
            return "\"" + text + "\" is not a number";
        if (!std::isfinite(value) || std::fabs(value) > 3.4028234663852886e38)
            return text + " is not a finite single-precision number";
        return std::string();
    },
    "", "finite");

CLI::Validator WholeRange(long long low, long long high)
{
    const std::string bounds = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, bounds](std::string& text) -> std::string {
            char* end = nullptr;
            const long long value = strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value < low || value > high)
                return text + " is outside " + bounds;
            return std::string();
        },
        bounds, "range");
}

CLI::Validator NumberRange(double low, double high)
{
    const std::string bounds = FloatText(static_cast<float>(low)) + " to " + FloatText(static_cast<float>(high));
    return CLI::Validator(
        [low, high, bounds](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(value >= low && value <= high))
                return text + " is outside " + bounds;
            return std::string();
        },
        bounds, "range");
}

CLI::Option* AddTimeoutOption(CLI::App& command, double* seconds, const char* what)
{
    return command.add_option("--timeout", *seconds, what)
        ->type_name("SECONDS")
        ->check(kFinite)
        ->check(NumberRange(kMinTimeout, kMaxTimeout))
        ->capture_default_str();
}

namespace validator
{
namespace
{
// "a,b,c" as names of checks; an unknown one is refused by name.
const CLI::Validator kCheckNames(
    [](std::string& text) -> std::string {
        size_t start = 0;
        while (true)
        {
            const size_t comma = text.find(',', start);
            const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!FindCheck(name))
                return "no check named \"" + name + "\" (modhost validate --list names them)";
            if (comma == std::string::npos)
                return std::string();
            start = comma + 1;
        }
    },
    "", "check names");
}  // namespace

CLI::Option* AddValidateOptions(CLI::App& command, ValidateOptions* options)
{
    command.add_option("--only", options->only, "run only the named checks, comma-separated (--list names them)")
        ->type_name("NAME,...")
        ->check(kCheckNames)
        ->delimiter(',');
    CLI::Option* seed = command.add_option("--seed", options->seed, "seed of the random parts (default: from the clock, "
                                                                    "printed in the report)")
                            ->type_name("N")
                            ->check(kDecimal)
                            ->check(WholeRange(0, 4294967295LL));
    command.add_option("--cycles", options->cycles, "rounds of the lifecycle check")
        ->type_name("N")
        ->check(kDecimal)
        ->check(WholeRange(1, kMaxCycles))
        ->capture_default_str();
    command.add_option("--steps", options->steps, "steps of the pin fuzzing")
        ->type_name("N")
        ->check(kDecimal)
        ->check(WholeRange(1, kMaxSteps))
        ->capture_default_str();
    AddTimeoutOption(command, &options->timeout, "wall-clock limit of each check");
    command.add_flag("--out-of-range", options->out_of_range,
                     "fuzz pins with values the format does not promise a module as well (out of 0 to 1, "
                     "infinities, NaN)");
    command.add_option("--json", options->json, "write the results as JSON")->type_name("FILE");
    command.add_option("--junit", options->junit, "write the results as JUnit XML")->type_name("FILE");
    return seed;
}

}  // namespace validator
