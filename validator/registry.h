// The ordered table of checks: the run order and the names live here only;
// the look-ups by name and by the part of the first look a check answers
// for.
#pragma once

#include <stddef.h>

#include <string>

#include "check.h"

namespace validator
{
struct CheckTable
{
    const Check* begin() const { return first; }
    const Check* end() const { return first + count; }
    const Check* first;
    size_t count;
};

CheckTable AllChecks();
const Check* FindCheck(const std::string& name);
// The check that answers for a part of the first look; null for none.
const Check* CheckAnswering(FirstLookPart part);
}  // namespace validator
