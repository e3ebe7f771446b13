// What every command shares beyond validate's option checks (options.h):
// output files checked before a run starts and written byte for byte.
#pragma once

#include <string>

#include "options.h"

// Whether `path` can be written, checked without harming it: an existing
// file is opened for appending and left as it was, a new one is made and
// removed again. False, with the system's reason, when it cannot.
bool CheckOutputFile(const std::string& path, std::string* error);
// Writes `text` to `path` byte for byte (no line-end translation); false,
// with the system's reason, when it cannot.
bool WriteOutputFile(const std::string& path, const std::string& text, std::string* error);
