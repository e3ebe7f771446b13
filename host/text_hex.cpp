// Words and bytes in lower-case hexadecimal (text_hex.h).
#include "text_hex.h"

namespace
{
const char kDigits[] = "0123456789abcdef";
}  // namespace

std::string Hex(uint32_t word)
{
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += kDigits[(word >> shift) & 15];
    return text;
}

std::string HexBytes(const unsigned char* bytes, size_t size, const char* between)
{
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        if (i)
            text += between;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}
