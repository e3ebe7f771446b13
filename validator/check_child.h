// What a check's child runs: the process modhost starts for one check, a
// group of them or the first look, in its hidden child mode "check"
// (kCheckChildMode, child_channel.h; tools/modhost/child_mode.h).
#pragma once

#include <string>

#include "check.h"

namespace validator
{
// The child's side of one check, of a group of them ("a,b,c", as
// check_groups.h forms them), or of the first look (`names` "first-look").
// The result file is the only place the child reports to; the process ends
// here once it has.
int RunCheckChild(const std::string& names, const ValidateOptions& options, const std::string& result_file);
}  // namespace validator
