// The records and codes that pass between a host and this module, declared
// for the control module from the format's tables alone: nothing here
// comes from the binding the shipped module is built on. Every word is 32
// bits wide on the 32-bit target; natively pointers take their own width
// and the host lays its records out the same natural way.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The host calls the process routine as a member routine of the object;
// on 32-bit Windows a member routine takes the thiscall convention.
#if defined(_WIN32) && defined(__i386__)
#define CONTROL_THISCALL __attribute__((thiscall))
#else
#define CONTROL_THISCALL
#endif

extern "C"
{
    // One signature for every request, in both directions.
    typedef int32_t (*DispatcherEntry)(void* record, int32_t request, int32_t index, int32_t value, void* ptr,
                                       float opt);
    typedef int32_t (*HostCallback)(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);

    typedef struct ModuleProperties
    {
        const char* name;
        const char* id;
        const char* about;
        int32_t flags;
        int32_t flags2;
        int32_t sdk_version;
    } ModuleProperties;

    typedef struct SEPinProperties
    {
        void* variable_address;
        int32_t direction;
        int32_t datatype;
        const char* name;
        int32_t host_word16;  // the host's words: never read, never written
        int32_t host_word20;
        int32_t flags;
        int32_t host_word28;
    } SEPinProperties;

    struct HostEvent;
    typedef void(CONTROL_THISCALL* ProcessEntry)(void* object, int32_t start, int32_t count);
    typedef void (*EventEntry)(void* object, struct HostEvent* event);

    typedef struct AudioHostRecord
    {
        int32_t magic;
        int32_t version;
        int32_t host_data;
        void* object;
        int32_t reserved;
        DispatcherEntry dispatcher;
        ProcessEntry process_entry;
        EventEntry event_entry;
        int32_t reserved_tail[4];
    } AudioHostRecord;

    typedef struct ProcessInfo
    {
        int32_t first;
        int32_t second;
        void* process_function;
        int32_t fourth;
    } ProcessInfo;

    typedef struct HostEvent
    {
        uint32_t time_stamp;
        int32_t event_type;
        int32_t param1;
        int32_t param2;
        int32_t param3;
        int32_t reserved;
    } HostEvent;

    typedef struct GuiHostRecord
    {
        int32_t magic;
        int32_t version;
        DispatcherEntry dispatcher;
        int32_t host_data;
        void* object;
        int32_t reserved[5];
    } GuiHostRecord;
}

enum
{
    DR_IN = 0,
    DR_OUT = 1
};

enum
{
    DT_INT16 = 0,
    DT_BYTE = 4,
    DT_FSAMPLE = 5,
    DT_FLOAT32 = 6,
    DT_INT32 = 8
};

enum
{
    IO_AUTO_REPEAT = 0x8,
    IO_PRIVATE = 0x100,
    IO_UI_COMMUNICATION = 0x400,
    IO_UI_DUAL = 0x8000,
    IO_PATCH_STORE = 0x10000
};

#if defined(__i386__)
static_assert(sizeof(ModuleProperties) == 24, "ModuleProperties");
static_assert(sizeof(SEPinProperties) == 32 && offsetof(SEPinProperties, flags) == 24, "SEPinProperties");
static_assert(sizeof(AudioHostRecord) == 48 && offsetof(AudioHostRecord, process_entry) == 24, "AudioHostRecord");
static_assert(sizeof(ProcessInfo) == 16, "ProcessInfo");
static_assert(sizeof(HostEvent) == 24, "HostEvent");
static_assert(sizeof(GuiHostRecord) == 40 && offsetof(GuiHostRecord, object) == 16, "GuiHostRecord");
#endif
