#include "runner.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "contract_ending.h"
#include "crash_site.h"
#include "host.h"
#include "module_file.h"
#include "options.h"
#include "pin_walk.h"
#include "registry.h"
#include "se_contract.h"

namespace validator
{
namespace
{
using nlohmann::json;

const char kLoading[] = "loading the module";

// What the run's first look found; one run validates one file.
ProbeResult g_probe;


std::vector<std::string> ChildArguments(const std::string& check, const ValidateOptions& options)
{
    std::vector<std::string> arguments = {"--run-check",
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
    if (options.out_of_range)
        arguments.push_back("--out-of-range");
    return arguments;
}

// A result that the child wrote whole, parsed; null when it is not
// well-formed.
json ParseResult(const ChildOutcome& child)
{
    if (!child.has_result)
        return json();
    json parsed = json::parse(child.result, nullptr, false);
    return parsed.is_object() ? parsed : json();
}

std::string Text(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? OneLine(found->get<std::string>()) : std::string();
}

// The child's report, and its end: once its result is written it stops at
// once, with no exit-time work that could run into the module (a check may
// leave objects alive on purpose; closing them is the lifecycle check's
// business).
[[noreturn]] void Finish(const std::string& path, const json& result)
{
    CloseStepChannel();
    // A module's texts are bytes, not necessarily UTF-8: replaced, never a
    // reason to lose the result.
    const bool written = WriteChildResult(path, result.dump(-1, ' ', false, json::error_handler_t::replace));
    fflush(stdout);
    fflush(stderr);
    _Exit(written ? 0 : 2);
}
}  // namespace

bool ChildStatus(const std::string& name, Status* status)
{
    return StatusFromName(name, status) &&
           (*status == Status::Passed || *status == Status::Warning || *status == Status::Skipped ||
            *status == Status::Failed);
}

CheckResult Judge(const Check& check, const ValidateOptions& options)
{
    const ProbeResult& probe = g_probe;
    CheckResult result;
    result.name = check.name;
    if (!probe.hung_step.empty() && check.needs_objects)
    {
        if (probe.hung_check == check.name)
        {
            result.status = Status::TimedOut;
            result.seconds = probe.seconds;
            result.detail = Format("the first look at the module was still running after %g s", options.timeout);
            result.request = probe.hung_step;
        }
        else
        {
            result.status = Status::Skipped;
            result.detail = "not run: the first look at the module hung (see " + probe.hung_check + ")";
        }
        return result;
    }

    const ChildOutcome child = RunSelfWithResult(ChildArguments(check.name, options), options.timeout);
    result.seconds = child.seconds;
    result.output = child.err;
    // Where the child was, as it wrote it to its result file: a hint for
    // the report, never a result.
    std::string at;
    bool awaiting_end = false;
    ReadStep(child.partial, &at, &awaiting_end);
    const std::string assertion = AssertionReport(child.err, check.death_text);

    if (child.ending == ChildOutcome::NotStarted)
    {
        result.status = Status::Crashed;
        result.detail = "the check's process did not start: " + child.error;
        return result;
    }
    if (child.ending == ChildOutcome::TimedOut)
    {
        result.status = Status::TimedOut;
        result.detail = Format("still running after %g s", options.timeout);
        result.request = at;
        return result;
    }
    // Only a result that the check wrote whole, once it had ended, and a
    // process that then exited cleanly, count; what the process printed
    // never does.
    const json reported = ParseResult(child);
    Status status = Status::Passed;
    if (!reported.is_null() && child.ending == ChildOutcome::Exited && child.code == 0 &&
        ChildStatus(Text(reported, "status"), &status))
    {
        result.status = status;
        result.detail = Text(reported, "detail");
        result.request = Text(reported, "request");
        return result;
    }
    const std::string ending = DescribeEnding(child);
    const bool clean_exit = child.ending == ChildOutcome::Exited && child.code == 0;
    if (check.death_text)
    {
        // The contract's ending: at the step that awaits it, not a clean
        // exit, with the runtime's report of the expected check.
        const std::string report = ContractReport(child.err, check.death_text, ContractSource(check.death_text));
        if (!report.empty() && awaiting_end && !clean_exit)
        {
            result.status = Status::Passed;
            result.detail = "ended as the contract requires: " + report;
            return result;
        }
        result.status = Status::Failed;
        result.request = at;
        if (!awaiting_end)
            result.detail = Format("the process ended (%s) before the step in which the contract ends it",
                                   ending.c_str());
        else if (clean_exit)
            result.detail = "the process ended with exit status 0, which is not how the runtime's assertion routine "
                            "ends it; what it printed does not count";
        else
            result.detail = Format("ended (%s) without the runtime's report of the check \"%s\" from %s%s%s",
                                   ending.c_str(), check.death_text, ContractSource(check.death_text),
                                   assertion.empty() ? "" : "; it reported: ", assertion.c_str());
        return result;
    }
    result.request = at;
    const std::string rule = strcmp(check.name, "pin-descriptions") == 0 && !clean_exit
                                 ? ContractReport(child.err, SE_CHECK_PATCH_STORE_RULE, SE_SOURCE_AUDIO)
                                 : std::string();
    if (!rule.empty())
    {
        // The binding checks its own descriptions after request 6 and ends
        // the process: the module's description breaks the rule.
        result.status = Status::Failed;
        result.detail = "a description breaks the patch-store rule (IO_PATCH_STORE on an input without IO_PRIVATE "
                        "or IO_UI_COMMUNICATION); the module's own contract check ended the process: " +
                        rule;
        return result;
    }
    result.status = Status::Crashed;
    if (child.has_result && clean_exit)
        result.detail = "the check's result was not well formed";
    else if (child.has_result)
        result.detail = "the process ended (" + ending + ") after the check had written its result, which does "
                        "not count then";
    else if (!assertion.empty())
        result.detail = "the process ended by a failed assertion: " + assertion;
    else
        result.detail = "the process ended before the check did: " + ending;
    return result;
}

ProbeResult ProbeModule(const ValidateOptions& options)
{
    ProbeResult& result = g_probe;
    result = ProbeResult();
    const ChildOutcome probe = RunSelfWithResult(ChildArguments("probe", options), options.timeout);
    result.seconds = probe.seconds;
    if (probe.ending == ChildOutcome::NotStarted)
    {
        result.error = probe.error;
        return result;
    }
    const json reported = ParseResult(probe);
    if (!reported.is_null() && probe.ending == ChildOutcome::Exited && probe.code == 0)
    {
        result.error = Text(reported, "error");
        const auto pins = reported.find("pins");
        if (pins != reported.end() && pins->is_number_integer())
            result.pins = pins->get<int>();
        return result;
    }
    std::string step, found;
    bool awaiting_end = false;
    if (!ReadStep(probe.partial, &step, &awaiting_end, &found))
        step = kLoading;
    if (found.compare(0, 5, "pins ") == 0)
        result.pins = atoi(found.c_str() + 5);
    if (step == kLoading)
    {
        if (probe.ending == ChildOutcome::TimedOut)
            result.error = Format("cannot load %s: loading it did not end within %g s", options.path.c_str(),
                                  options.timeout);
        else
        {
            const std::string assertion = AssertionReport(probe.err);
            result.error = "cannot load " + options.path + ": the process ended (" + DescribeEnding(probe) +
                           ") while loading it" + (assertion.empty() ? "" : ": " + assertion);
        }
        return result;
    }
    if (probe.ending == ChildOutcome::TimedOut)
    {
        result.hung_step = step;
        result.hung_check = step.compare(0, 10, "makeModule") == 0 ? "creation" : "pin-descriptions";
    }
    // A module that ended the process after loading leaves the pin count
    // unknown; the checks show where it ends.
    return result;
}

int RunCheckChild(const std::vector<std::string>& given)
{
    // --run-check NAME FILE [options] --result-file PATH
    std::vector<std::string> arguments = given;
    if (arguments.size() < 5 || arguments[arguments.size() - 2] != "--result-file")
        return 2;
    const std::string result_path = arguments.back();
    arguments.resize(arguments.size() - 2);
    const Check* check = FindCheck(arguments[1]);
    if (!check && arguments[1] != "probe")
        return 2;
    ValidateOptions options;
    options.path = arguments[2];
    if (!ParseOptions(arguments, 3, &options, nullptr))
        return 2;
    OpenStepChannel(result_path);
    WriteStep(kLoading);
    PrepareChildForCrashes(nullptr);
    ModuleFile file;
    if (!file.Load(options.path))
    {
        if (!check)
            Finish(result_path, json{{"error", OneLine(file.Error())}});
        Finish(result_path, json{{"status", "FAILED"},
                                 {"detail", "the module did not load in the check's process: " + file.Error()}});
    }
    NoteCrashModule(reinterpret_cast<const void*>(file.makeModule));
    if (!check)
    {
        // The parent's probe: how many pins the module describes, which
        // every check that writes pins needs, and whether both sides can be
        // made. The objects stay alive: closing them is the lifecycle
        // check's business.
        int32_t count = -1;
        WriteStep("makeModule(0, 1) with a host callback");
        AudioHost* host = new AudioHost(file.makeModule);
        if (host->Create())
        {
            WriteStep("counting the pin descriptions (request 6 up to the first refusal)");
            const PinWalk walk = WalkPinDescriptions(*host);
            count = walk.complete ? static_cast<int32_t>(walk.pins.size()) : kMaxPinDescriptions;
        }
        // The count goes with the step: a module that ends the process in
        // makeModule(0, 2) leaves it known.
        WriteStep("makeModule(0, 2) with a host callback", false, "pins " + std::to_string(count));
        file.makeModule(0, SE_OBJECT_GUI, HostSide::CallbackEntry(), 0);
        Finish(result_path, json{{"error", ""}, {"pins", count}});
    }
    CheckContext context(file, options);
    WriteStep(std::string("the ") + check->name + " check's first steps");
    check->run(context);
    Finish(result_path, json{{"status", StatusName(context.status())},
                             {"detail", context.detail()},
                             {"request", context.request()}});
}

}  // namespace validator
