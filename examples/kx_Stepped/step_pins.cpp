// The stepped control's four pin descriptions (step_pins.h).
#include "step_pins.h"

static const char s_animation[] = "Animation Position";
static const char s_handle[] = "Handle Image (AP)";
static const char s_on_step[] = "On Step (AP)";
static const char s_step_count[] = "Step Count";

static const char* const s_labels[STEPPED_PIN_COUNT] = {s_animation, s_handle, s_on_step, s_step_count};

bool DescribeSteppedPin(int32_t index, SEPinProperties* properties)
{
    if (static_cast<uint32_t>(index) >= STEPPED_PIN_COUNT)
        return false;
    properties->name = s_labels[index];
    properties->direction = index == PIN_ANIMATION_POSITION ? DR_OUT : DR_IN;
    properties->datatype = DT_FLOAT32;
    // Every pin lives between the host and the GUI side only.
    properties->flags = IO_UI_COMMUNICATION;
    return true;
}
