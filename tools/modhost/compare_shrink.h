// Shrinking a difference: delta debugging over the steps of compare's
// traffic (StillDiffers, ShrinkSteps), and a quiet stderr for the runs it
// makes (QuietStderr).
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

// While shrinking, a run that fails says nothing: the difference already
// found is what is reported. stderr goes to the null device until the end
// of the scope.
class QuietStderr
{
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};
