// Both sweeps of the detent on one GUI object: the handle (pin 2) from 0 to
// 1, reading the animation position (pin 0) and the indicator (pin 3) after
// each change, then the animation position from 0 to 1, reading the handle.
// The table of `sweep`, the picture of `plot` and the explorer's curve are
// this one sweep.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host.h"

struct DetentSweep
{
    float position = 0.0f;         // P (pin 4) as the object held it when the sweep began
    float strength = 0.0f;         // S (pin 5), the same
    std::vector<float> grid;       // 0 to 1 in equal steps
    std::vector<float> animation;  // pin 0 after the handle was set to grid[i]
    std::vector<float> indicator;  // pin 3 after the same change
    std::vector<float> handle;     // pin 2 after the animation position was set to grid[i]
};

// Where the sweep is, in words ("the handle sweep, handle 0.5 (step 10 of
// 20)"), before each change it makes.
using SweepStep = std::function<void(const std::string& where)>;

// Sweeps an object that the caller has made, initialised and given its P
// and S, over steps + 1 grid points (steps of at least 1); each change goes
// in as a change from outside, reported to the object. The host's log is
// cleared after each change.
DetentSweep SweepDetent(GuiHost& gui, int steps, const SweepStep& step = nullptr);
