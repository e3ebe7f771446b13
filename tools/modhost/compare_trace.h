// What one file does under compare's traffic, as the host sees it: a trace
// of text lines, made in the child that loaded the file and compared in
// the parent. The trace holds everything a host can observe and nothing it
// cannot: values, texts, codes, floats by their bits, and pointers only by
// what they mean (null, inside a record, the object, the host's own buffer,
// the same routine as before), never as numbers.
#pragma once

#include <string>
#include <vector>

#include "compare_script.h"
#include "host.h"
#include "module_file.h"

// Drives `file` with the steps of `script` named in `selection` (in that
// order): the description and pin table first, then a GUI object for each
// report mode in `modes`, then an audio object. Names each unit with Step()
// as it goes, so that a crash or a hang can be placed.
std::string RecordCompareTrace(ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                               const std::vector<ReportMode>& modes);

// One unit of a trace: the host's opening of a side, one step or a closing,
// with the lines it gave.
struct TraceUnit
{
    int step = -1;     // the script's step, or -1 for a unit of no step
    std::string name;  // "GUI, report later, step 17"
    std::vector<std::string> lines;
};

std::vector<TraceUnit> SplitCompareTrace(const std::string& trace);
