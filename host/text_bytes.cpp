// UTF-8 read byte by byte, and text quoted for JSON and escaped for XML (text_bytes.h).
#include "text_bytes.h"

#include <stdio.h>

size_t Utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    size_t length;
    unsigned low = 0x80, high = 0xbf;  // the second byte's range
    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef)
    {
        length = 3;
        if (first == 0xe0)
            low = 0xa0;  // overlong
        if (first == 0xed)
            high = 0x9f;  // surrogates
    }
    else if (first >= 0xf0 && first <= 0xf4)
    {
        length = 4;
        if (first == 0xf0)
            low = 0x90;  // overlong
        if (first == 0xf4)
            high = 0x8f;  // beyond U+10FFFF
    }
    else
        return 0;
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    return length;
}

bool IsUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();)
    {
        const size_t length = Utf8SequenceAt(text, at);
        if (!length)
            return false;
        at += length;
    }
    return true;
}

std::string JsonQuoted(const std::string& text)
{
    std::string out = "\"";
    char escape[8];
    for (size_t at = 0; at < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8SequenceAt(text, at);
        if (!length)
        {
            snprintf(escape, sizeof escape, "\\udc%02x", c);
            out += escape;
            ++at;
            continue;
        }
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20)
            {
                snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
            else
                out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    char escape[8];
    for (size_t at = 0; at < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = Utf8SequenceAt(text, at);
        if (!length)
        {
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            ++at;
            continue;
        }
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20 && c != '\n' && c != '\t')
                out += ' ';
            else
                out.append(text, at, length);
        }
        at += length;
    }
    return out;
}
