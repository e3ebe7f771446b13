// modhost's exit statuses, one per kind of outcome, the same for every
// command and on every build (docs/modhost.md lists them).
#pragma once

namespace exit_status
{
const int kDone = 0;  // the command did its job (validate: SUCCESS)
const int kFailureFound =
    1;  // validate: a check failed; compare: the files differ, or one crashed, hung or ended; info, sweep, plot, serve:
        // the module refused what the command needs; serve: cannot listen
const int kUsage = 2;     // a bad command line, or a module file that cannot be read or loaded
const int kOutput = 3;    // an output file that cannot be written
const int kCrashed = 4;   // the module crashed (a signal, an exception)
const int kTimedOut = 5;  // the module ran past --timeout
const int kEnded = 6;     // the module ended the process itself (exit, abort) before the command finished
const int kNoChild = 7;   // modhost could not start the process that runs the module
}  // namespace exit_status
