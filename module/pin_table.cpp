// The six pins' names, directions, datatype and flags, in the one
// description both sides read (pin_table.h).
#include "pin_table.h"

static const char s_animation[] = "Animation Position";
static const char s_handle[] = "Handle Image (AP)";
static const char s_indicator[] = "Indicator (AP)";
static const char s_position[] = "Tolvar Position";
static const char s_strength[] = "Tolvar Strength";

static const char* const s_labels[PIN_COUNT] = {
    s_animation, s_animation, s_handle, s_indicator, s_position, s_strength,
};

bool DescribeTolvarPin(int32_t index, SEPinProperties* properties)
{
    if (static_cast<uint32_t>(index) >= PIN_COUNT)
        return false;
    properties->name = s_labels[index];
    properties->direction = index == PIN_ANIMATION_POSITION ? DR_OUT : DR_IN;
    properties->datatype = DT_FLOAT32;
    // Every pin lives between the host and the GUI side only.
    properties->flags = IO_UI_COMMUNICATION;
    return true;
}
