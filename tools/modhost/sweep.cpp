// modhost sweep: the detent's own tool. Drags the handle from 0 to 1 and
// prints the animation position and indicator per step, then sets the
// animation position from 0 to 1 and prints the handle it gets.
#include <stdio.h>

#include <memory>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "detent_sweep.h"
#include "exit_status.h"
#include "host.h"
#include "module_run.h"
#include "pin_table.h"

namespace
{
const int kMaxSweepSteps = 100000;

struct SweepOptions
{
    std::string path;
    float position = 0.5f;
    float strength = 0.1f;
    int steps = 20;
    std::string report = "never";
    double timeout = 10.0;
};

ModuleAnswer Sweep(ModuleFile& file, const SweepOptions& options)
{
    std::string out;
    GuiHost gui(file.makeModule);
    Step("makeModule(0, 2), the GUI object");
    if (!gui.Create())
        return {false, "makeModule(0, 2) answered null: the module has no GUI side to sweep"};
    ParseReportMode(options.report, &gui.report);
    gui.SetPin(PIN_POSITION, options.position);
    gui.SetPin(PIN_STRENGTH, options.strength);
    Step("GUI_INITIALISE");
    gui.Send(GUI_INITIALISE);
    Append(&out, "# Tolvar Position %s, Tolvar Strength %s\n", FloatText(gui.Pin(PIN_POSITION)).c_str(),
           FloatText(gui.Pin(PIN_STRENGTH)).c_str());
    const DetentSweep sweep =
        SweepDetent(gui, options.steps, [](const std::string& where) { Step("%s", where.c_str()); });
    Append(&out, "# handle sweep\n%-14s %-14s %s\n", "handle", "animation", "indicator");
    for (size_t i = 0; i < sweep.grid.size(); ++i)
        Append(&out, "%-14s %-14s %s\n", FloatText(sweep.grid[i]).c_str(), FloatText(sweep.animation[i]).c_str(),
               FloatText(sweep.indicator[i]).c_str());
    Append(&out, "# animation sweep\n%-14s %s\n", "animation", "handle");
    for (size_t i = 0; i < sweep.grid.size(); ++i)
        Append(&out, "%-14s %s\n", FloatText(sweep.grid[i]).c_str(), FloatText(sweep.handle[i]).c_str());
    Step("closing the GUI object");
    gui.Close();
    return {true, out};
}

int RunSweep(const SweepOptions& options)
{
    ModuleRun run;
    run.command = "sweep";
    run.path = options.path;
    run.timeout = options.timeout;
    run.options = {"--position", FloatText(options.position),    "--strength", FloatText(options.strength),
                   "--steps",    std::to_string(options.steps),  "--report",   options.report,
                   "--timeout",  std::to_string(options.timeout)};
    run.header = [](const std::string& path, const std::string& sha256) {
        return "# module " + path + "\n# sha256 " + sha256 + "\n";
    };
    run.work = [options](ModuleFile& file) { return Sweep(file, options); };
    run.deliver = [](const std::string& text) {
        fputs(text.c_str(), stdout);
        return exit_status::kDone;
    };
    return RunOnModule(run);
}
}  // namespace

void AddSweepCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<SweepOptions>();
    CLI::App* sweep = modhost.add_subcommand("sweep", "both sweeps of the detent, as a table (kx_Tolvar's own tool)");
    sweep->footer("The detent's own tool, for kx_Tolvar: sets P (pin 4) and S (pin 5), initialises, drags the handle "
                  "(pin 2) from 0 to 1 and prints the animation position (pin 0) and the indicator (pin 3) per step, "
                  "then moves the animation position from 0 to 1 and prints the handle. P and S may lie outside 0 to "
                  "1 (the module takes them as they are) but must be finite.");
    sweep->add_option("FILE", options->path, "the module file")->required();
    AddDetentOptions(*sweep, &options->position, &options->strength);
    WholeNumber(sweep->add_option("--steps", options->steps, "intervals of each sweep"), 1, kMaxSweepSteps)
        ->type_name("N")
        ->capture_default_str();
    AddReportOption(*sweep, &options->report,
                    "whether the host reports the module's own pin writes back: never, now (from inside the "
                    "write) or later (once the request in progress returns)");
    AddTimeoutOption(*sweep, &options->timeout, "wall-clock limit of the module's run");
    sweep->callback([options, &run] { run = [options] { return RunSweep(*options); }; });
}
