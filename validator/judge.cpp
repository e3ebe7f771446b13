// What the parent judges (judge.h): a check's child started and its ending
// judged, a group's child judged together or its checks each alone, and
// the first look, taken once in a child of its own or read from a group's
// child that ended in it.
#include "judge.h"

#include "check_child.h"
#include "child_channel.h"
#include "child_result.h"
#include "contract_ending.h"
#include "module_file.h"
#include "options.h"
#include "registry.h"

namespace validator
{
namespace
{
// Starts the child that runs `names` (one check, a group "a,b,c", or the
// first look) with `options`, by its command line (check_child.h), and
// answers how it ended: every child of a run is started here.
ChildEnd RunChild(const std::string& names, const ValidateOptions& options)
{
    std::vector<std::string> arguments = {options.path, names};
    const std::vector<std::string> words = OptionWords(options, kToChild);
    arguments.insert(arguments.end(), words.begin(), words.end());
    return RunSelfWithResult(ChildCommandLine(kCheckChildMode, arguments), options.timeout);
}
}  // namespace

CheckResult Judge(const Check& check, const ValidateOptions& options, const FirstLookResult& looked)
{
    CheckResult result;
    result.name = check.name;
    if (looked.hung_in != FirstLookPart::None && check.needs_objects)
    {
        if (check.answers_for == looked.hung_in)
        {
            result.status = Status::TimedOut;
            result.seconds = looked.seconds;
            result.detail = Format("the first look at the module was still running after %g s", options.timeout);
            result.request = looked.hung_step;
        }
        else
        {
            result.status = Status::Skipped;
            const Check* owner = CheckAnswering(looked.hung_in);
            result.detail = std::string("not run: the first look at the module hung") +
                            (owner ? std::string(" (see ") + owner->name + ")" : std::string());
        }
        return result;
    }

    return JudgeEnding(check, options, RunChild(check.name, options));
}

namespace
{
// A check that the contract ends the process in, without a result that
// counts: passed when it ended as the contract requires, at the step that
// awaits the ending, not a clean exit, with the runtime's report of the
// expected check.
CheckResult JudgeContractEnding(const Check& check, const ChildEnd& end, CheckResult result)
{
    const std::string& at = end.step.text;
    const bool awaiting_end = end.step.awaiting_end;
    const std::string& ending = end.ending;
    const std::string report = ContractReport(end.err, check.death_text, ContractSource(check.death_text));
    if (!report.empty() && awaiting_end && !end.CleanExit())
    {
        result.status = Status::Passed;
        result.detail = "ended as the contract requires: " + report;
        return result;
    }
    result.request = at;
    if (check.trusts_host && awaiting_end)
    {
        // A bound only this project's binding checks: a module without it
        // keeps the format, whatever the breach then does to it.
        result.status = Status::Warning;
        const char* what = end.kind == ChildEnd::TimedOut                                   ? "left it running"
                           : end.kind == ChildEnd::Crashed || end.kind == ChildEnd::Aborted ? "crashed it"
                                                                                            : "ended the process";
        result.detail = Format("%s: %s %s (%s); this binding ends the process there with its own check, which "
                               "the format leaves to the host",
                               check.trusts_host, at.c_str(), what, ending.c_str());
        return result;
    }
    result.status = Status::Failed;
    if (!awaiting_end)
        result.detail = Format("the process ended (%s) before the step in which the contract ends it", ending.c_str());
    else if (end.CleanExit())
        result.detail = "the process ended with exit status 0, which is not how the runtime's assertion routine "
                        "ends it; what it printed does not count";
    else
        result.detail = Format("ended (%s) without the runtime's report of the check \"%s\" from %s%s%s",
                               ending.c_str(), check.death_text, ContractSource(check.death_text),
                               end.assertion.empty() ? "" : "; it reported: ", end.assertion.c_str());
    return result;
}

// An ordinary check without a result that counts: the module's own contract
// check ending the process on the breach the check looks for is a failure,
// anything else a crash, worded by what is known of it.
CheckResult JudgeNoAnswer(const Check& check, const ChildEnd& end, CheckResult result)
{
    result.request = end.step.text;
    const std::string rule =
        check.own_contract_check && !end.CleanExit()
            ? ContractReport(end.err, check.own_contract_check, ContractSource(check.own_contract_check))
            : std::string();
    if (!rule.empty())
    {
        result.status = Status::Failed;
        result.detail =
            std::string(check.own_contract_breach) + "; the module's own contract check ended the process: " + rule;
        return result;
    }
    result.status = Status::Crashed;
    if (end.result_written && end.CleanExit())
        result.detail = "the check's result was not well formed";
    else if (end.result_written)
        result.detail = "the process ended (" + end.ending +
                        ") after the check had written its result, which does "
                        "not count then";
    else if (!end.assertion.empty())
        result.detail = "the process ended by a failed assertion: " + end.assertion;
    else
        result.detail = "the process ended before the check did: " + end.ending;
    return result;
}
}  // namespace

CheckResult JudgeEnding(const Check& check, const ValidateOptions& options, const ChildEnd& child)
{
    CheckResult result;
    result.name = check.name;
    result.seconds = child.seconds;
    result.output = child.err;
    // The runtime's report of this check's own assertion, if there is one.
    ChildEnd end = child;
    end.assertion = AssertionReport(child.err, check.death_text);
    if (end.kind == ChildEnd::NotStarted)
    {
        result.status = Status::Crashed;
        result.detail = "the check's process did not start: " + end.ending;
        return result;
    }
    // Where the child was, as it wrote it to its result file, is a hint for
    // the report, never a result.
    if (end.kind == ChildEnd::TimedOut && !(check.trusts_host && end.step.awaiting_end))
    {
        result.status = Status::TimedOut;
        result.detail = Format("still running after %g s", options.timeout);
        result.request = end.step.text;
        return result;
    }
    // Only a result that the check wrote whole, once it had ended, and a
    // process that then exited cleanly, count; what the process printed
    // never does.
    CheckAnswer answer;
    if (end.kind == ChildEnd::Answered && FromText(end.result, &answer))
    {
        result.status = answer.status;
        result.detail = answer.detail;
        result.request = answer.request;
        return result;
    }
    return check.death_text ? JudgeContractEnding(check, end, result) : JudgeNoAnswer(check, end, result);
}

bool JudgeTogether(const std::vector<const Check*>& checks, const ValidateOptions& options, const ChildEnd& child,
                   GroupResults* judged)
{
    *judged = GroupResults();
    const Check& last = *checks.back();
    const bool ends = last.death_text != nullptr;
    const ChildEnd& end = child;
    // A closing check that the contract ends the process in leaves the
    // answers before it beside its last step, and how much had been printed
    // when it began: the rest is its own.
    GroupAnswer answer;
    if (ends ? end.kind == ChildEnd::Answered || !FromText(end.step.note, &answer) || answer.printed != 0
             : end.kind != ChildEnd::Answered || !FromText(end.result, &answer) || !child.err.empty())
        return false;
    if (answer.checks.size() != checks.size() - (ends ? 1 : 0) || answer.pins < 0)
        return false;
    GroupResults together;
    together.pins = answer.pins;
    double used = 0.0;
    for (size_t i = 0; i < answer.checks.size(); ++i)
    {
        const GroupAnswer::Entry& entry = answer.checks[i];
        if (entry.name != checks[i]->name || entry.answer.status != Status::Passed)
            return false;
        CheckResult result;
        result.name = entry.name;
        result.status = Status::Passed;
        result.seconds = entry.seconds;
        result.detail = entry.answer.detail;
        together.results.push_back(result);
        used += entry.seconds;
    }
    if (ends)
    {
        CheckResult result = JudgeEnding(last, options, child);
        if (result.status != Status::Passed)
            return false;
        result.seconds = child.seconds > used ? child.seconds - used : 0.0;
        together.results.push_back(result);
    }
    *judged = together;
    return true;
}

GroupResults JudgeGroup(const std::vector<const Check*>& checks, const ValidateOptions& options, FirstLook& first_look)
{
    GroupResults judged;
    if (checks.size() > 1)
    {
        // The group's child takes its own first look: no --pins.
        ValidateOptions blind = options;
        blind.pins = -1;
        std::string names;
        for (const Check* check : checks)
            names += (names.empty() ? "" : ",") + std::string(check->name);
        const ChildEnd child = RunChild(names, blind);
        if (JudgeTogether(checks, options, child, &judged))
            return judged;
        first_look.Offer(child);
    }
    // Each in a child of its own, after the first look.
    const FirstLookResult& looked = first_look.Result();
    ValidateOptions alone = options;
    alone.pins = looked.pins;
    judged.pins = looked.pins;
    for (const Check* check : checks)
    {
        if (!looked.error.empty())
        {
            // Reported only when another child loaded the module.
            CheckResult result;
            result.name = check->name;
            result.status = Status::Failed;
            result.detail = "the module did not load in the first look's process: " + looked.error;
            judged.results.push_back(result);
            continue;
        }
        judged.results.push_back(Judge(*check, alone, looked));
    }
    return judged;
}

namespace
{
// The first look's findings from a child that ended in it (the first look's
// own, or a group's that took it first) without a result.
FirstLookResult EndedInFirstLook(const ValidateOptions& options, const ChildEnd& end)
{
    FirstLookResult result;
    result.seconds = end.seconds;
    const std::string step = end.step.named ? end.step.text : std::string(kLoadingStep);
    // The pins the steps counted travel with the step after the count.
    FirstLookAnswer counted;
    if (FromText(end.step.note, &counted))
        result.pins = counted.pins;
    if (step == kLoadingStep)
    {
        result.error = LoadingFailure(DisplayPath(options.path), end, options.timeout);
        return result;
    }
    if (end.kind == ChildEnd::TimedOut)
    {
        result.hung_step = step;
        result.hung_in = step == kCountingPins ? FirstLookPart::WalkingPins : FirstLookPart::MakingObjects;
    }
    // A module that ended the process after loading leaves the pin count
    // unknown; the checks show where it ends.
    return result;
}

bool IsFirstLookStep(const ChildStep& step)
{
    return !step.named || step.text == kLoadingStep || step.text == kMakingAudio || step.text == kCountingPins ||
           step.text == kMakingGui;
}
}  // namespace

FirstLookResult TakeFirstLook(const ValidateOptions& options)
{
    FirstLookResult result;
    const ChildEnd end = RunChild(kFirstLook, options);
    result.seconds = end.seconds;
    if (end.kind == ChildEnd::NotStarted)
    {
        result.error = end.ending;
        return result;
    }
    FirstLookAnswer answer;
    if (end.kind == ChildEnd::Answered && FromText(end.result, &answer))
    {
        result.error = answer.error;
        result.pins = answer.pins;
        return result;
    }
    return EndedInFirstLook(options, end);
}

const FirstLookResult& FirstLook::Result()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_ran)
    {
        m_result = TakeFirstLook(m_options);
        m_ran = true;
    }
    return m_result;
}

void FirstLook::Offer(const ChildEnd& child)
{
    const ChildEnd& end = child;
    GroupAnswer answer;
    const bool unloadable = end.kind == ChildEnd::Answered && FromText(end.result, &answer) && !answer.error.empty();
    const bool in_first_look =
        end.kind != ChildEnd::Answered && end.kind != ChildEnd::NotStarted && IsFirstLookStep(end.step);
    if (!unloadable && !in_first_look)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_ran)
        return;
    if (unloadable)
    {
        m_result = FirstLookResult();
        m_result.error = answer.error;
        m_result.seconds = child.seconds;
    }
    else
        m_result = EndedInFirstLook(m_options, end);
    m_ran = true;
}

bool FirstLook::Failed()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ran && !m_result.error.empty();
}
}  // namespace validator
