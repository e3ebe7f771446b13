// What a check's child runs (check_child.h): one check, a group of them,
// or the first look, in the process modhost starts for it, with the answer
// written to the result file the parent reads.
#include "check_child.h"

#include <stdio.h>

#include <chrono>

#include "child_channel.h"
#include "child_result.h"
#include "crash_site.h"
#include "host.h"
#include "module_file.h"
#include "pin_walk.h"
#include "registry.h"
#include "text_lists.h"

namespace validator
{

namespace
{
// The child's report, and its end: once its result is written it stops at
// once, with no exit-time work that could run into the module (a check may
// leave objects alive on purpose; closing them is the lifecycle check's
// business).
template <typename Answer>
[[noreturn]] void Finish(const std::string& path, const Answer& answer)
{
    FinishChild(path, ToText(answer));
}

// The checks a child is given to run, "a,b,c", as check_groups.h
// allows them: empty, with a line on stderr, when it names none or breaks
// the rules.
std::vector<const Check*> NamedChecks(const std::string& names)
{
    std::vector<const Check*> checks;
    for (const std::string& name : SplitCommas(names))
    {
        const Check* check = FindCheck(name);
        if (!check)
        {
            fprintf(stderr, "modhost child check: no check named \"%s\"\n", name.c_str());
            return {};
        }
        if (!checks.empty() && checks.back()->death_text)
        {
            fprintf(stderr, "modhost child check: %s ends the process and must come last\n", checks.back()->name);
            return {};
        }
        checks.push_back(check);
    }
    return checks;
}

// The first look's steps, in whichever child takes it: makes an object of
// each side and counts the audio object's pin descriptions. The objects
// stay alive: closing them is the lifecycle check's business.
int32_t FirstLookSteps(ModuleFile& file)
{
    int32_t count = -1;
    WriteStep(kMakingAudio);
    AudioHost* host = new AudioHost(file.makeModule);
    if (host->Create())
    {
        WriteStep(kCountingPins);
        const PinWalk walk = WalkPinDescriptions(*host);
        count = walk.complete ? static_cast<int32_t>(walk.pins.size()) : kMaxPinDescriptions;
    }
    // The count goes with the step: a module that ends the process in
    // makeModule(0, 2) leaves it known.
    WriteStep(kMakingGui, false, ToText(FirstLookAnswer{"", count}));
    file.makeModule(0, SE_OBJECT_GUI, HostSide::CallbackEntry(), 0);
    return count;
}

// Several checks in one child (check_groups.h): the first look's steps
// when the parent took none, then the checks in order, up to the first
// that does not pass. A closing check that the contract ends the process
// in is handed the answers before it, and how much the process had printed
// by then, to write beside its every step.
[[noreturn]] void RunGroup(const std::vector<const Check*>& checks, ModuleFile& file, const ValidateOptions& given,
                           const std::string& result_path)
{
    using Clock = std::chrono::steady_clock;
    ValidateOptions options = given;
    GroupAnswer answer;
    if (options.pins < 0)
        options.pins = FirstLookSteps(file);
    answer.pins = options.pins;
    for (const Check* check : checks)
    {
        CheckContext context(file, options);
        if (check->death_text)
        {
            answer.printed = StandardErrorWritten();
            context.CarryFound(ToText(answer));
        }
        context.At("the %s check's first steps", check->name);
        const Clock::time_point start = Clock::now();
        check->run(context);
        answer.checks.push_back({check->name, CheckAnswer{context.status(), context.detail(), context.request()},
                                 std::chrono::duration<double>(Clock::now() - start).count()});
        if (context.status() != Status::Passed)
            break;
    }
    if (!checks.back()->death_text)
        answer.printed = StandardErrorWritten();
    Finish(result_path, answer);
}
}  // namespace

int RunCheckChild(const std::string& names, const ValidateOptions& options, const std::string& result_path)
{
    const bool first_look = names == kFirstLook;
    const std::vector<const Check*> checks = first_look ? std::vector<const Check*>() : NamedChecks(names);
    if (!first_look && checks.empty())
        return 2;
    if (!BeginChild(result_path))
    {
        fprintf(stderr, "modhost child check: --result-file %s: not a new, empty file\n", result_path.c_str());
        return 2;
    }
    ModuleFile file;
    if (!file.Load(options.path))
    {
        if (first_look)
            Finish(result_path, FirstLookAnswer{OneLine(file.Error()), -1});
        if (checks.size() > 1)
        {
            GroupAnswer answer;
            answer.error = OneLine(file.Error());
            Finish(result_path, answer);
        }
        Finish(result_path,
               CheckAnswer{Status::Failed, "the module did not load in the check's process: " + file.Error(), ""});
    }
    NoteCrashModule(reinterpret_cast<const void*>(file.makeModule));
    if (first_look)
    {
        // The parent's first look: how many pins the module describes, which
        // every check that writes pins needs, and whether both sides can be
        // made.
        const int32_t count = FirstLookSteps(file);
        Finish(result_path, FirstLookAnswer{"", count});
    }
    if (checks.size() > 1)
        RunGroup(checks, file, options, result_path);
    const Check* check = checks[0];
    CheckContext context(file, options);
    WriteStep(std::string("the ") + check->name + " check's first steps");
    check->run(context);
    Finish(result_path, CheckAnswer{context.status(), context.detail(), context.request()});
}

}  // namespace validator
