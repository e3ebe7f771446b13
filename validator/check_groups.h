// Which checks share a child process. Starting a process is most of what a
// check costs under wine, so checks run several to a child: in the
// registry's order, with at most one that the contract ends the process
// for, and that one last. A child's results count only when every check in
// it passed and it ended as its last check requires (judge.h); otherwise
// each of its checks runs again in a child of its own, and the report gives
// those results. Every finding a report holds comes from a child that ran
// that check alone.
#pragma once

#include <stddef.h>

#include <vector>

#include "check.h"

namespace validator
{
// The most checks, besides a closing one the contract ends the process for,
// that share a child.
const size_t kMostSharing = 3;

// The groups for `chosen` (in the registry's order), each a list of indices
// into it in that order: as many groups as there are checks the contract
// ends the process in, or as kMostSharing needs. A long-running check gets
// a group to itself while there are groups enough, and those groups come
// first; the other checks are spread evenly over the rest.
std::vector<std::vector<size_t>> GroupChecks(const std::vector<const Check*>& chosen);
}  // namespace validator
