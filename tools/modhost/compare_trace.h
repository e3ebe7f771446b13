// What one file does under compare's traffic, as the host sees it
// (RecordCompareTrace): a trace of text lines, made in the child that
// loaded the file and compared in the parent. The trace holds everything a
// host can observe and nothing it cannot: values, texts, codes, floats by
// their bits, and pointers only by what they mean (null, inside a record,
// the object, the host's own buffer, the same routine as before), never as
// numbers.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "compare_script.h"
#include "host.h"
#include "module_file.h"

// Each unit of the trace opens with its header line, "@ STEP SIDE MODE
// PART NAME" (TraceUnitHeader, compare_difference.h; STEP -1 for a unit of
// no step); its first line is "sent " and what the host sent.
//
// Drives `file` with the steps of `script` named in `selection` (in that
// order): the description and pin table first, then a GUI object for each
// report mode in `modes`, then an audio object. Names each unit with Step()
// as it goes, so that a crash or a hang can be placed. The trace goes to
// `out` as it is made; false when a write to it failed, with the system's
// reason in *error.
// With `any_nan` every NaN is one value to the host: a NaN written over a
// NaN is no change, and the values fed back hold no NaN of the module's.
bool RecordCompareTrace(ModuleFile& file, const CompareScript& script, const std::vector<int>& selection,
                        const std::vector<ReportMode>& modes, bool any_nan, FILE* out, std::string* error);
