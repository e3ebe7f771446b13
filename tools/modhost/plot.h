// modhost plot: the GUI side's transfer curve as an SVG picture.
#pragma once

#include <string>

#include "module_file.h"

struct PlotOptions
{
    float position = 0.5f;  // written to pin 4 before initialising
    float strength = 0.1f;  // written to pin 5 before initialising
    int steps = 2000;       // grid intervals across the handle's travel
    std::string output;
};
const int kMaxPlotSteps = 100000;

// The geometry of the picture, shared with whoever reads it back.
namespace plot_geometry
{
const double kLeft = 80.0, kRight = 680.0, kTop = 70.0, kBottom = 470.0;
const double kStripTop = 530.0, kStripBottom = 550.0;
const double kLegend = 580.0;  // the legend's row, below the strip
const double kWidth = 720.0, kHeight = 600.0;
}  // namespace plot_geometry

// The picture as SVG text, with "\n" line ends on every platform; false,
// with the reason in *svg, when the module makes no GUI object.
bool TransferPlot(ModuleFile& file, const PlotOptions& options, std::string* svg);
