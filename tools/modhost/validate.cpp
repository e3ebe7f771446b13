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
    // The hidden child mode: the check to run and the parent's result file.
    std::string run_check;
    std::string result_file;
};

// "a,b,c" as names of checks; an unknown one is refused by name.
const CLI::Validator kCheckNames([](std::string& text) { return CheckNamesError(text); }, "", "check names");

// validate's options, bound to *options; the seed option is answered so
// the command can tell whether one was given.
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

// The hidden child mode, internal: each check's process, and the first
// look's, is `modhost validate FILE --run-check NAME [options] --pins N
// --result-file PATH`. No group: hidden from --help.
void AddChildMode(CLI::App& command, ValidateCommandOptions* options)
{
    command.add_option("--run-check", options->run_check)->group("");
    command.add_option("--result-file", options->result_file)->group("");
    command.add_option("--pins", options->validate.pins)
        ->check(kDecimal)
        ->check(WholeRange(-1, kMaxChildPins))
        ->group("");
}
int Validate(ValidateCommandOptions& command)
{
    ValidateOptions& options = command.validate;
    const bool child = !command.run_check.empty();
    if (child != !command.result_file.empty() || (!child && options.pins != -1))
    {
        fprintf(stderr, "modhost validate: --run-check, --result-file and --pins are internal; the first two go "
                        "together\n");
        return exit_status::kUsage;
    }
    if (child)
    {
        options.path = command.path;
        return RunCheckChild(command.run_check, options, command.result_file);
    }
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
    if (!ResolveModulePath(command.path, &options.path, &error))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    for (const std::string* output : {&options.json, &options.junit})
        if (!output->empty() && !CheckOutputFile(*output, &error))
        {
            fprintf(stderr, "modhost: %s\n", error.c_str());
            return exit_status::kOutput;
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
        results.push_back(Judge(check, options, probe));
        PrintResult(options, results.back());
    }
    const Tally tally = Count(results);
    PrintTally(tally);
    fflush(stdout);
    if (!options.json.empty() && !WriteJson(options.json, options, header, results))
    {
        fprintf(stderr, "modhost: cannot write %s: %s\n", DisplayPath(options.json).c_str(), strerror(errno));
        return exit_status::kOutput;
    }
    if (!options.junit.empty() && !WriteJunit(options.junit, options, header, results))
    {
        fprintf(stderr, "modhost: cannot write %s: %s\n", DisplayPath(options.junit).c_str(), strerror(errno));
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
    AddChildMode(*validate, options.get());
    validate->callback([options, seed, &run] {
        options->seeded = seed->count() > 0;
        run = [options] { return Validate(*options); };
    });
}
