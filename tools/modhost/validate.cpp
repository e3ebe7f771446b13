// modhost validate: proves that a module file keeps the host contract, by
// named checks run in child processes, a finding always from a child of the
// check's own. Works on any module file of the format. This file holds the
// command's options and its hidden child mode, the preparing of the module
// and report files, the console sink the validator's Run hands each line
// to, and the end of the report (tally, report files, exit status).
#include <stdio.h>
#include <errno.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "file_hash.h"
#include "module_file.h"
#include "options.h"
#include "registry.h"
#include "report.h"
#include "text_lines.h"
#include "run.h"
#include "check_child.h"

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

// "a,b,c" as names of checks; an unknown one is refused by name.
const CLI::Validator kCheckNames([](std::string& text) { return CheckNamesError(text); }, "", "check names");

// Binds one of validate's described options to its value.
struct Bind
{
    CLI::App& command;
    const OptionRow& row;
    CLI::Option* operator()(std::vector<std::string>& value) const
    {
        return command.add_option(row.name, value, Help())->check(kCheckNames)->delimiter(',');
    }
    CLI::Option* operator()(uint32_t& value) const { return Whole(command.add_option(row.name, value, Help())); }
    CLI::Option* operator()(int& value) const { return Whole(command.add_option(row.name, value, Help())); }
    CLI::Option* operator()(double& value) const { return AddTimeoutOption(command, &value, Help(), row.name); }
    CLI::Option* operator()(bool& value) const { return command.add_flag(row.name, value, Help()); }
    // The string options name output files.
    CLI::Option* operator()(std::string& value) const
    {
        return command.add_option(row.name, value, Help())->check(kPath);
    }

    std::string Help() const { return row.help ? row.help : ""; }
    CLI::Option* Whole(CLI::Option* option) const { return WholeNumber(option, row.low, row.high); }
};

// validate's options, bound to *options as they are described
// (options.h): the internal ones (no help, for a check's child) only with
// `internal`. Answers the option picked from the clock when not given, so
// the command can tell whether it was.
CLI::Option* AddValidateOptions(CLI::App& command, ValidateOptions* options, bool internal)
{
    CLI::Option* from_clock = nullptr;
    for (const OptionRow& row : ValidateOptionRows())
    {
        if (!row.help && !internal)
            continue;
        CLI::Option* option = std::visit([&](auto field) { return Bind{command, row}(options->*field); }, row.field);
        if (row.value_name)
            option->type_name(row.value_name);
        if (row.use & kShowDefault)
            option->capture_default_str();
        if (row.use & kFromClock)
            from_clock = option;
    }
    return from_clock;
}

// The console's report, line by line as the run hands them on.
class Console final : public Sink
{
public:
    explicit Console(const Header& header) : m_header(header) {}
    void Begin(const ValidateOptions& shown) override
    {
        m_shown = shown;
        PrintHeader(m_shown, m_header);
    }
    void Line(const CheckResult& result) override { PrintResult(m_shown, result); }

private:
    const Header& m_header;
    ValidateOptions m_shown;
};

// The module file and the report files, made ready for a run: the children
// load the file by the path put in options->path, and the report and its
// repro lines show it, the very file named wherever modhost runs from.
// Returns the exit status when the command ends here, or -1.
int Prepare(const std::string& given, ValidateOptions* options, Header* header)
{
    std::string error;
    FileIdentity identity;
    if (!ResolveModulePath(given, &options->path, &error, &identity))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    if (const OutputProblem problem =
            CheckOutputFiles({options->json, options->junit}, options->path, identity, &error);
        problem != OutputProblem::None)
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return problem == OutputProblem::NamesAnInput ? exit_status::kUsage : exit_status::kOutput;
    }
    header->sha256 = FileSha256(options->path, &error);
    if (header->sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s: %s\n", DisplayPath(options->path).c_str(), error.c_str());
        return exit_status::kUsage;
    }
    header->architecture = Architecture();
    header->platform = Platform();
    return -1;
}

// The end of the report: the tally, the report files, and the status.
int Report(const Summary& summary, const Header& header)
{
    if (summary.ending == Summary::HostFailed)
    {
        fflush(stdout);
        fprintf(stderr, "modhost: %s\n", summary.error.c_str());
        return exit_status::kNoChild;
    }
    if (summary.ending == Summary::Unloadable)
    {
        fprintf(stderr, "modhost: %s\n", summary.error.c_str());
        return exit_status::kUsage;
    }
    const Tally tally = Count(summary.results);
    PrintTally(tally);
    fflush(stdout);
    const ValidateOptions& shown = summary.shown;
    std::string error;
    if ((!shown.json.empty() && !WriteJson(shown.json, shown, header, summary.results, &error)) ||
        (!shown.junit.empty() && !WriteJunit(shown.junit, shown, header, summary.results, &error)))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kOutput;
    }
    return tally.Success() ? exit_status::kDone : exit_status::kFailureFound;
}

int Validate(ValidateCommandOptions& command)
{
    ValidateOptions& options = command.validate;
    if (command.list)
    {
        // Each check with the rule it holds and where the format states it.
        for (const Check& check : AllChecks())
            printf("%-24s %s [%s]\n", check.name, check.summary, check.basis);
        return exit_status::kDone;
    }
    if (command.path.empty())
    {
        fprintf(stderr, "modhost validate: FILE is required (see modhost validate --help)\n");
        return exit_status::kUsage;
    }
    if (!command.seeded)
        options.seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock() * 2654435761u);
    Header header;
    if (const int status = Prepare(command.path, &options, &header); status >= 0)
        return status;
    Console console(header);
    return Report(Run(options, console), header);
}
}  // namespace

void AddValidateCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<ValidateCommandOptions>();
    CLI::App* validate =
        modhost.add_subcommand("validate", "whether a module file keeps the host contract (any module file)");
    validate->footer("Proves that a module file keeps the host contract: the checks in child processes, every finding "
                     "from a child of the check's own, a line per check, SUCCESS or FAILURE. Works on any module file "
                     "of the format.");
    validate->add_option("FILE", options->path, "the module file");
    validate->add_flag("--list", options->list, "name the checks and stop");
    CLI::Option* seed = AddValidateOptions(*validate, &options->validate, false);
    validate->callback([options, seed, &run] {
        options->seeded = seed->count() > 0;
        run = [options] { return Validate(*options); };
    });
}

int RunCheckChildMode(const std::vector<std::string>& arguments, const RunCommandLine&)
{
    // The result file comes last, as RunSelfWithResult adds it.
    const size_t count = arguments.size();
    if (count < 4 || arguments[count - 2] != "--result-file" || arguments[count - 1].empty())
    {
        fprintf(stderr, "modhost child check: FILE NAMES [options] --result-file PATH, the result file last\n");
        return exit_status::kUsage;
    }
    CLI::App mode("a check's child", "modhost child check");
    mode.allow_windows_style_options(false);
    mode.set_help_flag();
    std::string names;
    ValidateOptions options;
    mode.add_option("FILE", options.path)->required();
    mode.add_option("NAMES", names)->required();
    AddValidateOptions(mode, &options, true);
    std::vector<std::string> words(arguments.begin(), arguments.end() - 2);
    // CLI11 takes its arguments last first.
    std::reverse(words.begin(), words.end());
    try
    {
        mode.parse(words);
    }
    catch (const CLI::ParseError& error)
    {
        fprintf(stderr, "modhost child check: %s\n", OneLine(error.what()).c_str());
        return exit_status::kUsage;
    }
    return RunCheckChild(names, options, arguments[count - 1]);
}
