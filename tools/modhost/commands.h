// The commands of modhost, one file each.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host.h"
#include "module_file.h"

// `modhost info FILE`: any module file of the format.
int InfoCommand(ModuleFile& file, const std::string& path, int32_t pin_count);
// `modhost sweep FILE`: the detent's own tool.
int SweepCommand(ModuleFile& file, float position, float strength, int steps, ReportMode mode);
// `modhost validate FILE`: any module file of the format; arguments after
// the command word.
int ValidateCommand(const std::vector<std::string>& arguments);
// `modhost serve FILE`: the detent's own tool, a page on 127.0.0.1 that
// drives one GUI object; arguments after the command word.
int ServeCommand(const std::vector<std::string>& arguments);
