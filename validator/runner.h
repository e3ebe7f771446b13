// Runs each check in a child process of its own and judges how it ended,
// so that a module which crashes, hangs or ends the process is reported,
// not fatal.
#pragma once

#include <string>
#include <vector>

#include "check.h"
#include "report.h"

namespace validator
{
// The hidden child mode: `modhost --run-check NAME FILE [options]`, and
// `--run-check probe FILE` for the parent's first look at the module.
int RunCheckChild(const std::vector<std::string>& arguments);

// The first look, in a child too: whether the module loads, and how many
// pins it describes (-1 when the walk did not finish).
struct ProbeResult
{
    std::string error;  // empty when the module loaded
    int pins = -1;
};
ProbeResult ProbeModule(const ValidateOptions& options);

CheckResult Judge(const Check& check, const ValidateOptions& options);
}  // namespace validator
