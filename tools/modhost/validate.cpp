// modhost validate: proves that a module file keeps the host contract, by
// named checks that each run in a child process of their own. Works on any
// module file of the format.
#include <stdio.h>
#include <errno.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "file_hash.h"
#include "module_file.h"
#include "options.h"
#include "registry.h"
#include "report.h"
#include "runner.h"

using namespace validator;

namespace
{
struct ValidateCommandOptions
{
    ValidateOptions validate;
    std::string path;
    bool list = false;
    bool seeded = false;
};

int Validate(ValidateCommandOptions& command)
{
    ValidateOptions& options = command.validate;
    if (command.list)
    {
        for (const Check& check : AllChecks())
            printf("%-24s %s\n", check.name, check.summary);
        return exit_status::kDone;
    }
    if (command.path.empty())
    {
        fprintf(stderr, "modhost validate: FILE is required (see modhost validate --help)\n");
        return exit_status::kUsage;
    }
    if (!command.seeded)
        options.seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock() * 2654435761u);

    // The children load the file by this name, and the report and its repro
    // lines show it: the very file named, wherever modhost runs from.
    std::string error;
    FileIdentity identity;
    if (!ResolveModulePath(command.path, &options.path, &error, &identity))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    if (const OutputProblem problem = CheckOutputFiles({options.json, options.junit}, options.path, identity, &error);
        problem != OutputProblem::None)
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return problem == OutputProblem::NamesAnInput ? exit_status::kUsage : exit_status::kOutput;
    }
    Header header;
    header.sha256 = FileSha256(options.path, &error);
    if (header.sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s: %s\n", DisplayPath(options.path).c_str(), error.c_str());
        return exit_status::kUsage;
    }
    header.architecture = Architecture();
    header.platform = Platform();

    // Loading and counting the pins happen in a child as well: a module
    // may already misbehave there.
    const ProbeResult probe = ProbeModule(options);
    if (!probe.error.empty())
    {
        fprintf(stderr, "modhost: %s\n", probe.error.c_str());
        return exit_status::kUsage;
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
    fflush(stdout);
    if ((!options.json.empty() && !WriteJson(options.json, options, header, results, &error)) ||
        (!options.junit.empty() && !WriteJunit(options.junit, options, header, results, &error)))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kOutput;
    }
    return tally.Success() ? exit_status::kDone : exit_status::kFailureFound;
}
}  // namespace

void AddValidateCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<ValidateCommandOptions>();
    CLI::App* validate = modhost.add_subcommand("validate", "whether a module file keeps the host contract (any module file)");
    validate->footer("Proves that a module file keeps the host contract: every check in a child process of its own, "
                    "a line per check, SUCCESS or FAILURE. Works on any module file of the format.");
    validate->add_option("FILE", options->path, "the module file");
    validate->add_flag("--list", options->list, "name the checks and stop");
    CLI::Option* seed = AddValidateOptions(*validate, &options->validate);
    validate->callback([options, seed, &run] {
        options->seeded = seed->count() > 0;
        run = [options] { return Validate(*options); };
    });
}
