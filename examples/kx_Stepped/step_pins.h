// The module's four pins, as both sides number them.
#pragma once

#include <stdint.h>

#include "se_module_description.h"

enum SteppedPin : int32_t
{
    PIN_ANIMATION_POSITION = 0,  // the handle's nearest step; moved from elsewhere, it moves the handle
    PIN_HANDLE = 1,              // the control's handle position
    PIN_ON_STEP = 2,             // 1.0 while the handle lies exactly on a step
    PIN_STEP_COUNT = 3,          // N, the number of steps from 0 to 1, both ends included
    STEPPED_PIN_COUNT = 4,
};

// Fills the row's label, direction, data type and flags for indices 0 to 3
// and leaves every other word as the caller left it; any other index is
// refused and nothing is written.
bool DescribeSteppedPin(int32_t index, SEPinProperties* properties);
