// GroupChecks: which checks share a child (check_groups.h).
#include "check_groups.h"

#include <algorithm>

namespace validator
{
std::vector<std::vector<size_t>> GroupChecks(const std::vector<const Check*>& chosen)
{
    std::vector<size_t> ending, others;
    for (size_t i = 0; i < chosen.size(); ++i)
        (chosen[i]->death_text ? ending : others).push_back(i);
    const size_t needed = (others.size() + kMostSharing - 1) / kMostSharing;
    std::vector<std::vector<size_t>> groups(ending.size() > needed ? ending.size() : needed);
    // The long-running checks first, each to a group of its own where there
    // are groups enough, counted as a full group; then each other check to
    // the least laden group with room, the lowest first. The groups with
    // the long-running checks come first, so their children start first.
    std::stable_partition(others.begin(), others.end(), [&](size_t i) { return chosen[i]->long_running; });
    std::vector<size_t> load(groups.size(), 0);
    for (size_t i : others)
    {
        size_t best = groups.size();
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g].size() < kMostSharing && (best == groups.size() || load[g] < load[best]))
                best = g;
        groups[best].push_back(i);
        load[best] += chosen[i]->long_running ? kMostSharing : 1;
    }
    for (std::vector<size_t>& group : groups)
        std::sort(group.begin(), group.end());
    for (size_t i = 0; i < ending.size(); ++i)
        groups[i].push_back(ending[i]);
    return groups;
}
}  // namespace validator
