// What a check's child runs: validate's hidden child mode, the process
// modhost starts for one check, a group of them or the first look.
#pragma once

#include <string>

#include "check.h"

namespace validator
{
// The child's side of one check, of a group of them ("a,b,c", as
// check_groups.h forms them), or of the first look (`names` "first-look"):
// validate's hidden child mode, `modhost validate FILE --run-check NAMES
// [options] --result-file PATH`. The result file is the only place the
// child reports to; the process ends here once it has.
int RunCheckChild(const std::string& names, const ValidateOptions& options, const std::string& result_file);
}  // namespace validator
