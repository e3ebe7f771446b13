// The validator's options, read the same way by the command and by the
// child processes it starts.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "check.h"

namespace validator
{
// Options from arguments[first] on; false on a bad one. `list` may be null
// where --list is not taken (in a child).
bool ParseOptions(const std::vector<std::string>& arguments, size_t first, ValidateOptions* options, bool* list);
}  // namespace validator
