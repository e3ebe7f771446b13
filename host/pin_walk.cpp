// The walk over the pin descriptions (pin_walk.h).
#include "pin_walk.h"

#include <string.h>

PinWalk WalkPinDescriptions(AudioHost& host, int32_t limit)
{
    PinWalk walk;
    for (int32_t index = 0; index < limit; ++index)
    {
        SEPinProperties pin;
        memset(&pin, 0, sizeof pin);
        if (host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &pin) != 1)
        {
            walk.complete = true;
            break;
        }
        walk.pins.push_back(pin);
    }
    return walk;
}
