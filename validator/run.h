// The validator's one entry point, Run: a whole run of the chosen checks on
// one module file, and the Sink it hands each finished line to and the
// Summary it returns. The tool that calls it only words what it is given.
#pragma once

#include <string>
#include <vector>

#include "check.h"
#include "report.h"

namespace validator
{
// Where a run's lines go as the run goes.
class Sink
{
public:
    virtual ~Sink() = default;
    // Before the first line: the run's options as its report shows them,
    // the pins those the first check's child found.
    virtual void Begin(const ValidateOptions& shown) = 0;
    // Each check's line, in the registry's order, as soon as it and every
    // line before it are known.
    virtual void Line(const CheckResult& result) = 0;
};

// How a run ended.
struct Summary
{
    enum Ending
    {
        Judged,      // every chosen check has its line
        Unloadable,  // the module did not load in the first look: no line was handed on
        HostFailed,  // the host's own failure (a full temporary folder): the lines stop where it was met
    } ending = Judged;
    // Why, for Unloadable and HostFailed.
    std::string error;
    // The options as the report shows them (Sink::Begin).
    ValidateOptions shown;
    // Every chosen check's result, in the registry's order (Judged).
    std::vector<CheckResult> results;
};

// Runs the checks `options.only` names (all when empty) on the module file
// `options.path`, a path the children can load as it is: groups them into
// children that share one (check_groups.h), runs the groups' children side
// by side, up to `options.jobs` (0: a processor each) at a time, takes the
// first look in a child of its own when a check needs it, judges how each
// child ended and hands the lines to `sink` in order.
Summary Run(const ValidateOptions& options, Sink& sink);
}  // namespace validator
