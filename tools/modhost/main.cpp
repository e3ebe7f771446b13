// modhost: drives a module file through its exports as a host does.
//
// One command per file. A command file defines Add<Name>Command (declared
// in commands.h), which adds its CLI11 subcommand with its options to the
// App below and, once that subcommand has been parsed, stores the function
// that runs it in `run`. A new command is one more file, one declaration in
// commands.h, one Add call here and one line in CMakeLists.txt. Commands
// that call into the module and end do so in a child process (module_run.h,
// or the validator's runner), so that no module can take modhost down with
// it or make it hang.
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
#include <shellapi.h>
#endif

#include "commands.h"
#include "exit_status.h"
#include "kx_version.h"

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
// Windows hands a program its arguments in the system's code page: a
// character outside it arrives as "?", and a file name holding one names
// no file. Such an argument is refused by name.
bool ArgumentsFitTheCodePage()
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return true;
    bool fit = true;
    for (int i = 1; i < count && fit; ++i)
    {
        BOOL lossy = FALSE;
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], -1, nullptr, 0, nullptr, &lossy);
        if (!lossy)
            continue;
        fit = false;
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> text(static_cast<size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        fprintf(stderr,
                "modhost: the argument \"%s\" holds characters that this system's code page (%u) cannot pass to "
                "a program; rename the file, or give a path without them\n",
                text.data(), GetACP());
    }
    LocalFree(wide);
    return fit;
}
#endif

// CLI11 takes its arguments last first.
int Parse(CLI::App& modhost, std::vector<std::string> arguments, const CommandRun& run)
{
    const std::string word = arguments.empty() ? std::string() : arguments[0];
    CLI::App* command = nullptr;
    for (CLI::App* candidate : modhost.get_subcommands([](const CLI::App*) { return true; }))
        if (candidate->get_name() == word)
            command = candidate;
    // The command word is checked before anything else is looked at.
    if (!word.empty() && word[0] != '-' && !command)
    {
        fprintf(stderr, "modhost: unknown command \"%s\" (commands: %s; see modhost --help)\n", word.c_str(),
                CommandNames(modhost).c_str());
        return exit_status::kUsage;
    }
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
        const std::string name = command ? "modhost " + command->get_name() : "modhost";
        fprintf(stderr, "%s: %s: %s (see %s --help)\n", name.c_str(), what.substr(0, what.find(':')).c_str(),
                what.find("missing") != std::string::npos ? "the value is missing" : "given more than once",
                name.c_str());
        return exit_status::kUsage;
    }
    catch (const CLI::ParseError& error)
    {
        const std::string name = command ? "modhost " + command->get_name() : "modhost";
        std::string what = error.what();
        for (char& c : what)
            if (c == '\n')
                c = ' ';
        fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), what.c_str(), name.c_str());
        return exit_status::kUsage;
    }
    // Extras are kept, so that the first one can be named in the order given.
    const CLI::App& parsed = command ? *command : modhost;
    const std::vector<std::string> extras =
        command && command->get_prefix_command() ? std::vector<std::string>() : parsed.remaining();
    if (!extras.empty())
    {
        const std::string name = command ? "modhost " + command->get_name() : "modhost";
        const std::string& first = extras[0];
        fprintf(stderr, "%s: %s \"%s\" (see %s --help)\n", name.c_str(),
                first.size() > 1 && first[0] == '-' ? "unknown option" : "unexpected argument", first.c_str(),
                name.c_str());
        return exit_status::kUsage;
    }
    if (!run)
    {
        fprintf(stderr, "modhost: a command is required (commands: %s; see modhost --help)\n",
                CommandNames(modhost).c_str());
        return exit_status::kUsage;
    }
    return run();
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
#if defined(_WIN32)
    // "\n" and nothing else at the end of every line, as on every other
    // platform: the two builds print byte for byte the same. (A child that
    // runs a module puts its stderr back in text mode: child_channel.h.)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (!ArgumentsFitTheCodePage())
        return exit_status::kUsage;
#endif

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
    return Parse(modhost, arguments, run);
}
