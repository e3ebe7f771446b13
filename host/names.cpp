// The tools' names for values, requests and pin descriptions (names.h).
#include "names.h"

#include <inttypes.h>
#include <stdio.h>

#include <charconv>
#include <cmath>

#include "se_audio_record.h"
#include "se_gui_record.h"
#include "se_module_description.h"

std::string FloatText(float value)
{
    // The C libraries disagree on the sign of a NaN ("-nan" and "nan") and
    // on infinity's spelling: these three are written out here.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    return std::string(text, written.ptr);
}

const char* GuiRequestName(int32_t code)
{
    switch (code)
    {
    case GUI_INITIALISE: return "GUI_INITIALISE";
    case GUI_CLOSE: return "GUI_CLOSE";
    case GUI_PIN_VALUE_CHANGED: return "GUI_PIN_VALUE_CHANGED";
    case GUI_REQUEST_10: return "GUI_REQUEST_10";
    default: return "GUI_REQUEST";
    }
}

const char* GuiHostRequestName(int32_t code)
{
    switch (code)
    {
    case GUIHOST_GET_PIN_VALUE: return "GUIHOST_GET_PIN_VALUE";
    case GUIHOST_SET_PIN_VALUE: return "GUIHOST_SET_PIN_VALUE";
    case GUIHOST_REQUEST_22: return "GUIHOST_REQUEST_22";
    default: return "unknown";
    }
}

const char* AudioHostRequestName(int32_t code)
{
    switch (code)
    {
    case HOST_GET_SAMPLE_CLOCK: return "HOST_GET_SAMPLE_CLOCK";
    case HOST_GET_PIN_BUFFER: return "HOST_GET_PIN_BUFFER";
    case HOST_REQUEST_10: return "HOST_REQUEST_10";
    case HOST_GET_PIN_COUNT: return "HOST_GET_PIN_COUNT";
    case HOST_PROCESS_CHANGED: return "HOST_PROCESS_CHANGED";
    default: return "unknown";
    }
}

const char* DirectionName(int32_t direction)
{
    switch (direction)
    {
    case DR_IN: return "DR_IN";
    case DR_OUT: return "DR_OUT";
    default: return "?";
    }
}

const char* DatatypeName(int32_t datatype)
{
    switch (datatype)
    {
    case DT_INT16: return "DT_INT16";
    case DT_BYTE: return "DT_BYTE";
    case DT_FSAMPLE: return "DT_FSAMPLE";
    case DT_FLOAT32: return "DT_FLOAT32";
    case DT_INT32: return "DT_INT32";
    default: return "?";
    }
}

std::string FlagNames(int32_t flags)
{
    static const struct
    {
        int32_t bit;
        const char* name;
    } names[] = {{IO_AUTO_REPEAT, "IO_AUTO_REPEAT"},
                 {IO_PRIVATE, "IO_PRIVATE"},
                 {IO_UI_COMMUNICATION, "IO_UI_COMMUNICATION"},
                 {IO_UI_DUAL, "IO_UI_DUAL"},
                 {IO_PATCH_STORE, "IO_PATCH_STORE"}};
    std::string text;
    for (const auto& entry : names)
    {
        if (flags & entry.bit)
            text += (text.empty() ? "" : "|") + std::string(entry.name);
        flags &= ~entry.bit;
    }
    if (flags)
    {
        char rest[16];
        snprintf(rest, sizeof rest, "0x%" PRIx32, static_cast<uint32_t>(flags));
        text += (text.empty() ? "" : "|") + std::string(rest);
    }
    return text.empty() ? "0" : text;
}
