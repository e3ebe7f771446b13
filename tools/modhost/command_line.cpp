// The option checks every command shares: decimal whole and float
// numbers within bounds, the timeout, detent, report and path options
// (command_line.h).
#include "command_line.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "host.h"
#include "module_file.h"
#include "names.h"

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number as people write one: a sign, digits with at most one
// point, and an exponent. Not what strtod also takes: hexadecimal, leading
// spaces, "nan" and "infinity".
bool DecimalNumber(const std::string& text)
{
    size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t first = i;
        for (; i < text.size() && IsDigit(text[i]); ++i)
        {
        }
        if (i == first)
            return false;
    }
    return i == text.size();
}

// Words strtod reads as values that are not finite.
bool NotFiniteWord(const std::string& text)
{
    std::string word = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
    for (char& c : word)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word == "nan" || word == "inf" || word == "infinity";
}
}  // namespace

// The value is rewritten without its leading zeros: the parser reads "010"
// as octal, and the docs promise decimal.
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
        if (first == text.size())
            return "\"" + text + "\" is not a whole number";
        for (size_t i = first; i < text.size(); ++i)
            if (!IsDigit(text[i]))
                return "\"" + text + "\" is not a whole number in decimal digits";
        const size_t significant = std::min(text.find_first_not_of('0', first), text.size() - 1);
        if (text.size() - significant > 12)
            return text + " is far out of range";
        text = text.substr(0, first) + text.substr(significant);
        if (text == "-0")
            text = "0";
        return std::string();
    },
    "", "decimal");

// The value is rewritten as the shortest text of the single-precision
// value it reads as: the parser then stores exactly that value, and a child
// given the same text reads the same (3.4028235e38, FLT_MAX's shortest
// form, lies above FLT_MAX as a double, and is FLT_MAX as a float).
const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
        if (NotFiniteWord(text))
            return text + " is not a finite single-precision number";
        if (!DecimalNumber(text))
        {
            char* end = nullptr;
            strtod(text.c_str(), &end);
            return "\"" + text + "\" is not a number" + (!text.empty() && *end == '\0' ? " in decimal digits" : "");
        }
        const float value = strtof(text.c_str(), nullptr);
        if (!std::isfinite(value))
            return text + " is not a finite single-precision number";
        text = FloatText(value);
        return std::string();
    },
    "", "finite");

const CLI::Validator
    kPath([](std::string& text) -> std::string { return text.empty() ? "the file name is empty" : std::string(); }, "",
          "path");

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
        ->transform(kFinite)
        ->check(NumberRange(kMinTimeout, kMaxTimeout))
        ->capture_default_str();
}

void AddDetentOptions(CLI::App& command, float* position, float* strength)
{
    command.add_option("--position", *position, "Tolvar Position P, written to pin 4 before initialising")
        ->type_name("P")
        ->transform(kFinite)
        ->capture_default_str();
    command.add_option("--strength", *strength, "Tolvar Strength S, written to pin 5 before initialising")
        ->type_name("S")
        ->transform(kFinite)
        ->capture_default_str();
}

CLI::Option* WholeNumber(CLI::Option* option, long long low, long long high)
{
    // A transform runs before the checks, whatever the order they are added.
    return option->transform(kDecimal)->check(WholeRange(low, high));
}

CLI::Option* AddReportOption(CLI::App& command, std::string* report, const std::string& what)
{
    return command.add_option("--report", *report, what)
        ->type_name("WHEN")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                ReportMode mode;
                return ParseReportMode(text, &mode) ? std::string() : "\"" + text + "\" is not now, later or never";
            },
            "", "report mode"))
        ->capture_default_str();
}

CLI::Option* AddPathOption(CLI::App& command, const std::string& name, std::string* path, const std::string& what)
{
    return command.add_option(name, *path, what)->type_name("FILE")->check(kPath);
}
