// The handle sweep and the animation sweep of one GUI object
// (detent_sweep.h).
#include "detent_sweep.h"

#include "pin_table.h"

DetentSweep SweepDetent(GuiHost& gui, int steps, const SweepStep& step)
{
    DetentSweep sweep;
    sweep.position = gui.Pin(PIN_POSITION);
    sweep.strength = gui.Pin(PIN_STRENGTH);
    if (steps < 1)
        steps = 1;
    const size_t count = static_cast<size_t>(steps) + 1;
    sweep.grid.resize(count);
    for (size_t i = 0; i < count; ++i)
        sweep.grid[i] = static_cast<float>(i) / static_cast<float>(steps);

    auto at = [&](const char* sweep_name, const char* pin_name, size_t i) {
        if (step)
            step(std::string(sweep_name) + ", " + pin_name + " " + FloatText(sweep.grid[i]) + " (step " +
                 std::to_string(i) + " of " + std::to_string(steps) + ")");
    };

    if (step)
        step("the handle sweep");
    for (size_t i = 0; i < count; ++i)
    {
        at("the handle sweep", "handle", i);
        gui.ChangePin(PIN_HANDLE, sweep.grid[i]);
        sweep.animation.push_back(gui.Pin(PIN_ANIMATION_POSITION));
        sweep.indicator.push_back(gui.Pin(PIN_INDICATOR));
        gui.log.clear();
    }
    if (step)
        step("the animation sweep");
    for (size_t i = 0; i < count; ++i)
    {
        at("the animation sweep", "animation position", i);
        gui.ChangePin(PIN_ANIMATION_POSITION, sweep.grid[i]);
        sweep.handle.push_back(gui.Pin(PIN_HANDLE));
        gui.log.clear();
    }
    return sweep;
}
