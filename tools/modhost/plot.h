// modhost plot: the GUI side's transfer curve as an SVG picture: its
// options (PlotOptions, kMaxPlotSteps), the picture's geometry
// (plot_geometry), the plot of a module (TransferPlot) and the drawing of a
// sweep (TransferSvg).
#pragma once

#include <string>

#include "detent_sweep.h"
#include "module_file.h"

struct PlotOptions
{
    float position = 0.5f;  // written to pin 4 before initialising
    float strength = 0.1f;  // written to pin 5 before initialising
    int steps = 2000;       // grid intervals across the handle's travel
    std::string output;
};
const int kMaxPlotSteps = 100000;

// The geometry of the picture. The picture carries it: the plotting frame
// is the rect of class "frame", the indicator strip the rect of class
// "strip", and a reader takes them from there.
namespace plot_geometry
{
const double kLeft = 80.0, kRight = 680.0, kTop = 70.0, kBottom = 470.0;
const double kStripTop = 530.0, kStripBottom = 550.0;
const double kLegend = 580.0;  // the legend's row, below the strip
const double kWidth = 720.0, kHeight = 600.0;
}  // namespace plot_geometry

// The sweep of a GUI object made with the options, drawn: the picture as SVG
// text, with "\n" line ends on every platform; false, with the reason in
// *svg, when the module makes no GUI object.
bool TransferPlot(ModuleFile& file, const PlotOptions& options, std::string* svg);
// The picture of a sweep: the handle mapping, its inverse, the capture zone
// and the indicator strip, titled with the module's name and the sweep's P
// and S.
std::string TransferSvg(const std::string& name, const DetentSweep& sweep);
