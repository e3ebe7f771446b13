// The stepped control's audio side: its pin descriptions (StepModule.h).
#include "StepModule.h"

#include "step_pins.h"

bool StepModule::GetPinProperties(int32_t index, SEPinProperties* properties)
{
    return DescribeSteppedPin(index, properties);
}
