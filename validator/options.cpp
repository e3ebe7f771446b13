#include "options.h"

#include <stdio.h>
#include <stdlib.h>

#include "registry.h"

namespace validator
{
namespace
{
bool ParseCount(const std::string& text, long long low, long long high, long long* out)
{
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// A time limit in seconds, fractions allowed, from 0.1 s to a day.
bool ParseSeconds(const std::string& text, double* out)
{
    char* end = nullptr;
    const double value = strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.1 && value <= 86400.0))
        return false;
    *out = value;
    return true;
}
}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, size_t first, ValidateOptions* options, bool* list)
{
    for (size_t i = first; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        if (option == "--list" && list)
        {
            *list = true;
            continue;
        }
        if (option == "--out-of-range")
        {
            options->out_of_range = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return false;
        const std::string& value = arguments[++i];
        long long number = 0;
        if (option == "--only")
        {
            size_t start = 0;
            while (start <= value.size())
            {
                const size_t comma = value.find(',', start);
                const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!FindCheck(name))
                {
                    fprintf(stderr, "modhost: no check named \"%s\" (see --list)\n", name.c_str());
                    return false;
                }
                options->only.push_back(name);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        else if (option == "--seed" && ParseCount(value, 0, 4294967295LL, &number))
            options->seed = static_cast<uint32_t>(number);
        else if (option == "--cycles" && ParseCount(value, 1, 10000000, &number))
            options->cycles = static_cast<int>(number);
        else if (option == "--steps" && ParseCount(value, 1, 10000000, &number))
            options->steps = static_cast<int>(number);
        else if (option == "--pins" && ParseCount(value, -1, 4096, &number))
            options->pins = static_cast<int>(number);
        else if (option == "--timeout" && ParseSeconds(value, &options->timeout))
            continue;
        else if (option == "--json")
            options->json = value;
        else if (option == "--junit")
            options->junit = value;
        else
            return false;
    }
    return true;
}
}  // namespace validator
