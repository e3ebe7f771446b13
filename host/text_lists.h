// Lists written as text on a command line: SplitCommas, one splitter, so
// every option that takes "a,b,c" reads it the same way.
#pragma once

#include <string>
#include <vector>

// The items of a comma-separated list, empty ones kept: "" is one empty
// item and "a,,b" three, so a caller names what is wrong with each.
std::vector<std::string> SplitCommas(const std::string& list);
