// modhost plot: the detent's own tool. Sweeps both mappings over a fine
// grid (TransferPlot) and draws them as an SVG picture (TransferSvg): its
// head, axes, capture zone, both curves and the legend; and the command
// itself (AddPlotCommand).
#include "plot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "detent_sweep.h"
#include "exit_status.h"
#include "host.h"
#include "module_run.h"
#include "pin_table.h"

namespace
{
using namespace plot_geometry;

double X(double handle)
{
    return kLeft + handle * (kRight - kLeft);
}

double Y(double animation)
{
    return kBottom - animation * (kBottom - kTop);
}

struct Point
{
    double x, y;
};

// A polyline per stretch of finite points; values outside the frame are
// left to the clip path, so a curve that leaves [0, 1] shows where it goes.
void Curve(std::string* svg, const std::vector<Point>& points, const char* style)
{
    std::string path;
    bool open = false;
    char step[64];
    for (const Point& p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e3 || std::fabs(p.y) > 1e3)
        {
            open = false;
            continue;
        }
        snprintf(step, sizeof step, "%s%.2f %.2f ", open ? "L" : "M", X(p.x), Y(p.y));
        path += step;
        open = true;
    }
    Append(svg, "  <path clip-path=\"url(#frame)\" fill=\"none\" %s d=\"%s\"/>\n", style, path.c_str());
}

// The picture's frame of reference: the document, its clip path, the
// background and the title.
void Head(std::string* svg, const std::string& name, float position, float strength)
{
    Append(svg,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
           "font-family=\"DejaVu Sans, Arial, sans-serif\">\n",
           kWidth, kHeight, kWidth, kHeight);
    Append(svg,
           "  <defs><clipPath id=\"frame\"><rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\"/>"
           "</clipPath></defs>\n",
           kLeft, kTop, kRight - kLeft, kBottom - kTop);
    Append(svg, "  <rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n");
    Append(svg,
           "  <text x=\"%.0f\" y=\"32\" font-size=\"17\" text-anchor=\"middle\">%s transfer curve: "
           "Tolvar Position P = %s, Tolvar Strength S = %s</text>\n",
           kWidth / 2, name.c_str(), FloatText(position).c_str(), FloatText(strength).c_str());
}

// Grid and axes, with their labels.
void Axes(std::string* svg)
{
    for (int tick = 0; tick <= 4; ++tick)
    {
        const double v = tick / 4.0;
        Append(svg, "  <line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#e4e4e4\"/>\n", X(v), kTop, X(v),
               kBottom);
        Append(svg, "  <line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", kLeft, Y(v),
               kRight, Y(v));
        Append(svg, "  <text x=\"%.1f\" y=\"%.0f\" font-size=\"12\" text-anchor=\"middle\">%g</text>\n", X(v),
               kBottom + 18, v);
        Append(svg, "  <text x=\"%.0f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"end\">%g</text>\n", kLeft - 8,
               Y(v) + 4, v);
    }
    Append(svg,
           "  <rect class=\"frame\" x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
           "stroke=\"#444444\"/>\n",
           kLeft, kTop, kRight - kLeft, kBottom - kTop);
    Append(svg, "  <text x=\"%.0f\" y=\"%.0f\" font-size=\"13\" text-anchor=\"middle\">handle position</text>\n",
           (kLeft + kRight) / 2, kBottom + 38);
    Append(svg,
           "  <text x=\"22\" y=\"%.0f\" font-size=\"13\" text-anchor=\"middle\" transform=\"rotate(-90 22 %.0f)\">"
           "animation position</text>\n",
           (kTop + kBottom) / 2, (kTop + kBottom) / 2);
}

// The capture zone: every run of grid handles that the indicator marks,
// shaded behind the curves and filled in the strip below them.
void CaptureZone(std::string* svg, const std::vector<Point>& forward, const std::vector<float>& indicator,
                 double half_step)
{
    for (size_t i = 0; i < indicator.size();)
    {
        if (indicator[i] != 1.0f)
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < indicator.size() && indicator[end + 1] == 1.0f)
            ++end;
        const double from = forward[i].x - (i > 0 ? half_step : 0.0);
        const double to = forward[end].x + (end + 1 < indicator.size() ? half_step : 0.0);
        Append(svg,
               "  <rect class=\"zone\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"#fde9b5\" "
               "fill-opacity=\"0.85\"/>\n",
               X(from), kTop, std::max(X(to) - X(from), 1.0), kBottom - kTop);
        Append(svg,
               "  <rect class=\"indicator\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" "
               "fill=\"#e8a317\"/>\n",
               X(from), kStripTop, std::max(X(to) - X(from), 1.0), kStripBottom - kStripTop);
        i = end + 1;
    }
    Append(svg,
           "  <rect class=\"strip\" x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
           "stroke=\"#888888\"/>\n",
           kLeft, kStripTop, kRight - kLeft, kStripBottom - kStripTop);
    Append(svg, "  <text x=\"%.0f\" y=\"%.0f\" font-size=\"12\" text-anchor=\"end\">indicator</text>\n", kLeft - 8,
           kStripBottom - 5);
}

