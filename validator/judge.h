// What the parent judges: each check run in a child process and judged by
// how that child ended, so that a module which crashes, hangs or ends the
// process is reported, not fatal. Checks share a child when every one of
// them passes there (check_groups.h); each finding comes from a child of
// the check's own. Here: the first look's result and the FirstLook that
// takes it once, Judge and JudgeEnding for one check, JudgeGroup and
// JudgeTogether for a group, and GroupResults.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "check.h"
#include "child_process.h"
#include "report.h"

namespace validator
{
// The first look, in a child too: whether the module loads, and how many
// pins it describes (-1 when the walk did not finish).
struct FirstLookResult
{
    std::string error;  // set when the module did not load: the run ends there
    int pins = -1;
    // Set when the first look ran out of time after loading, at this step
    // of this part: the check that answers for the part is reported
    // TIMEOUT from it, and every other check that makes objects is not run.
    std::string hung_step;
    FirstLookPart hung_in = FirstLookPart::None;
    double seconds = 0.0;
};
// The first look, before any check.
FirstLookResult TakeFirstLook(const ValidateOptions& options);

// Runs one check in its child and judges how it ended; a check that the
// first look (`looked`) rules out (makeModule hung there) is judged without
// running.
CheckResult Judge(const Check& check, const ValidateOptions& options, const FirstLookResult& looked);

// The first look, taken once, by whichever thread first needs it: a group
// whose child went wrong, or a check run alone.
class FirstLook
{
public:
    explicit FirstLook(const ValidateOptions& options) : m_options(options) {}
    // Taken in a child of its own, unless known already.
    const FirstLookResult& Result();
    // A group's child that did not load the module, or ended in the first
    // look it took, stands for the first look's own child: the same steps
    // in a process started the same way. Any other ending is not offered.
    void Offer(const ChildEnd& group_child);
    // Taken, and the module did not load.
    bool Failed();

private:
    const ValidateOptions& m_options;
    std::mutex m_lock;
    bool m_ran = false;
    FirstLookResult m_result;
};

struct GroupResults
{
    std::vector<CheckResult> results;  // in the group's order
    int pins = -1;                     // as the first look that the checks ran after found them
};

// Runs a group of checks (check_groups.h) in one child that takes the first
// look itself, and judges them there when they all passed; otherwise judges
// each in a child of its own (Judge) after the first look in a child of its
// own (first_look).
GroupResults JudgeGroup(const std::vector<const Check*>& checks, const ValidateOptions& options, FirstLook& first_look);

// A group's child's results, when they count: every check in it passed, in
// order, after a first look that found the pins, with nothing printed, and
// the child ended as its last check requires (a clean exit, or the
// contract's ending). False when they do not, leaving `judged` empty.
bool JudgeTogether(const std::vector<const Check*>& checks, const ValidateOptions& options, const ChildEnd& child,
                   GroupResults* judged);

// How a check's process ended, judged: the part of Judge after the run.
CheckResult JudgeEnding(const Check& check, const ValidateOptions& options, const ChildEnd& child);
}  // namespace validator
