// What every command shares beyond validate's option checks (options.h).
#pragma once

#include <string>

#include "options.h"

// Output files are checked before a run starts and written whole
// (output_file.h).
#include "output_file.h"
