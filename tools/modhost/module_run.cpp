// The runs on a module (module_run.h): the child's work and its result
// file, the child mode "command", and the parent's reading of how the
// child ended into a ModuleOutcome and, for RunOnModule, its printing; and
// the helpers Step and Append.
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

int RunModuleWork(const ModuleRun& run)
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
int RunWithResultFile(const std::vector<std::string>& arguments, const char* usage,
                      const std::function<int(const std::vector<std::string>&)>& run)
{
    const size_t count = arguments.size();
    if (count < 3 || arguments[count - 2] != "--result-file" || arguments[count - 1].empty())
    {
        fprintf(stderr, "%s\n", usage);
        return exit_status::kUsage;
    }
    g_result_file = arguments[count - 1];
    return run(std::vector<std::string>(arguments.begin(), arguments.end() - 2));
}

int RunCommandChild(const std::vector<std::string>& arguments, const RunCommandLine& run_command)
{
    return RunWithResultFile(arguments,
                             "modhost child command: COMMAND FILE [options] --result-file PATH, the result file last",
                             run_command);
}

bool InCommandChild()
{
    return !g_result_file.empty();
}

namespace
{
ModuleOutcome Outcome(ModuleOutcome::Kind kind, int status, const std::string& problem, ModuleOutcome outcome)
{
    outcome.kind = kind;
    outcome.status = status;
    outcome.problem = problem;
    return outcome;
}

// The path resolved, the outputs checked and the file hashed, into
// `outcome`; false, with the outcome saying why, when one of them fails.
bool Prepare(const ModuleRun& run, ModuleOutcome* outcome)
{
    std::string error;
    FileIdentity identity;
    if (!ResolveModulePath(run.path, &outcome->resolved, &error, &identity))
    {
        *outcome = Outcome(ModuleOutcome::Unusable, exit_status::kUsage, error, *outcome);
        return false;
    }
    if (const OutputProblem problem = CheckOutputFiles(run.outputs, outcome->resolved, identity, &error);
        problem != OutputProblem::None)
    {
        *outcome = problem == OutputProblem::NamesAnInput
                       ? Outcome(ModuleOutcome::Unusable, exit_status::kUsage, error, *outcome)
                       : Outcome(ModuleOutcome::NoOutput, exit_status::kOutput, error, *outcome);
        return false;
    }
    outcome->shown = DisplayPath(outcome->resolved);
    outcome->sha256 = FileSha256(outcome->resolved, &error);
    if (outcome->sha256.empty())
    {
        *outcome = Outcome(ModuleOutcome::Unusable, exit_status::kUsage, "cannot read " + outcome->shown + ": " + error,
                           *outcome);
        return false;
    }
    return true;
}

// What a child's answer says: the work's output, or why there is none.
ModuleOutcome FromAnswer(const ChildEnd& end, const ModuleOutcome& outcome)
{
    const size_t line = end.result.find('\n');
    const std::string kind = end.result.substr(0, line);
    const std::string text = line == std::string::npos ? std::string() : end.result.substr(line + 1);
    if (kind == "load")
        return Outcome(ModuleOutcome::Unusable, exit_status::kUsage, text, outcome);
    if (kind == "refused")
        return Outcome(ModuleOutcome::Refused, exit_status::kFailureFound, text, outcome);
    ModuleOutcome done = Outcome(ModuleOutcome::Answered, exit_status::kDone, std::string(), outcome);
    done.text = text;
    return done;
}

// What a child that did not answer comes to, in the words every command
// uses for it.
ModuleOutcome FromEnding(const ModuleRun& run, const ChildEnd& end, const ModuleOutcome& outcome)
{
    const std::string& shown = outcome.shown;
    const std::string at = end.step.text.empty() ? std::string() : " at: " + end.step.text;
    const std::string assertion = AssertionLine(end.assertion);
    const std::string said = assertion.empty() ? std::string() : "; it reported: " + assertion;
    const std::string limit = FloatText(static_cast<float>(run.timeout));
    if (end.kind == ChildEnd::NotStarted)
        return Outcome(ModuleOutcome::NoChild, exit_status::kNoChild,
                       !HostFailure().empty() ? HostFailure()
                                              : "cannot start the process that runs the module: " + end.ending,
                       outcome);
    // Under wine a process takes a while to start: a short limit can end
    // it before the module is even opened.
    if (end.kind == ChildEnd::TimedOut && !end.step.named && !end.result_written)
        return Outcome(ModuleOutcome::TimedOut, exit_status::kTimedOut,
                       "the process that runs the module did not get to load " + shown + " within " + limit +
                           " s (--timeout)",
                       outcome);
    if (end.loading)
        return Outcome(ModuleOutcome::Unusable, exit_status::kUsage, LoadingFailure(shown, end, run.timeout), outcome);
    switch (end.kind)
    {
    case ChildEnd::TimedOut:
        return Outcome(ModuleOutcome::TimedOut, exit_status::kTimedOut,
                       shown + " did not finish within " + limit + " s (--timeout)" + at, outcome);
    case ChildEnd::Aborted:
        return Outcome(ModuleOutcome::Ended, exit_status::kEnded, shown + " ended the process (abort)" + at + said,
                       outcome);
    case ChildEnd::Crashed:
        return Outcome(ModuleOutcome::Crashed, exit_status::kCrashed,
                       shown + " crashed (" + end.ending + ")" + at + said, outcome);
    case ChildEnd::Exited:
    // Only a session child is stopped by its parent; an answer is read
    // before this.
    case ChildEnd::Stopped:
    case ChildEnd::Answered:
    case ChildEnd::NotStarted: break;
    }
    return Outcome(ModuleOutcome::Ended, exit_status::kEnded,
                   shown + " ended the process (" + end.ending + ") before " + run.command + " finished" + at + said,
                   outcome);
}
}  // namespace

ModuleOutcome RunModule(const ModuleRun& run)
{
    ModuleOutcome outcome;
    if (!Prepare(run, &outcome))
        return outcome;
    std::vector<std::string> arguments;
    if (std::string(run.mode) == kCommandChildMode)
        arguments.push_back(run.command);
    arguments.push_back(outcome.resolved);
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    const ChildEnd end = RunSelfWithResult(ChildCommandLine(run.mode, arguments), run.timeout);
    return end.kind == ChildEnd::Answered ? FromAnswer(end, outcome) : FromEnding(run, end, outcome);
}

int RunOnModule(const ModuleRun& run)
{
    if (InCommandChild())
        return RunModuleWork(run);
    const ModuleOutcome outcome = RunModule(run);
    if (outcome.kind == ModuleOutcome::Answered || outcome.kind == ModuleOutcome::Refused)
        fputs(run.header(outcome.shown, outcome.sha256).c_str(), stdout);
    if (outcome.kind == ModuleOutcome::Answered)
        return run.deliver(outcome.text);
    fflush(stdout);
    fprintf(stderr, "modhost: %s\n", outcome.problem.c_str());
    return outcome.status;
}
