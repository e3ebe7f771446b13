// Numbers in hexadecimal as the reports write them: Hex for a 32-bit word
// ("0x0000abcd"), HexBytes for bytes as pairs of lower-case digits (a
// digest, a file's first bytes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// "0x" and eight lower-case digits, so that words line up in a trace.
std::string Hex(uint32_t word);

// Two lower-case digits a byte, with `between` between bytes.
std::string HexBytes(const unsigned char* bytes, size_t size, const char* between = "");
