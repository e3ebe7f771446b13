// Where two of compare's traces part, and how that is shown: the trace
// before it, what was sent, and both files' lines side by side.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// One unit of a trace: the host's opening of a side, one step or a closing,
// with the lines it gave.
struct TraceUnit
{
    int step = -1;     // the script's step, or -1 for a unit of no step
    std::string name;  // "GUI, report later, step 17"
    std::vector<std::string> lines;
};

// A trace as RecordCompareTrace writes it, cut into its units.
std::vector<TraceUnit> SplitCompareTrace(const std::string& trace);

struct TraceDifference
{
    bool found = false;
    size_t unit = 0;  // the first unit that differs, in the order both ran
    size_t line = 0;  // its first line that differs
    std::vector<TraceUnit> units[2];
};

// The first place where A's trace and B's part; not found when they are
// the same, line for line. A unit that is missing, or another than the
// other file's at that place, differs at its first line.
TraceDifference FindDifference(const std::string& a, const std::string& b);

// The unit where the traces part: A's, unless A's trace ended before it.
const TraceUnit& DifferenceUnit(const TraceDifference& difference);

struct DifferenceView
{
    std::string sent;                 // what the host sent in that unit
    std::string a, b;                 // each file's first line that differs
    std::vector<std::string> before;  // the trace before it, alike in both
    std::string text;                 // all of it as printed
};

// The last `context` lines of the trace before the difference, then a few
// lines of each file from where they part.
DifferenceView ViewDifference(const TraceDifference& difference, size_t context);
