// Shared by the test groups: the built module file, request traces,
// makers for modules defined inside the test program, a float's
// neighbours and bits, and whether this build's addresses fit in an answer.
#pragma once

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host.h"
#include "SEModule_base.h"
#include "module_file.h"
#include "names.h"
#include "scratch_folder.h"
#include "se_exports.h"

// The built kx_Tolvar.sem, loaded once through its exports.
ModuleFile& TolvarFile();

// A compact, readable trace of what an object asked of the host, in order:
// "R2" reads pin 2, "W0=0.5" writes 0.5 to pin 0, "Q22" is request 22, and
// a '>' for each level a request was nested inside a report.
std::string Trace(const std::vector<HostRequestRecord>& log);
// The audio side's requests as "code:index", space separated.
std::string AudioTrace(const std::vector<HostRequestRecord>& log);

// makeModule stand-ins for modules that the tests derive from the binding.
template <class T>
void* SE_CALL MakeAudio(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0 || type != SE_OBJECT_AUDIO)
        return nullptr;
    return (new T(callback, host_data))->Record();
}

template <class T>
void* SE_CALL MakeGui(int32_t index, int32_t type, HostCallback callback, int32_t host_data)
{
    if (index != 0 || type != SE_OBJECT_GUI)
        return nullptr;
    return (new T(callback, host_data))->Record();
}

// The object behind a host's record.
template <class T>
T* ObjectOf(const AudioHost& host)
{
    return static_cast<T*>(static_cast<SEModule_base*>(host.Record()->object));
}

inline float NextBelow(float value)
{
    return std::nextafter(value, -std::numeric_limits<float>::infinity());
}

inline float NextAbove(float value)
{
    return std::nextafter(value, std::numeric_limits<float>::infinity());
}

inline uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// True when an address fits the 32-bit answers of the host interface, as it
// does in the 32-bit host process the module is built for.
constexpr bool kAddressesFitAnswers = sizeof(void*) == 4;