// The legend, below the strip, where no curve runs.
void Legend(std::string* svg)
{
    const double row = kLegend;
    Append(svg,
           "  <g font-size=\"12\">\n"
           "    <line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#d62728\" stroke-width=\"3\"/>\n"
           "    <text x=\"%.0f\" y=\"%.0f\">handle to animation</text>\n"
           "    <line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#1f77b4\" stroke-width=\"1.4\" "
           "stroke-dasharray=\"6 4\"/>\n"
           "    <text x=\"%.0f\" y=\"%.0f\">animation to handle (inverse)</text>\n"
           "    <rect x=\"%.0f\" y=\"%.0f\" width=\"24\" height=\"10\" fill=\"#fde9b5\"/>\n"
           "    <text x=\"%.0f\" y=\"%.0f\">capture zone</text>\n"
           "  </g>\n",
           kLeft, row, kLeft + 24, row, kLeft + 30, row + 4, kLeft + 170, row, kLeft + 194, row, kLeft + 200, row + 4,
           kLeft + 400, row - 5, kLeft + 430, row + 4);
}
}  // namespace

bool TransferPlot(ModuleFile& file, const PlotOptions& options, std::string* svg)
{
    ModuleProperties properties;
    memset(&properties, 0, sizeof properties);
    Step("getModuleProperties(0)");
    const bool described = file.getModuleProperties(0, &properties) == 1 && properties.name;
    const std::string name = described ? properties.name : "module";

    GuiHost gui(file.makeModule);
    Step("makeModule(0, 2), the GUI object");
    if (!gui.Create())
    {
        *svg = "makeModule(0, 2) answered null: the module has no GUI side to plot";
        return false;
    }
    gui.SetPin(PIN_POSITION, options.position);
    gui.SetPin(PIN_STRENGTH, options.strength);
    Step("GUI_INITIALISE");
    gui.Send(GUI_INITIALISE);
    // Initialising may replace a detent that was never set: the title shows
    // what the module works with, as the sweep found it.
    const DetentSweep sweep =
        SweepDetent(gui, options.steps, [](const std::string& where) { Step("%s", where.c_str()); });
    Step("closing the GUI object");
    gui.Close();
    *svg = TransferSvg(name, sweep);
    return true;
}

std::string TransferSvg(const std::string& name, const DetentSweep& sweep)
{
    std::vector<Point> forward, inverse;
    for (size_t i = 0; i < sweep.grid.size(); ++i)
    {
        forward.push_back({sweep.grid[i], sweep.animation[i]});
        inverse.push_back({sweep.handle[i], sweep.grid[i]});
    }
    std::string text;
    std::string* svg = &text;

    const double half_step = 0.5 / static_cast<double>(sweep.grid.size() > 1 ? sweep.grid.size() - 1 : 1);
    Head(svg, name, sweep.position, sweep.strength);
    Axes(svg);
    CaptureZone(svg, forward, sweep.indicator, half_step);

    // The inverse on top, thin and dashed: where it agrees with the handle
    // mapping it runs inside that curve's line.
    Curve(svg, forward, "class=\"forward\" stroke=\"#d62728\" stroke-width=\"3\"");
    Curve(svg, inverse, "class=\"inverse\" stroke=\"#1f77b4\" stroke-width=\"1.4\" stroke-dasharray=\"6 4\"");
    Legend(svg);
    Append(svg, "</svg>\n");
    return text;
}

namespace
{
struct PlotCommandOptions
{
    std::string path;
    PlotOptions plot;
    double timeout = 10.0;
};

int RunPlot(const PlotCommandOptions& options)
{
    ModuleRun run;
    run.command = "plot";
    run.path = options.path;
    run.timeout = options.timeout;
    run.options = {"--position", FloatText(options.plot.position),   "--strength", FloatText(options.plot.strength),
                   "--steps",    std::to_string(options.plot.steps), "-o",         options.plot.output,
                   "--timeout",  std::to_string(options.timeout)};
    run.outputs = {options.plot.output};
    run.header = [](const std::string& path, const std::string& sha256) {
        return "module file   " + path + "\nsha256        " + sha256 + "\n";
    };
    const PlotOptions plot = options.plot;
    run.work = [plot](ModuleFile& file) {
        ModuleAnswer answer;
        answer.done = TransferPlot(file, plot, &answer.text);
        return answer;
    };
    run.deliver = [plot](const std::string& svg) {
        std::string error;
        if (!WriteOutputFile(plot.output, svg, &error))
        {
            fflush(stdout);
            fprintf(stderr, "modhost: %s\n", error.c_str());
            return exit_status::kOutput;
        }
        printf("wrote         %s\n", DisplayPath(plot.output).c_str());
        return exit_status::kDone;
    };
    return RunOnModule(run);
}
}  // namespace

void AddPlotCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<PlotCommandOptions>();
    CLI::App* plot =
        modhost.add_subcommand("plot", "the detent's transfer curve as an SVG picture (kx_Tolvar's own tool)");
    plot->footer("The detent's own tool, for kx_Tolvar: draws the transfer curve as an SVG picture, handle (pin 2) "
                 "on x and animation position (pin 0) on y, the inverse mapping, the capture zone and the indicator "
                 "(pin 3). P and S may lie outside 0 to 1 (the module takes them as they are) but must be finite.");
    plot->add_option("FILE", options->path, "the module file")->required();
    AddDetentOptions(*plot, &options->plot.position, &options->plot.strength);
    WholeNumber(plot->add_option("--steps", options->plot.steps, "grid intervals across the handle's travel"), 1,
                kMaxPlotSteps)
        ->type_name("N")
        ->capture_default_str();
    AddPathOption(*plot, "-o,--output", &options->plot.output, "the SVG file to write")
        ->type_name("FILE.svg")
        ->required();
    AddTimeoutOption(*plot, &options->timeout, "wall-clock limit of the module's run");
    plot->callback([options, &run] { run = [options] { return RunPlot(*options); }; });
}
