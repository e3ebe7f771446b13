// Names and numbers as the tools print them: single-precision values, the
// GUI and audio requests, and a pin description's direction, datatype and
// flags.
#pragma once

#include <stdint.h>

#include <string>

// The shortest text that reads back as the same single-precision value;
// "nan", "inf" and "-inf" for the values that are not finite, on every
// platform.
std::string FloatText(float value);

// Requests from the host to a GUI object ("GUI_REQUEST" for the codes
// without a name of their own) and from a GUI object to the host.
const char* GuiRequestName(int32_t code);
const char* GuiHostRequestName(int32_t code);
const char* AudioHostRequestName(int32_t code);

// "DR_IN", "DR_OUT" or "?".
const char* DirectionName(int32_t direction);
// "DT_FLOAT32" and the like, or "?".
const char* DatatypeName(int32_t datatype);
// Flag bits by name, "IO_PRIVATE|IO_UI_COMMUNICATION"; unknown bits in hex;
// "0" for none.
std::string FlagNames(int32_t flags);
