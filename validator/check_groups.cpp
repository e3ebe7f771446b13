#include "check_groups.h"

namespace validator
{
std::vector<std::vector<size_t>> GroupChecks(const std::vector<const Check*>& chosen)
{
    std::vector<size_t> ending, others;
    for (size_t i = 0; i < chosen.size(); ++i)
        (chosen[i]->death_text ? ending : others).push_back(i);
    const size_t needed = (others.size() + kMostSharing - 1) / kMostSharing;
    std::vector<std::vector<size_t>> groups(ending.size() > needed ? ending.size() : needed);
    // Dealt out in turn, so that each group keeps the registry's order and
    // the longer checks, which sit together, are spread.
    for (size_t i = 0; i < others.size(); ++i)
        groups[i % groups.size()].push_back(others[i]);
    for (size_t i = 0; i < ending.size(); ++i)
        groups[i].push_back(ending[i]);
    return groups;
}
}  // namespace validator
