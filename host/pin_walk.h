// The pin descriptions as a host reads them: request 6 from index 0 up to
// the first refusal.
#pragma once

#include <stdint.h>

#include <vector>

#include "host.h"
#include "se_module_description.h"

// No module in this format describes more pins; a walk that reaches this
// many without a refusal stops there.
const int32_t kMaxPinDescriptions = 4096;

struct PinWalk
{
    std::vector<SEPinProperties> pins;
    bool complete = false;  // ended by a refusal, not by the limit
};

// Asks for each description in turn into a zeroed record.
PinWalk WalkPinDescriptions(AudioHost& host, int32_t limit = kMaxPinDescriptions);
