// Run, the validator's entry point: the chosen checks grouped, their
// children scheduled side by side, and the lines handed on in order.
#include "run.h"

#include <algorithm>

#include "check_groups.h"
#include "child_channel.h"
#include "ordered_jobs.h"
#include "registry.h"
#include "judge.h"

namespace validator
{
namespace
{
std::vector<const Check*> Chosen(const ValidateOptions& options)
{
    std::vector<const Check*> chosen;
    for (const Check& check : AllChecks())
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), check.name) != options.only.end())
            chosen.push_back(&check);
    return chosen;
}

// Whether the host's own failure (a full temporary folder, memory or file
// handles run out) has been met; it is then how the run ends.
bool HostFailed(Summary* summary)
{
    const std::string failure = HostFailure();
    if (failure.empty())
        return false;
    summary->ending = Summary::HostFailed;
    summary->error = failure;
    return true;
}
}  // namespace

Summary Run(const ValidateOptions& options, Sink& sink)
{
    // --only names at least one check, so the first line, which begins the
    // report, always comes.
    const std::vector<const Check*> chosen = Chosen(options);
    // The checks run in groups that share a child (check_groups.h), the
    // groups' children side by side, each taking the first look at the
    // module (loading it, making objects, counting the pins) itself. A
    // check run alone, or a group that went wrong, waits for the first look
    // in a child of its own: a module may already misbehave there. The
    // lines keep the registry's order, each handed on once every line
    // before it is known; the pin count shown is that of the first check's
    // child.
    const std::vector<std::vector<size_t>> groups = GroupChecks(chosen);
    std::vector<size_t> group_of(chosen.size());
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i : groups[g])
            group_of[i] = g;
    FirstLook first_look(options);
    Summary summary;
    summary.shown = options;
    summary.results.resize(chosen.size());
    std::vector<int> pins(groups.size(), -1);
    RunInOrder(
        groups.size(), options.jobs > 0 ? options.jobs : ProcessorCount(),
        [&](size_t g) {
            std::vector<const Check*> checks;
            for (size_t i : groups[g])
                checks.push_back(chosen[i]);
            const GroupResults judged = JudgeGroup(checks, options, first_look);
            pins[g] = judged.pins;
            for (size_t k = 0; k < judged.results.size(); ++k)
                summary.results[groups[g][k]] = judged.results[k];
        },
        chosen.size(), [&](size_t i) { return group_of[i]; },
        [&](size_t i) {
            // The host's own failure ends the lines where it was met: no
            // line after it is the module's.
            if (HostFailed(&summary) || summary.ending == Summary::Unloadable)
                return;
            if (i == 0)
            {
                if (first_look.Failed())
                {
                    summary.ending = Summary::Unloadable;
                    return;
                }
                summary.shown.pins = pins[group_of[0]];
                sink.Begin(summary.shown);
            }
            sink.Line(summary.results[i]);
        });
    if (!HostFailed(&summary) && summary.ending == Summary::Unloadable)
        summary.error = first_look.Result().error;
    return summary;
}
}  // namespace validator
