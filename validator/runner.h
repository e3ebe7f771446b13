// Runs each check in a child process of its own and judges how it ended,
// so that a module which crashes, hangs or ends the process is reported,
// not fatal.
#pragma once

#include <string>
#include <vector>

#include "check.h"
#include "child_process.h"
#include "report.h"

namespace validator
{
// The child's side of one check, or of the first look (`name` "probe"):
// validate's hidden child mode, `modhost validate FILE --run-check NAME
// [options] --result-file PATH`. The result file is the only place the
// child reports to; the process ends here once it has.
int RunCheckChild(const std::string& name, const ValidateOptions& options, const std::string& result_file);

// The first look, in a child too: whether the module loads, and how many
// pins it describes (-1 when the walk did not finish).
struct ProbeResult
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
ProbeResult ProbeModule(const ValidateOptions& options);

// Runs one check in its child and judges how it ended; a check that the
// first look (`probe`) rules out (makeModule hung there) is judged without
// running.
CheckResult Judge(const Check& check, const ValidateOptions& options, const ProbeResult& probe);

// How a check's process ended, judged: the part of Judge after the run.
CheckResult JudgeEnding(const Check& check, const ValidateOptions& options, const ChildOutcome& child);
}  // namespace validator
