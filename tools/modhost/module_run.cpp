#include "module_run.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "child_process.h"
#include "crash_site.h"
#include "exit_status.h"
#include "command_line.h"
#include "file_hash.h"
#include "names.h"

namespace
{
std::string g_result_file;  // set in the child only

// The runtime's report of a failed assertion, if the child left one, cut
// to a length that keeps the answer one readable line.
std::string AssertionLine(const std::string& err)
{
    const std::string line = AssertionReport(err);
    return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}

std::string Ending(const ChildOutcome& child)
{
#if defined(_WIN32)
    if (child.ending == ChildOutcome::Killed)
    {
        const unsigned code = static_cast<unsigned>(child.code);
        const char* name = code == 0xc0000005u   ? "access violation"
                           : code == 0xc0000094u ? "integer division by zero"
                           : code == 0xc00000fdu ? "stack overflow"
                           : code == 0xc000001du ? "illegal instruction"
                           : code == 0xc0000096u ? "privileged instruction"
                           : code == 0x80000003u ? "breakpoint"
                                                 : nullptr;
        char text[64];
        snprintf(text, sizeof text, "exception 0x%08x%s%s", code, name ? ", " : "", name ? name : "");
        const std::string site = CrashSite(child.err);
        return site.empty() ? std::string(text) : std::string(text) + " in " + site;
    }
#endif
    return DescribeEnding(child);
}

bool IsAbort(const ChildOutcome& child)
{
#if defined(_WIN32)
    (void)child;
    return false;
#else
    return child.ending == ChildOutcome::Killed && child.code == 6;  // SIGABRT
#endif
}

[[noreturn]] void EndChild()
{
    fflush(stdout);
    fflush(stderr);
    _Exit(0);
}

int InChild(const ModuleRun& run)
{
    // The result file carries the step in progress until the result
    // replaces it: nothing the module writes to its streams can move it.
    validator::OpenStepChannel(g_result_file);
    Step("loading the module");
    PrepareChildForCrashes(nullptr);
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
    validator::CloseStepChannel();
    if (!WriteChildResult(g_result_file, result))
        fprintf(stderr, "modhost: cannot write the result file %s\n", g_result_file.c_str());
    EndChild();
}
}  // namespace

void Step(const char* format, ...)
{
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    validator::WriteStep(text);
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

bool TakeChildArguments(std::vector<std::string>* arguments)
{
    std::vector<std::string>& a = *arguments;
    if (a.size() < 3 || a[0] != "--run-command" || a[a.size() - 2] != "--result-file")
        return false;
    g_result_file = a.back();
    a.pop_back();
    a.pop_back();
    a.erase(a.begin());
    return true;
}

int RunOnModule(const ModuleRun& run)
{
    if (!g_result_file.empty())
        return InChild(run);

    std::string resolved, error;
    if (!ResolveModulePath(run.path, &resolved, &error))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    for (const std::string& output : run.outputs)
        if (!CheckOutputFile(output, &error))
        {
            fprintf(stderr, "modhost: %s\n", error.c_str());
            return exit_status::kOutput;
        }
    const std::string sha256 = FileSha256(resolved, &error);
    if (sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s: %s\n", DisplayPath(resolved).c_str(), error.c_str());
        return exit_status::kUsage;
    }

    const std::string shown = DisplayPath(resolved);
    std::vector<std::string> arguments = {"--run-command", run.command, resolved};
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    const ChildOutcome child = RunSelfWithResult(arguments, run.timeout);
    std::string step;
    bool awaiting_end = false;
    if (!child.has_result && !validator::ReadStep(child.partial, &step, &awaiting_end))
        step.clear();
    const bool loading = step.empty() || step == "loading the module";
    const std::string at = step.empty() ? std::string() : " at: " + step;
    if (child.has_result)
    {
        const size_t line = child.result.find('\n');
        const std::string kind = child.result.substr(0, line);
        const std::string text = line == std::string::npos ? std::string() : child.result.substr(line + 1);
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
    const std::string assertion = AssertionLine(child.err);
    const std::string said = assertion.empty() ? std::string() : "; it reported: " + assertion;
    switch (child.ending)
    {
    case ChildOutcome::NotStarted:
        fprintf(stderr, "modhost: cannot start the process that runs the module: %s\n", child.error.c_str());
        return exit_status::kNoChild;
    case ChildOutcome::TimedOut:
        if (step.empty())
        {
            // Under wine a process takes a while to start: a short limit
            // can end it before the module is even opened.
            fprintf(stderr, "modhost: the process that runs the module did not get to load %s within %s s (--timeout)\n",
                    shown.c_str(), FloatText(static_cast<float>(run.timeout)).c_str());
            return exit_status::kTimedOut;
        }
        if (loading)
        {
            fprintf(stderr, "modhost: cannot load %s: loading it did not finish within %s s\n", shown.c_str(),
                    FloatText(static_cast<float>(run.timeout)).c_str());
            return exit_status::kUsage;
        }
        fprintf(stderr, "modhost: %s did not finish within %s s (--timeout)%s\n", shown.c_str(),
                FloatText(static_cast<float>(run.timeout)).c_str(), at.c_str());
        return exit_status::kTimedOut;
    case ChildOutcome::Killed:
        if (loading)
        {
            fprintf(stderr, "modhost: cannot load %s: the process crashed while loading it (%s)%s\n",
                    shown.c_str(), Ending(child).c_str(), said.c_str());
            return exit_status::kUsage;
        }
        if (IsAbort(child))
        {
            fprintf(stderr, "modhost: %s ended the process (abort)%s%s\n", shown.c_str(), at.c_str(),
                    said.c_str());
            return exit_status::kEnded;
        }
        fprintf(stderr, "modhost: %s crashed (%s)%s%s\n", shown.c_str(), Ending(child).c_str(), at.c_str(),
                said.c_str());
        return exit_status::kCrashed;
    case ChildOutcome::Exited:
        if (loading)
        {
            fprintf(stderr, "modhost: cannot load %s: the process ended while loading it (%s)%s\n",
                    shown.c_str(), Ending(child).c_str(), said.c_str());
            return exit_status::kUsage;
        }
        fprintf(stderr, "modhost: %s ended the process (%s) before %s finished%s%s\n", shown.c_str(),
                Ending(child).c_str(), run.command, at.c_str(), said.c_str());
        return exit_status::kEnded;
    }
    return exit_status::kCrashed;
}
