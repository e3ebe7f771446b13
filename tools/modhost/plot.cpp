#include "plot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "host.h"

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
void Curve(FILE* svg, const std::vector<Point>& points, const char* style)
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
    fprintf(svg, "  <path clip-path=\"url(#frame)\" fill=\"none\" %s d=\"%s\"/>\n", style, path.c_str());
}

}  // namespace

bool WriteTransferPlot(ModuleFile& file, const PlotOptions& options)
{
    ModuleProperties properties;
    memset(&properties, 0, sizeof properties);
    const bool described = file.getModuleProperties(0, &properties) == 1 && properties.name;
    const std::string name = described ? properties.name : "module";

    GuiHost gui(file.makeModule);
    if (!gui.Create())
    {
        fprintf(stderr, "modhost: makeModule(0, 2) answered null\n");
        return false;
    }
    gui.SetPin(4, options.position);
    gui.SetPin(5, options.strength);
    gui.Send(GUI_INITIALISE);
    // Initialising may replace a detent that was never set: the title shows
    // what the module works with.
    const float position = gui.Pin(4);
    const float strength = gui.Pin(5);

    const int steps = options.steps;
    std::vector<Point> forward, inverse;
    std::vector<float> indicator;
    for (int i = 0; i <= steps; ++i)
    {
        const float handle = static_cast<float>(i) / static_cast<float>(steps);
        gui.ChangePin(2, handle);
        forward.push_back({handle, gui.Pin(0)});
        indicator.push_back(gui.Pin(3));
    }
    for (int i = 0; i <= steps; ++i)
    {
        const float animation = static_cast<float>(i) / static_cast<float>(steps);
        gui.ChangePin(0, animation);
        inverse.push_back({gui.Pin(2), animation});
    }
    gui.Close();

    FILE* svg = fopen(options.output.c_str(), "w");
    if (!svg)
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.output.c_str());
        return false;
    }
    const double half_step = 0.5 / steps;
    fprintf(svg,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
            "font-family=\"DejaVu Sans, Arial, sans-serif\">\n",
            kWidth, kHeight, kWidth, kHeight);
    fprintf(svg, "  <defs><clipPath id=\"frame\"><rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\"/>"
                 "</clipPath></defs>\n",
            kLeft, kTop, kRight - kLeft, kBottom - kTop);
    fprintf(svg, "  <rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n");
    fprintf(svg,
            "  <text x=\"%.0f\" y=\"32\" font-size=\"17\" text-anchor=\"middle\">%s transfer curve: "
            "Tolvar Position P = %s, Tolvar Strength S = %s</text>\n",
            kWidth / 2, name.c_str(), FloatText(position).c_str(), FloatText(strength).c_str());

    // Grid and axes.
    for (int tick = 0; tick <= 4; ++tick)
    {
        const double v = tick / 4.0;
        fprintf(svg, "  <line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#e4e4e4\"/>\n", X(v), kTop, X(v),
                kBottom);
        fprintf(svg, "  <line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", kLeft, Y(v),
                kRight, Y(v));
        fprintf(svg, "  <text x=\"%.1f\" y=\"%.0f\" font-size=\"12\" text-anchor=\"middle\">%g</text>\n", X(v),
                kBottom + 18, v);
        fprintf(svg, "  <text x=\"%.0f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"end\">%g</text>\n", kLeft - 8,
                Y(v) + 4, v);
    }
    fprintf(svg, "  <rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"#444444\"/>\n",
            kLeft, kTop, kRight - kLeft, kBottom - kTop);
    fprintf(svg, "  <text x=\"%.0f\" y=\"%.0f\" font-size=\"13\" text-anchor=\"middle\">handle position</text>\n",
            (kLeft + kRight) / 2, kBottom + 38);
    fprintf(svg,
            "  <text x=\"22\" y=\"%.0f\" font-size=\"13\" text-anchor=\"middle\" transform=\"rotate(-90 22 %.0f)\">"
            "animation position</text>\n",
            (kTop + kBottom) / 2, (kTop + kBottom) / 2);

    // The capture zone: every run of grid handles that the indicator marks.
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
        fprintf(svg, "  <rect class=\"zone\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"#fde9b5\" fill-opacity=\"0.85\"/>\n",
                X(from), kTop, std::max(X(to) - X(from), 1.0), kBottom - kTop);
        fprintf(svg, "  <rect class=\"indicator\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" "
                     "fill=\"#e8a317\"/>\n",
                X(from), kStripTop, std::max(X(to) - X(from), 1.0), kStripBottom - kStripTop);
        i = end + 1;
    }
    fprintf(svg, "  <rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"#888888\"/>\n",
            kLeft, kStripTop, kRight - kLeft, kStripBottom - kStripTop);
    fprintf(svg, "  <text x=\"%.0f\" y=\"%.0f\" font-size=\"12\" text-anchor=\"end\">indicator</text>\n", kLeft - 8,
            kStripBottom - 5);

    // The inverse on top, thin and dashed: where it agrees with the handle
    // mapping it runs inside that curve's line.
    Curve(svg, forward, "class=\"forward\" stroke=\"#d62728\" stroke-width=\"3\"");
    Curve(svg, inverse, "class=\"inverse\" stroke=\"#1f77b4\" stroke-width=\"1.4\" stroke-dasharray=\"6 4\"");

    // The legend, below the strip, where no curve runs.
    const double row = kLegend;
    fprintf(svg,
            "  <g font-size=\"12\">\n"
            "    <line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#d62728\" stroke-width=\"3\"/>\n"
            "    <text x=\"%.0f\" y=\"%.0f\">handle to animation</text>\n"
            "    <line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#1f77b4\" stroke-width=\"1.4\" "
            "stroke-dasharray=\"6 4\"/>\n"
            "    <text x=\"%.0f\" y=\"%.0f\">animation to handle (inverse)</text>\n"
            "    <rect x=\"%.0f\" y=\"%.0f\" width=\"24\" height=\"10\" fill=\"#fde9b5\"/>\n"
            "    <text x=\"%.0f\" y=\"%.0f\">capture zone</text>\n"
            "  </g>\n",
            kLeft, row, kLeft + 24, row, kLeft + 30, row + 4, kLeft + 170, row, kLeft + 194, row, kLeft + 200,
            row + 4, kLeft + 400, row - 5, kLeft + 430, row + 4);
    fprintf(svg, "</svg>\n");
    if (fclose(svg) != 0)
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.output.c_str());
        return false;
    }
    return true;
}
