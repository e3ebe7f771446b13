// Where a child crashed: the faulting code address as FILE+0xOFFSET in the
// module's image, with the nearest exported symbol when there is one. The
// child's fatal handler writes it to its error stream as one line; the
// parent finds it there and adds it to its description of the ending.
#pragma once

#include <string>

// In the child, once the module is loaded: `inside` is any address of its
// image (an export). A crash in code outside it (a system library the module
// called) is placed at the module's last frame on the stack where it can be
// found, beside the faulting file itself.
void NoteCrashModule(const void* inside);

// The platform's fatal handler calls this with what the system gave it: the
// signal's context (POSIX) or the exception's pointers (Windows). Writes one
// line to the error stream; async-signal-safe as far as the platform allows.
void WriteCrashSite(void* record);

// The place the child's last crash-site line names ("broken.sem+0x1a2b
// (makeModule+0x3c)"), or empty.
std::string CrashSite(const std::string& err);

// The marker that starts a crash-site line.
extern const char kCrashSiteMarker[];
