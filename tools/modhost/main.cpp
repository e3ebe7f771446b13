// modhost: drives a module file through its exports as a host does.
//
// One command per file. A command file defines Add<Name>Command (declared
// in commands.h), which adds its CLI11 subcommand with its options to the
// App below and, once that subcommand has been parsed, stores the function
// that runs it in `run`. A new command is one more file, one declaration in
// commands.h, one Add call here and one line in CMakeLists.txt. Every
// command that calls into the module does so in a child process: info,
// sweep, plot and compare through module_run.h, validate one child per
// check (the validator's check_child.h), serve a session child that lives
// as long as its object (serve_child.h). No module can take modhost down
// with it or make it hang. Each child is modhost again in its hidden child mode
// (child_mode.h), which is run here before any command is parsed.
//
// Every answer to a bad command line is one line on stderr naming what was
// wrong, with exit status 2; --help and --version print to stdout with
// status 0 (exit_status.h has every status).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "child_mode.h"
#include "commands.h"
#include "exit_status.h"
#include "file_system.h"
#include "kx_version.h"
#include "run_folder.h"

#define MODHOST_VERSION KX_TOLVAR_VERSION

namespace
{
const char kVersion[] = "modhost " MODHOST_VERSION;

std::string CommandNames(const CLI::App& modhost)
{
    std::string names;
    for (const CLI::App* command : modhost.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

#if defined(_WIN32)
// The runtime's own splitting of the command line, as a wide main gets it.
// Not the shell's CommandLineToArgvW: the shell's library is a dozen more
// libraries to load, and every check's child under wine paid for them.
struct StartupInfo
{
    int new_mode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment, int wildcards,
                              StartupInfo* startup);

// Windows hands a program its arguments in the system's code page, where
// a character outside it is lost: they are read as the system keeps them,
// in UTF-16, and carried as UTF-8, as every path is (file_system.h).
std::vector<std::string> WideArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup = {0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0)
        return arguments;
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(WideToPath(wide[i]));
    return arguments;
}
#endif

// Set for the children, which use their parent's temporary folder: a
// child's command line starts with the child mode (child_mode.h).
bool g_child = false;

// The first word before "--" that looks like an option and is none of the
// command's; empty when there is none. Checked before CLI11 parses, so that
// every command answers it alike, whatever else is missing.
std::string UnknownOption(const CLI::App& command, const std::vector<std::string>& arguments)
{
    bool value_next = false;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& word = arguments[i];
        if (word == "--")
            break;
        if (value_next)
        {
            value_next = false;
            continue;
        }
        if (word.size() < 2 || word[0] != '-')
            continue;
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (name == "--help" || name == "-h" || name == "--version")
            continue;
        const CLI::Option* option = command.get_option_no_throw(name);
        if (!option)
            return word;
        value_next = equals == std::string::npos && option->get_items_expected_max() > 0 && !option->get_positional();
    }
    return std::string();
}

// What `Parse` has still to do after a part of it.
const int kGoOn = -1;

// The command word and the options, checked before CLI11 parses, so that
// every command answers them alike, whatever else is missing; the command
// named in *command (null when none is). Files after "--" are made safe.
int CheckWords(CLI::App& modhost, std::vector<std::string>& arguments, CLI::App** command)
{
    const std::string word = arguments.empty() ? std::string() : arguments[0];
    *command = nullptr;
    for (CLI::App* candidate : modhost.get_subcommands([](const CLI::App*) { return true; }))
        if (candidate->get_name() == word)
            *command = candidate;
    // The command word is checked before anything else is looked at.
    if (!word.empty() && word[0] != '-' && !*command)
    {
        fprintf(stderr, "modhost: unknown command \"%s\" (commands: %s; see modhost --help)\n", word.c_str(),
                CommandNames(modhost).c_str());
        return exit_status::kUsage;
    }
    if (!*command)
        return kGoOn;
    // After "--" every word is a file: one that starts with "-" is given as
    // "./-x.sem", the same file, so that CLI11 cannot take it for an option
    // where the mark only ends a list option's values.
    const auto mark = std::find(arguments.begin(), arguments.end(), std::string("--"));
    if (mark != arguments.end())
        for (auto file = mark + 1; file != arguments.end(); ++file)
            if (!file->empty() && (*file)[0] == '-')
                *file = "./" + *file;
    const std::string unknown = UnknownOption(**command, arguments);
    if (unknown.empty())
        return kGoOn;
    fprintf(stderr, "modhost %s: unknown option \"%s\" (see modhost %s --help)\n", (*command)->get_name().c_str(),
            DisplayText(unknown).c_str(), (*command)->get_name().c_str());
    return exit_status::kUsage;
}

// CLI11's parse, with the answers to --help, --version and what it
// refuses. CLI11 takes its arguments last first.
int ParseOptions(CLI::App& modhost, const CLI::App* command, std::vector<std::string> arguments)
{
    const std::string name = command ? "modhost " + command->get_name() : "modhost";
    std::reverse(arguments.begin(), arguments.end());
    try
    {
        modhost.parse(arguments);
    }
    catch (const CLI::CallForHelp&)
    {
        fputs(modhost.help().c_str(), stdout);
        return exit_status::kDone;
    }
    catch (const CLI::CallForVersion&)
    {
        printf("%s\n", kVersion);
        return exit_status::kDone;
    }
    catch (const CLI::ArgumentMismatch& error)
    {
        // CLI11 says "--steps: 1 required N missing" or "... At Most 1
        // required but received 2".
        const std::string what = error.what();
        fprintf(stderr, "%s: %s: %s (see %s --help)\n", name.c_str(), what.substr(0, what.find(':')).c_str(),
                what.find("missing") != std::string::npos ? "the value is missing" : "given more than once",
                name.c_str());
        return exit_status::kUsage;
    }
    catch (const CLI::ParseError& error)
    {
        std::string what = error.what();
        for (char& c : what)
            if (c == '\n')
                c = ' ';
        fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), what.c_str(), name.c_str());
        return exit_status::kUsage;
    }
    return kGoOn;
}

