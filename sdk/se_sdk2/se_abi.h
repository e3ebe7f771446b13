// The calling conventions, export decorations and request signatures of
// the host boundary, in one place. The contract checks are in se_contract.h.
#pragma once

#include <stdint.h>

// Every function the host calls, or that the module calls in the host, uses
// the platform's default convention: cdecl on 32-bit x86.
#define SE_CALL

// The host calls the process routine as a member routine of the audio
// object. 32-bit MinGW gives member routines the thiscall convention (the
// object in ECX, the callee pops its arguments); elsewhere the object is
// simply the first argument.
#if defined(_WIN32) && defined(__i386__)
#define SE_THISCALL __attribute__((thiscall))
#else
#define SE_THISCALL
#endif

// The library's two exports. On Windows the module-definition file names
// them and their ordinals; elsewhere default visibility does the same job.
// The link-time optimiser does not read that file, so on Windows the two
// are marked as reached from outside, or it would drop their code.
#if defined(_WIN32)
#define SE_EXPORT extern "C" __attribute__((used, externally_visible))
#else
#define SE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// One signature for every request in either direction. `record` is the
// record of the object concerned; `opt` travels as a 4-byte float.
typedef int32_t(SE_CALL* DispatcherEntry)(void* record, int32_t request, int32_t index, int32_t value, void* ptr,
                                          float opt);
typedef int32_t(SE_CALL* HostCallback)(void* record, int32_t request, int32_t index, int32_t value, void* ptr,
                                       float opt);
