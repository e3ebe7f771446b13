// The record through which the host drives a GUI-side object, and the
// request codes that travel in each direction.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "se_abi.h"

enum : int32_t
{
    GUI_RECORD_MAGIC = 0x5345504d,  // bytes 4D 50 45 53
};

// A member of its object: the address stays valid exactly as long as the
// object lives. The module writes it only while constructing the object.
struct GuiHostRecord
{
    int32_t magic;               // GUI_RECORD_MAGIC
    int32_t version;             // 1
    DispatcherEntry dispatcher;  // the GUI-side dispatcher entry
    int32_t host_data;           // the host's, from makeModule; never read by the module
    void* object;                // the SEGUI_base that owns the record
    int32_t reserved[5];         // zero
};

// Host to GUI object; codes outside 0 to 12 are answered 0 and touch nothing.
enum GuiRequest : int32_t
{
    GUI_INITIALISE = 0,
    GUI_CLOSE = 1,
    GUI_REQUEST_2 = 2,
    GUI_REQUEST_3 = 3,
    GUI_REQUEST_4 = 4,
    GUI_REQUEST_5 = 5,
    GUI_REQUEST_6 = 6,
    GUI_PIN_VALUE_CHANGED = 7,
    GUI_REQUEST_8 = 8,
    GUI_REQUEST_9 = 9,
    GUI_REQUEST_10 = 10,
    GUI_REQUEST_11 = 11,
    GUI_REQUEST_12 = 12,
};

// GUI object to host.
enum GuiHostRequest : int32_t
{
    GUIHOST_GET_PIN_VALUE = 14,  // the host must write the pin's float into the 4 bytes at ptr
    GUIHOST_SET_PIN_VALUE = 15,  // the new value travels in opt; value is 0
    GUIHOST_REQUEST_22 = 22,     // answer unused
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(GuiHostRecord, magic) == 0, "GuiHostRecord.magic");
static_assert(offsetof(GuiHostRecord, version) == 4, "GuiHostRecord.version");
static_assert(offsetof(GuiHostRecord, dispatcher) == 8, "GuiHostRecord.dispatcher");
static_assert(offsetof(GuiHostRecord, host_data) == 12, "GuiHostRecord.host_data");
static_assert(offsetof(GuiHostRecord, object) == 16, "GuiHostRecord.object");
static_assert(offsetof(GuiHostRecord, reserved) == 20, "GuiHostRecord.reserved");
static_assert(sizeof(GuiHostRecord) == 40, "GuiHostRecord size");
#endif
