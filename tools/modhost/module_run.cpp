#include "module_run.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "child_channel.h"
#include "child_mode.h"
#include "crash_site.h"
#include "exit_status.h"
#include "command_line.h"
#include "file_hash.h"
#include "names.h"

namespace
{
// Set in the child only, by its mode (RunCommandChild).
std::string g_result_file;

// The runtime's report of a failed assertion, if the child left one, cut
// to a length that keeps the answer one readable line.
std::string AssertionLine(const std::string& line)
{
    return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}

int InChild(const ModuleRun& run)
{
    // The result file carries the step in progress until the result
    // replaces it: nothing the module writes to its streams can move it.
    if (!BeginChild(g_result_file))
    {
        fprintf(stderr, "modhost %s: --result-file %s: not a new, empty file\n", run.command, g_result_file.c_str());
        return exit_status::kUsage;
    }
    ModuleFile file;
    std::string result;
    if (!file.Load(run.path))
        result = "load\n" + file.Error();
    else
    {
        NoteCrashModule(reinterpret_cast<const void*>(file.makeModule));
        const ModuleAnswer answer = run.work(file);
        Step("reporting");
        result = (answer.done ? "done\n" : "refused\n") + answer.text;
    }
    FinishChild(g_result_file, result);
}
}  // namespace

void Step(const char* format, ...)
{
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    WriteStep(text);
}

void Append(std::string* text, const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < static_cast<int>(sizeof line))
    {
        *text += line;
        return;
    }
    std::vector<char> longer(static_cast<size_t>(length) + 1);
    va_start(arguments, format);
    vsnprintf(longer.data(), longer.size(), format, arguments);
    va_end(arguments);
    *text += longer.data();
}

int RunCommandChild(const std::vector<std::string>& arguments, const RunCommandLine& run_command)
{
    const size_t count = arguments.size();
    if (count < 3 || arguments[count - 2] != "--result-file" || arguments[count - 1].empty())
    {
        fprintf(stderr, "modhost child command: COMMAND FILE [options] --result-file PATH, the result file last\n");
        return exit_status::kUsage;
    }
    g_result_file = arguments[count - 1];
    return run_command(std::vector<std::string>(arguments.begin(), arguments.end() - 2));
}

bool InCommandChild()
{
    return !g_result_file.empty();
}

int RunOnModule(const ModuleRun& run)
{
    if (InCommandChild())
        return InChild(run);

    std::string resolved, error;
    FileIdentity identity;
    if (!ResolveModulePath(run.path, &resolved, &error, &identity))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    if (const OutputProblem problem = CheckOutputFiles(run.outputs, resolved, identity, &error);
        problem != OutputProblem::None)
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return problem == OutputProblem::NamesAnInput ? exit_status::kUsage : exit_status::kOutput;
    }
    const std::string sha256 = FileSha256(resolved, &error);
    if (sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s: %s\n", DisplayPath(resolved).c_str(), error.c_str());
        return exit_status::kUsage;
    }

    const std::string shown = DisplayPath(resolved);
    std::vector<std::string> arguments = {run.command, resolved};
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    const ChildEnd end = RunSelfWithResult(ChildCommandLine("command", arguments), run.timeout);
    const std::string& step = end.step.text;
    const bool loading = end.loading;
    const std::string at = step.empty() ? std::string() : " at: " + step;
    if (end.kind == ChildEnd::Answered)
    {
        const size_t line = end.result.find('\n');
        const std::string kind = end.result.substr(0, line);
        const std::string text = line == std::string::npos ? std::string() : end.result.substr(line + 1);
        if (kind == "load")
        {
            fprintf(stderr, "modhost: %s\n", text.c_str());
            return exit_status::kUsage;
        }
        fputs(run.header(shown, sha256).c_str(), stdout);
        if (kind == "refused")
        {
            fflush(stdout);
            fprintf(stderr, "modhost: %s\n", text.c_str());
            return exit_status::kFailureFound;
        }
        return run.deliver(text);
    }
    const std::string assertion = AssertionLine(end.assertion);
    const std::string said = assertion.empty() ? std::string() : "; it reported: " + assertion;
    switch (end.kind)
    {
    case ChildEnd::NotStarted:
        if (!HostFailure().empty())
            fprintf(stderr, "modhost: %s\n", HostFailure().c_str());
        else
            fprintf(stderr, "modhost: cannot start the process that runs the module: %s\n", end.ending.c_str());
        return exit_status::kNoChild;
    case ChildEnd::TimedOut:
        if (!end.step.named && !end.result_written)
        {
            // Under wine a process takes a while to start: a short limit
            // can end it before the module is even opened.
            fprintf(stderr,
                    "modhost: the process that runs the module did not get to load %s within %s s (--timeout)\n",
                    shown.c_str(), FloatText(static_cast<float>(run.timeout)).c_str());
            return exit_status::kTimedOut;
        }
        if (loading)
        {
            fprintf(stderr, "modhost: %s\n", LoadingFailure(shown, end, run.timeout).c_str());
            return exit_status::kUsage;
        }
        fprintf(stderr, "modhost: %s did not finish within %s s (--timeout)%s\n", shown.c_str(),
                FloatText(static_cast<float>(run.timeout)).c_str(), at.c_str());
        return exit_status::kTimedOut;
    case ChildEnd::Crashed:
    case ChildEnd::Aborted:
        if (loading)
        {
            fprintf(stderr, "modhost: %s\n", LoadingFailure(shown, end, run.timeout).c_str());
            return exit_status::kUsage;
        }
        if (end.kind == ChildEnd::Aborted)
        {
            fprintf(stderr, "modhost: %s ended the process (abort)%s%s\n", shown.c_str(), at.c_str(), said.c_str());
            return exit_status::kEnded;
        }
        fprintf(stderr, "modhost: %s crashed (%s)%s%s\n", shown.c_str(), end.ending.c_str(), at.c_str(), said.c_str());
        return exit_status::kCrashed;
    case ChildEnd::Exited:
        if (loading)
        {
            fprintf(stderr, "modhost: %s\n", LoadingFailure(shown, end, run.timeout).c_str());
            return exit_status::kUsage;
        }
        fprintf(stderr, "modhost: %s ended the process (%s) before %s finished%s%s\n", shown.c_str(),
                end.ending.c_str(), run.command, at.c_str(), said.c_str());
        return exit_status::kEnded;
    // Answered above; only a session child is stopped by its parent.
    case ChildEnd::Answered:
    case ChildEnd::Stopped: break;
    }
    return exit_status::kCrashed;
}
