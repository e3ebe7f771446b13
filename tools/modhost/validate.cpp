// modhost validate: proves that a module file keeps the host contract, by
// named checks that each run in a child process of their own.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "file_hash.h"
#include "module_file.h"
#include "options.h"
#include "registry.h"
#include "report.h"
#include "runner.h"

using namespace validator;

namespace
{
int ValidateUsage()
{
    fprintf(stderr,
            "usage: modhost validate FILE [--only NAME[,NAME...]] [--seed N] [--cycles N] [--steps N]\n"
            "                             [--timeout SECONDS] [--out-of-range] [--json FILE] [--junit FILE]\n"
            "       modhost validate --list\n");
    return 2;
}

}  // namespace

int ValidateCommand(const std::vector<std::string>& arguments)
{
    ValidateOptions options;
    bool list = false;
    size_t first = 0;
    if (!arguments.empty() && arguments[0].compare(0, 2, "--") != 0)
    {
        options.path = arguments[0];
        first = 1;
    }
    if (!ParseOptions(arguments, first, &options, &list))
        return ValidateUsage();
    if (list)
    {
        for (const Check& check : AllChecks())
            printf("%-24s %s\n", check.name, check.summary);
        return 0;
    }
    if (options.path.empty())
        return ValidateUsage();
    bool seeded = false;
    for (size_t i = first; i < arguments.size(); ++i)
        seeded = seeded || arguments[i] == "--seed";
    if (!seeded)
        options.seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock() * 2654435761u);

    Header header;
    std::string resolved, error;
    if (ResolveModulePath(options.path, &resolved, &error))
        header.sha256 = FileSha256(resolved);
    if (header.sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s\n", options.path.c_str());
        return 2;
    }
    header.architecture = Architecture();
    header.platform = Platform();

    // Loading and counting the pins happen in a child as well: a module
    // may already misbehave there.
    const ProbeResult probe = ProbeModule(options);
    if (!probe.error.empty())
    {
        fprintf(stderr, "modhost: %s\n", probe.error.c_str());
        return 2;
    }
    options.pins = probe.pins;

    PrintHeader(options, header);
    std::vector<CheckResult> results;
    for (const Check& check : AllChecks())
    {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), check.name) == options.only.end())
            continue;
        results.push_back(Judge(check, options));
        PrintResult(options, results.back());
    }
    const Tally tally = Count(results);
    PrintTally(tally);
    if (!options.json.empty() && !WriteJson(options.json, options, header, results))
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.json.c_str());
        return 2;
    }
    if (!options.junit.empty() && !WriteJunit(options.junit, options, header, results))
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.junit.c_str());
        return 2;
    }
    return tally.Success() ? 0 : 1;
}
