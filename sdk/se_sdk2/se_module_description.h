// The module description and the pin description record, with the codes
// that travel in them. The host provides both records; the module writes
// only the fields named here.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Filled by getModuleProperties. Texts are constants of the library, so the
// host may keep their addresses while the library stays loaded.
struct ModuleProperties
{
    const char* name;     // written for index 0
    const char* id;       // written for index 0; the same text as name
    const char* about;    // written for index 0; the maker's web address
    int32_t flags;        // written for index 0
    int32_t flags2;       // written for index 0
    int32_t sdk_version;  // written on every call, whatever the index
};

// The words of ModuleProperties besides the texts, as getModuleProperties
// writes them. What the host makes of them is the host's; what binds is the
// values.
enum ModuleDescriptionWord : int32_t
{
    MODULE_FLAGS_200 = 0x200,   // flags
    MODULE_FLAGS2_100 = 0x100,  // flags2
    SE_SDK_VERSION = 2230,      // sdk_version, on every call
};

enum PinDirection : int32_t
{
    DR_IN = 0,
    DR_OUT = 1,
};

enum PinDatatype : int32_t
{
    DT_INT16 = 0,
    DT_BYTE = 4,
    DT_FSAMPLE = 5,
    DT_FLOAT32 = 6,
    DT_INT32 = 8,
};

enum PinFlags : int32_t
{
    IO_AUTO_REPEAT = 0x8,
    IO_PRIVATE = 0x100,
    IO_UI_COMMUNICATION = 0x400,
    IO_UI_DUAL = 0x8000,
    IO_PATCH_STORE = 0x10000,
};

// One pin's description. The three reserved words are the host's: the
// module never reads them and never writes them, except that the audio side
// clears its own records before asking for a description.
struct SEPinProperties
{
    void* variable_address;  // the module's storage for the value, or null
    int32_t direction;       // PinDirection
    int32_t datatype;        // PinDatatype
    const char* name;        // the pin's label, a constant of the library
    int32_t reserved1;
    int32_t reserved2;
    int32_t flags;  // PinFlags
    int32_t reserved3;
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(ModuleProperties, name) == 0, "ModuleProperties.name");
static_assert(offsetof(ModuleProperties, id) == 4, "ModuleProperties.id");
static_assert(offsetof(ModuleProperties, about) == 8, "ModuleProperties.about");
static_assert(offsetof(ModuleProperties, flags) == 12, "ModuleProperties.flags");
static_assert(offsetof(ModuleProperties, flags2) == 16, "ModuleProperties.flags2");
static_assert(offsetof(ModuleProperties, sdk_version) == 20, "ModuleProperties.sdk_version");
static_assert(sizeof(ModuleProperties) == 24, "ModuleProperties size");

static_assert(offsetof(SEPinProperties, variable_address) == 0, "SEPinProperties.variable_address");
static_assert(offsetof(SEPinProperties, direction) == 4, "SEPinProperties.direction");
static_assert(offsetof(SEPinProperties, datatype) == 8, "SEPinProperties.datatype");
static_assert(offsetof(SEPinProperties, name) == 12, "SEPinProperties.name");
static_assert(offsetof(SEPinProperties, reserved1) == 16, "SEPinProperties.reserved1");
static_assert(offsetof(SEPinProperties, reserved2) == 20, "SEPinProperties.reserved2");
static_assert(offsetof(SEPinProperties, flags) == 24, "SEPinProperties.flags");
static_assert(offsetof(SEPinProperties, reserved3) == 28, "SEPinProperties.reserved3");
static_assert(sizeof(SEPinProperties) == 32, "SEPinProperties size");
#endif
