// The floors: exactly the host traffic that each event must cause, in the
// same order and through the same callback type, with the mapping's
// arithmetic written in line. Nothing of the module's structure (records,
// dispatch, virtual handlers, pin references) is on these paths.
#pragma once

#include "bench_host.h"

#define KX_FLOOR_INLINE __attribute__((always_inline)) inline

// Pin 2 changed: reads of pins 2, 0, 4 and 5, then writes to 0, 1 and 3.
KX_FLOOR_INLINE void FloorHandleChange(HostCallback host, void* record)
{
    float handle = 0.0f, animation = 0.0f, position = 0.0f, strength = 0.0f;
    host(record, GUIHOST_GET_PIN_VALUE, PIN_HANDLE, 0, &handle, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_ANIMATION_POSITION, 0, &animation, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_POSITION, 0, &position, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_STRENGTH, 0, &strength, 0.0f);
    const double h = handle, p = position, s = strength;
    const double upper = p + s, lower = p - s;
    float out = static_cast<float>(p);
    float indicator = 1.0f;
    if (h > upper || h < lower)
    {
        out = static_cast<float>(h < p ? p * (h / lower) : p + (1.0 - p) * ((h - upper) / (1.0 - upper)));
        indicator = 0.0f;
    }
    host(record, GUIHOST_SET_PIN_VALUE, PIN_ANIMATION_POSITION, 0, nullptr, out);
    host(record, GUIHOST_SET_PIN_VALUE, PIN_ANIMATION_COPY, 0, nullptr, out);
    host(record, GUIHOST_SET_PIN_VALUE, PIN_INDICATOR, 0, nullptr, indicator);
}

// Pin 0 changed: reads of pins 2, 0, 4, 5 and 0 again, then writes to 1
// (the value read back) and 2 (the handle).
KX_FLOOR_INLINE void FloorAnimationChange(HostCallback host, void* record)
{
    float handle = 0.0f, animation = 0.0f, position = 0.0f, strength = 0.0f, again = 0.0f;
    host(record, GUIHOST_GET_PIN_VALUE, PIN_HANDLE, 0, &handle, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_ANIMATION_POSITION, 0, &animation, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_POSITION, 0, &position, 0.0f);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_STRENGTH, 0, &strength, 0.0f);
    const double a = animation, p = position, s = strength;
    double out = p;
    if (a > p)
        out = (p + s) + (1.0 - (p + s)) * ((a - p) / (1.0 - p));
    if (a < p)
        out = (p - s) * (a / p);
    host(record, GUIHOST_GET_PIN_VALUE, PIN_ANIMATION_POSITION, 0, &again, 0.0f);
    host(record, GUIHOST_SET_PIN_VALUE, PIN_ANIMATION_COPY, 0, nullptr, again);
    host(record, GUIHOST_SET_PIN_VALUE, PIN_HANDLE, 0, nullptr, static_cast<float>(out));
}

// One audio block: the single HOST_REQUEST_10 that the process routine sends.
KX_FLOOR_INLINE void FloorProcess(HostCallback host, void* record)
{
    host(record, HOST_REQUEST_10, 0, 0, nullptr, 0.0f);
}
