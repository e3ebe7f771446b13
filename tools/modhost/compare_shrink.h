// Shrinking a difference: delta debugging over the steps of compare's
// traffic (StillDiffers, ShrinkSteps).
#pragma once

#include <functional>
#include <vector>

// Whether the traffic of these steps, sent to both files, still shows a
// difference (each call runs both files again).
using StillDiffers = std::function<bool(const std::vector<int>& steps)>;

// The steps of a list that still differs, cut down by delta debugging: a
// part that still differs replaces the whole, else a complement, else the
// parts are made finer. Ends when no part or complement of single steps
// still differs, or when `differs` answers false for good (its budget spent).
std::vector<int> ShrinkSteps(std::vector<int> steps, const StillDiffers& differs);
