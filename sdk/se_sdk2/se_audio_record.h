// The record through which the host drives an audio-side object, the event
// record it delivers, and the request codes that travel in each direction.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "se_abi.h"

struct HostEvent;

enum : int32_t
{
    AUDIO_RECORD_MAGIC = 0x5345504c,  // bytes 4C 50 45 53
};

// The installed process routine as the host calls it: a member routine of
// the object, given the block's start offset and sample count.
typedef void(SE_THISCALL* ProcessEntry)(void* object, int32_t start, int32_t count);

// Called with the record's object, not the record.
typedef void(SE_CALL* EventEntry)(void* object, HostEvent* event);

// A member of its object. Every field is written at construction; only
// process_entry changes afterwards, whenever a new process routine is
// installed.
struct AudioHostRecord
{
    int32_t magic;               // AUDIO_RECORD_MAGIC
    int32_t version;             // 1
    int32_t host_data;           // the host's, from makeModule; never read by the module
    void* object;                // the SEModule_base that owns the record
    int32_t reserved0;           // zero
    DispatcherEntry dispatcher;  // the audio-side dispatcher entry
    ProcessEntry process_entry;  // code word of the installed process routine
    EventEntry event_entry;      // the event entry
    int32_t reserved[4];         // zero
};

// Host to audio object. Codes above 13 and negative ones are answered 0.
// The host never sends 7 or 10: receiving either fails a contract check.
enum ModuleRequest : int32_t
{
    MODULE_OPEN = 0,
    MODULE_CLOSE = 1,
    MODULE_SET_SAMPLE_RATE = 2,     // opt
    MODULE_SET_BLOCK_SIZE = 3,      // value
    MODULE_GET_PIN_PROPERTIES = 6,  // index, ptr to SEPinProperties
    MODULE_REQUEST_7 = 7,           // never sent to an audio object
    MODULE_REQUEST_8 = 8,
    MODULE_REQUEST_10 = 10,  // never sent to an audio object
    MODULE_REQUEST_12 = 12,
    MODULE_PROCESS_INFO = 13,  // answers the address of the ProcessInfo record
};

// Audio object to host. Unused arguments are 0, null and 0.0.
enum HostRequest : int32_t
{
    HOST_GET_SAMPLE_CLOCK = 3,  // answers the current sample clock
    HOST_GET_PIN_BUFFER = 7,    // index: audio pin number; answers its sample buffer
    HOST_REQUEST_10 = 10,       // sent by the passive process routine; answer unused
    HOST_GET_PIN_COUNT = 14,    // answers the audio pins the host holds; 0 or less is none
    HOST_PROCESS_CHANGED = 22,  // sent after process_entry has been rewritten; answer unused
};

// The answer to MODULE_PROCESS_INFO. One record for the whole library:
// every request 13 rewrites it, and the host reads it before asking again.
struct ProcessInfo
{
    int32_t word0;           // PROCESS_INFO_WORD0
    int32_t word1;           // PROCESS_INFO_WORD1
    void* process_function;  // the answering object's m_processFunction (code word, adjustment word)
    int32_t word3;           // PROCESS_INFO_WORD3
};

// The constant words of ProcessInfo; what the host reads in them is its own.
enum ProcessInfoWord : int32_t
{
    PROCESS_INFO_WORD0 = 1,
    PROCESS_INFO_WORD1 = 8,
    PROCESS_INFO_WORD3 = 1002,
};

// Owned by the host and lent for one call of the event entry.
struct HostEvent
{
    uint32_t time_stamp;  // the sample clock at which the event is due
    int32_t event_type;   // HostEventType
    int32_t param1;       // type 0: the new status; type 2: first argument
    int32_t param2;       // type 2: low 16 bits, signed, are the second argument
    int32_t param3;       // type 0: audio pin number; type 21: code word of the routine
    int32_t reserved;     // the host's; never read or written
};

enum HostEventType : int32_t
{
    EVENT_PIN_STATUS = 0,
    EVENT_TYPE_2 = 2,
    EVENT_DEFERRED_CALL = 21,
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(AudioHostRecord, magic) == 0, "AudioHostRecord.magic");
static_assert(offsetof(AudioHostRecord, version) == 4, "AudioHostRecord.version");
static_assert(offsetof(AudioHostRecord, host_data) == 8, "AudioHostRecord.host_data");
static_assert(offsetof(AudioHostRecord, object) == 12, "AudioHostRecord.object");
static_assert(offsetof(AudioHostRecord, reserved0) == 16, "AudioHostRecord.reserved0");
static_assert(offsetof(AudioHostRecord, dispatcher) == 20, "AudioHostRecord.dispatcher");
static_assert(offsetof(AudioHostRecord, process_entry) == 24, "AudioHostRecord.process_entry");
static_assert(offsetof(AudioHostRecord, event_entry) == 28, "AudioHostRecord.event_entry");
static_assert(offsetof(AudioHostRecord, reserved) == 32, "AudioHostRecord.reserved");
static_assert(sizeof(AudioHostRecord) == 48, "AudioHostRecord size");

static_assert(offsetof(ProcessInfo, word0) == 0, "ProcessInfo.word0");
static_assert(offsetof(ProcessInfo, word1) == 4, "ProcessInfo.word1");
static_assert(offsetof(ProcessInfo, process_function) == 8, "ProcessInfo.process_function");
static_assert(offsetof(ProcessInfo, word3) == 12, "ProcessInfo.word3");
static_assert(sizeof(ProcessInfo) == 16, "ProcessInfo size");

static_assert(offsetof(HostEvent, time_stamp) == 0, "HostEvent.time_stamp");
static_assert(offsetof(HostEvent, event_type) == 4, "HostEvent.event_type");
static_assert(offsetof(HostEvent, param1) == 8, "HostEvent.param1");
static_assert(offsetof(HostEvent, param2) == 12, "HostEvent.param2");
static_assert(offsetof(HostEvent, param3) == 16, "HostEvent.param3");
static_assert(offsetof(HostEvent, reserved) == 20, "HostEvent.reserved");
static_assert(sizeof(HostEvent) == 24, "HostEvent size");
#endif