// A word left over once the command's options are parsed is a bad
// command line; extras are kept, so that the first one can be named in
// the order given.
int CheckExtras(const CLI::App& modhost, const CLI::App* command)
{
    const CLI::App& parsed = command ? *command : modhost;
    std::vector<std::string> extras =
        command && command->get_prefix_command() ? std::vector<std::string>() : parsed.remaining();
    // "--" ends the options; CLI11 keeps the mark itself among the extras.
    extras.erase(std::remove(extras.begin(), extras.end(), std::string("--")), extras.end());
    if (extras.empty())
        return kGoOn;
    const std::string name = command ? "modhost " + command->get_name() : "modhost";
    const std::string& first = extras[0];
    fprintf(stderr, "%s: %s \"%s\" (see %s --help)\n", name.c_str(),
            first.size() > 1 && first[0] == '-' ? "unknown option" : "unexpected argument", first.c_str(),
            name.c_str());
    return exit_status::kUsage;
}

// Parses a command line (argv[1] onwards) and runs its command.
int Parse(CLI::App& modhost, std::vector<std::string> arguments, const CommandRun& run)
{
    CLI::App* command = nullptr;
    int status = CheckWords(modhost, arguments, &command);
    if (status == kGoOn)
        status = ParseOptions(modhost, command, arguments);
    if (status == kGoOn)
        status = CheckExtras(modhost, command);
    if (status != kGoOn)
        return status;
    if (!run)
    {
        fprintf(stderr, "modhost: a command is required (commands: %s; see modhost --help)\n",
                CommandNames(modhost).c_str());
        return exit_status::kUsage;
    }
    std::string error;
    if (!g_child && !PrepareRunFolder(&error))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kNoChild;
    }
    return run();
}

// Output that cannot be written is never a success: standard output and
// standard error are checked as every report is, status 3 with one line
// naming the stream (exit_status.h). A status that already says what went
// wrong is kept.
int CheckedStreams(int status)
{
    std::string reason;
    if (!StandardStreamWritten(stdout, &reason))
    {
        fprintf(stderr, "modhost: cannot write standard output: %s\n", reason.c_str());
        StandardStreamWritten(stderr, &reason);
        return status == exit_status::kDone ? exit_status::kOutput : status;
    }
    if (!StandardStreamWritten(stderr, &reason))
        return status == exit_status::kDone ? exit_status::kOutput : status;
    return status;
}
}  // namespace

// An exception that escapes is a fault of modhost's own: the runtime's
// terminate() is the loud end it should have, so none is caught here.
int main(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments = WideArguments();
    // "\n" and nothing else at the end of every line, as on every other
    // platform: the two builds print byte for byte the same. (A child that
    // runs a module puts its stderr back in text mode: child_channel.h.)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    g_child = IsChildCommandLine(arguments);

    CLI::App modhost("Drives a module file through its two exports as a host does.", "modhost");
    // An absolute Unix path (under wine) is a file, not a "/option"; the
    // subcommands inherit this.
    modhost.allow_windows_style_options(false);
    modhost.set_version_flag("--version", kVersion);
    modhost.require_subcommand(0, 1);
    CommandRun run;
    AddInfoCommand(modhost, run);
    AddSweepCommand(modhost, run);
    AddPlotCommand(modhost, run);
    AddValidateCommand(modhost, run);
    AddServeCommand(modhost, run);
    AddCompareCommand(modhost, run);
    modhost.allow_extras();
    for (CLI::App* command : modhost.get_subcommands([](const CLI::App*) { return true; }))
    {
        command->set_version_flag("--version", kVersion);
        command->allow_extras();
    }
    const int status = IsChildCommandLine(arguments) ? RunChildMode(arguments,
                                                                    [&](const std::vector<std::string>& command_line) {
                                                                        return Parse(modhost, command_line, run);
                                                                    })
                                                     : Parse(modhost, arguments, run);
    // A child's streams are its module's, and its parent reads them.
    return g_child ? status : CheckedStreams(status);
}
