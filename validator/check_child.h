// What a check's child runs: the process modhost starts for one check, a
// group of them or the first look, in its hidden child mode "check"
// (tools/modhost/child_mode.h), and the words that start that mode's
// command line.
#pragma once

#include <string>

#include "check.h"

namespace validator
{
// The words a check's child's command line (argv[1] onwards) starts with:
//   modhost child check FILE NAMES [options] --result-file PATH
// its options those described for a child (options.h). The library starts
// the child itself, so the words are spelt here as the tool's table of
// modes spells them (tools/modhost/child_mode.cpp): every validate starts
// its children by them, so words that differ fail every run.
extern const char* const kCheckChildWords[2];

// The child's side of one check, of a group of them ("a,b,c", as
// check_groups.h forms them), or of the first look (`names` "first-look").
// The result file is the only place the child reports to; the process ends
// here once it has.
int RunCheckChild(const std::string& names, const ValidateOptions& options, const std::string& result_file);
}  // namespace validator
