// modhost: drives a module file through its exports as a host does.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "module_file.h"
#include "plot.h"
#include "runner.h"

namespace
{
int Usage()
{
    fprintf(stderr,
            "usage: modhost info FILE [--pins N]\n"
            "       modhost sweep FILE [--position P] [--strength S] [--steps N] [--report never|now|later]\n"
            "       modhost validate FILE [--only NAME[,NAME...]] [--seed N] [--cycles N] [--steps N]\n"
            "                             [--timeout SECONDS] [--json FILE] [--junit FILE]\n"
            "       modhost validate --list\n"
            "       modhost plot FILE [--position P] [--strength S] [--steps N] -o FILE.svg\n"
            "       modhost serve FILE [--port N] [--report now|later|never]\n");
    return 2;
}

bool ParseFloat(const char* text, float* out)
{
    char* end = nullptr;
    *out = strtof(text, &end);
    return end != text && *end == '\0';
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2)
    {
        const std::vector<std::string> rest(argv + 2, argv + argc);
        const std::string word = argv[1];
        if (word == "validate")
            return ValidateCommand(rest);
        if (word == "serve")
            return ServeCommand(rest);
        // The validator's children: one check each, in a process of its own.
        if (word == "--run-check")
            return validator::RunCheckChild(std::vector<std::string>(argv + 1, argv + argc));
    }
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    std::string output;

    float position = 0.5f;
    float strength = 0.1f;
    int steps = 20;
    bool steps_given = false;
    int32_t pins = 0;
    ReportMode mode = ReportMode::Never;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return Usage();
        ++i;
        if ((option == "-o" || option == "--output") && command == "plot")
        {
            output = value;
            continue;
        }
        if (option == "--position" && ParseFloat(value, &position))
            continue;
        if (option == "--strength" && ParseFloat(value, &strength))
            continue;
        if (option == "--steps" && (steps = atoi(value)) > 0)
        {
            steps_given = true;
            continue;
        }
        if (option == "--pins")
        {
            pins = atoi(value);
            continue;
        }
        if (option == "--report")
        {
            const std::string name = value;
            if (name == "never")
                mode = ReportMode::Never;
            else if (name == "now")
                mode = ReportMode::AtOnce;
            else if (name == "later")
                mode = ReportMode::Later;
            else
                return Usage();
            continue;
        }
        return Usage();
    }

    ModuleFile file;
    if (!file.Load(path))
    {
        fprintf(stderr, "modhost: %s\n", file.Error().c_str());
        return 2;
    }
    if (command == "info")
        return InfoCommand(file, path, pins);
    if (command == "sweep")
        return SweepCommand(file, position, strength, steps, mode);
    if (command == "plot")
    {
        if (output.empty())
            return Usage();
        PlotOptions plot;
        plot.position = position;
        plot.strength = strength;
        plot.steps = steps_given ? steps : plot.steps;
        plot.output = output;
        return WriteTransferPlot(file, plot) ? 0 : 1;
    }
    return Usage();
}
