// validate's own option bounds and the check-name list it takes; the
// command wires them to its command line (tools/modhost/validate.cpp).
#pragma once

#include <string>

#include "check.h"

namespace validator
{
// The bounds of validate's counts.
const long long kMaxCycles = 100000;
const long long kMaxSteps = 1000000;
// The bounds of the hidden --pins a check's process is given: -1 is
// "unknown".
const long long kMaxChildPins = 4096;

// "a,b,c" as names of checks: empty when each names one, else why not.
std::string CheckNamesError(const std::string& text);
}  // namespace validator
