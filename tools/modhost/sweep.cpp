// modhost sweep: the detent's own tool. Drags the handle from 0 to 1 and
// prints the animation position and indicator per step, then sets the
// animation position from 0 to 1 and prints the handle it gets.
#include <stdio.h>

#include "commands.h"
#include "host.h"

int SweepCommand(ModuleFile& file, float position, float strength, int steps, ReportMode mode)
{
    GuiHost gui(file.makeModule);
    if (!gui.Create())
    {
        fprintf(stderr, "modhost: makeModule(0, 2) answered null\n");
        return 1;
    }
    gui.report = mode;
    gui.SetPin(4, position);
    gui.SetPin(5, strength);
    gui.Send(GUI_INITIALISE);
    printf("# Tolvar Position %s, Tolvar Strength %s\n", FloatText(gui.Pin(4)).c_str(), FloatText(gui.Pin(5)).c_str());
    printf("# handle sweep\n%-14s %-14s %s\n", "handle", "animation", "indicator");
    for (int step = 0; step <= steps; ++step)
    {
        const float handle = static_cast<float>(step) / static_cast<float>(steps);
        gui.ChangePin(2, handle);
        printf("%-14s %-14s %s\n", FloatText(handle).c_str(), FloatText(gui.Pin(0)).c_str(),
               FloatText(gui.Pin(3)).c_str());
    }
    printf("# animation sweep\n%-14s %s\n", "animation", "handle");
    for (int step = 0; step <= steps; ++step)
    {
        const float animation = static_cast<float>(step) / static_cast<float>(steps);
        gui.ChangePin(0, animation);
        printf("%-14s %s\n", FloatText(animation).c_str(), FloatText(gui.Pin(2)).c_str());
    }
    return 0;
}

