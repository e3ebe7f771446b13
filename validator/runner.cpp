#include "runner.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "child_process.h"
#include "host.h"
#include "module_file.h"
#include "options.h"
#include "pin_walk.h"
#include "registry.h"

namespace validator
{
namespace
{
std::string LineValue(const std::string& text, const std::string& key)
{
    std::string found;
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos)
    {
        if (at == 0 || text[at - 1] == '\n')
        {
            const size_t end = text.find('\n', at);
            found = text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
            while (!found.empty() && found.back() == '\r')
                found.pop_back();
        }
        at += key.size();
    }
    return found;  // the last one: a child names its latest step last
}

// The runtime's report of a failed assertion, if the child's stderr has one.
std::string AssertionLine(const std::string& err)
{
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.find("ssertion") != std::string::npos)
            return OneLine(line);
        start = end + 1;
    }
    return std::string();
}

std::string WithoutNotes(const std::string& err)
{
    std::string kept;
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.compare(0, 2, "@@") != 0 && !line.empty())
            kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

std::vector<std::string> ChildArguments(const std::string& check, const ValidateOptions& options)
{
    return {"--run-check",
            check,
            options.path,
            "--seed",
            std::to_string(options.seed),
            "--cycles",
            std::to_string(options.cycles),
            "--steps",
            std::to_string(options.steps),
            "--pins",
            std::to_string(options.pins)};
}

// A check may leave module objects alive on purpose (closing them is the
// lifecycle check's business), so the child ends at once once its report is
// out: no exit-time work that could run into the module or count its
// objects as leaks of the validator's.
[[noreturn]] void EndChild()
{
    fflush(stdout);
    fflush(stderr);
    _Exit(0);
}

}  // namespace

CheckResult Judge(const Check& check, const ValidateOptions& options)
{
    CheckResult result;
    result.name = check.name;
    const ChildOutcome child = RunSelf(ChildArguments(check.name, options), options.timeout);
    result.seconds = child.seconds;
    result.output = WithoutNotes(child.err);
    const std::string at = LineValue(child.err, "@@at ");
    const std::string assertion = AssertionLine(child.err);
    const std::string reported = LineValue(child.out, "@@result ");
    Status status = Status::Passed;
    const bool finished = child.ending == ChildOutcome::Exited && child.code == 0 && StatusFromName(reported, &status);

    if (child.ending == ChildOutcome::NotStarted)
    {
        result.status = Status::Crashed;
        result.detail = "the check's process did not start: " + child.error;
        return result;
    }
    if (child.ending == ChildOutcome::TimedOut)
    {
        result.status = Status::TimedOut;
        result.detail = Format("still running after %.0f s", options.timeout);
        result.request = at;
        return result;
    }
    if (finished)
    {
        result.status = status;
        result.detail = LineValue(child.out, "@@detail ");
        result.request = LineValue(child.out, "@@request ");
        return result;
    }
    // The child ended before it could report.
    if (check.death_text)
    {
        const bool said = !assertion.empty() && assertion.find(check.death_text) != std::string::npos;
        result.status = said ? Status::Passed : Status::Failed;
        result.detail = said ? "ended as the contract requires: " + assertion
                             : Format("ended (%s) without reporting the check \"%s\"%s%s", DescribeEnding(child).c_str(),
                                      check.death_text, assertion.empty() ? "" : "; it reported: ", assertion.c_str());
        if (!said)
            result.request = at;
        return result;
    }
    result.request = at;
    if (!assertion.empty() && assertion.find("IO_PATCH_STORE") != std::string::npos &&
        strcmp(check.name, "pin-descriptions") == 0)
    {
        // The binding checks its own descriptions after request 6 and ends
        // the process: the module's description breaks the rule.
        result.status = Status::Failed;
        result.detail = "a description breaks the patch-store rule (IO_PATCH_STORE on an input without IO_PRIVATE "
                        "or IO_UI_COMMUNICATION); the module's own contract check ended the process: " +
                        assertion;
        return result;
    }
    result.status = Status::Crashed;
    result.detail = assertion.empty() ? "the process ended: " + DescribeEnding(child)
                                      : "the process ended by a failed assertion: " + assertion;
    return result;
}

ProbeResult ProbeModule(const ValidateOptions& options)
{
    ProbeResult result;
    const ChildOutcome probe = RunSelf(ChildArguments("probe", options), options.timeout);
    if (probe.ending == ChildOutcome::NotStarted)
    {
        result.error = probe.error;
        return result;
    }
    result.error = LineValue(probe.out, "@@loaderror ");
    const std::string pins = LineValue(probe.out, "@@pins ");
    result.pins = pins.empty() ? -1 : atoi(pins.c_str());
    return result;
}

int RunCheckChild(const std::vector<std::string>& arguments)
{
    // --run-check NAME FILE [options]
    if (arguments.size() < 3)
        return 2;
    const Check* check = FindCheck(arguments[1]);
    ValidateOptions options;
    options.path = arguments[2];
    if (!ParseOptions(arguments, 3, &options, nullptr))
        return 2;
    PrepareChildForCrashes(StepNote);
    ModuleFile file;
    if (!file.Load(options.path))
    {
        printf("@@loaderror %s\n", OneLine(file.Error()).c_str());
        return 0;
    }
    if (!check)
    {
        // The parent's probe: how many pins the module describes, which
        // every check that writes pins needs. A module that ends the
        // process here leaves the count unknown.
        if (arguments[1] != "probe")
            return 2;
        int32_t count = -1;
        if (file.makeModule)
        {
            SetStepNote("counting the pin descriptions");
            AudioHost host(file.makeModule);
            if (host.Create())
            {
                const PinWalk walk = WalkPinDescriptions(host);
                count = walk.complete ? static_cast<int32_t>(walk.pins.size()) : kMaxPinDescriptions;
            }
        }
        printf("@@pins %" PRId32 "\n", count);
        EndChild();
    }
    CheckContext context(file, options);
    check->run(context);
    context.Print();
    EndChild();
}

}  // namespace validator
