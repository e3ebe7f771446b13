// The module's six pins, as both sides number them.
#pragma once

#include <stdint.h>

#include "se_module_description.h"

enum TolvarPin : int32_t
{
    PIN_ANIMATION_POSITION = 0,  // the mapping's result; moved from elsewhere, it moves the handle
    PIN_ANIMATION_COPY = 1,      // written together with pin 0
    PIN_HANDLE = 2,              // the control's handle position
    PIN_INDICATOR = 3,           // 1.0 while the zone captures the handle
    PIN_POSITION = 4,            // the detent position P
    PIN_STRENGTH = 5,            // the zone's half-width S
    PIN_COUNT = 6,
};

// Fills the row's label, direction, data type and flags for indices 0 to 5
// and leaves every other word as the caller left it; any other index is
// refused and nothing is written.
bool DescribeTolvarPin(int32_t index, SEPinProperties* properties);
