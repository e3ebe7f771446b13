// The table of child modes (kChildModes), the one place a mode is
// declared, and the dispatch from a child's command line to its mode.
#include "child_mode.h"

#include <stdio.h>

#include "commands.h"
#include "exit_status.h"
#include "module_run.h"
#include "serve_session_child.h"

namespace
{
// A mode: its name, and what runs it on the arguments after the name.
struct ChildMode
{
    const char* name;
    int (*run)(const std::vector<std::string>& arguments, const RunCommandLine& run_command);
};

// Every mode, once. Each names its arguments beside its function.
const ChildMode kChildModes[] = {
    // COMMAND FILE [options] --result-file PATH (module_run.h)
    {kCommandChildMode, RunCommandChild},
    // FILE NAMES [options] --result-file PATH (commands.h, validate's)
    {kCheckChildMode, RunCheckChildMode},
    // FILE --seed N --steps N --report MODES [--only-steps LIST] [--any-nan]
    // --trace-file PATH --result-file PATH (commands.h)
    {kTraceChildMode,
     [](const std::vector<std::string>& arguments, const RunCommandLine&) { return RunTraceChild(arguments); }},
    // FILE --report WHEN --channel IN,OUT (serve_session_child.h)
    {kSessionChildMode,
     [](const std::vector<std::string>& arguments, const RunCommandLine&) { return RunSessionChild(arguments); }},
};

std::string ModeNames()
{
    std::string names;
    for (const ChildMode& mode : kChildModes)
        names += (names.empty() ? "" : ", ") + std::string(mode.name);
    return names;
}
}  // namespace

int RunChildMode(const std::vector<std::string>& arguments, const RunCommandLine& run_command)
{
    const std::string name = arguments.size() > 1 ? arguments[1] : std::string();
    for (const ChildMode& mode : kChildModes)
        if (name == mode.name)
            return mode.run(std::vector<std::string>(arguments.begin() + 2, arguments.end()), run_command);
    fprintf(stderr, "modhost child: \"%s\" is no child mode (%s); the mode is modhost's own, not typed by hand\n",
            name.c_str(), ModeNames().c_str());
    return exit_status::kUsage;
}
