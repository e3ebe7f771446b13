#include "command_line.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cmath>

#include "module_file.h"
#include "names.h"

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

CLI::Option* AddTimeoutOption(CLI::App& command, double* seconds, const std::string& what, const char* name)
{
    return command.add_option(name, *seconds, what)
        ->type_name("SECONDS")
        ->check(kFinite)
        ->check(NumberRange(kMinTimeout, kMaxTimeout))
        ->capture_default_str();
}

void AddDetentOptions(CLI::App& command, float* position, float* strength)
{
    command.add_option("--position", *position, "Tolvar Position P, written to pin 4 before initialising")
        ->type_name("P")
        ->check(kFinite)
        ->capture_default_str();
    command.add_option("--strength", *strength, "Tolvar Strength S, written to pin 5 before initialising")
        ->type_name("S")
        ->check(kFinite)
        ->capture_default_str();
}
