#include "contract_ending.h"

#include <string.h>

#include "se_contract.h"

namespace validator
{
namespace
{
bool Digits(const std::string& text, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

#if !defined(_WIN32)
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
#endif
}  // namespace

const char* ContractSource(const char* text)
{
    return strcmp(text, SE_CHECK_GUI_CALLBACK) == 0 ? SE_SOURCE_GUI : SE_SOURCE_AUDIO;
}

bool IsContractReport(const std::string& line, const char* text, const char* source)
{
#if defined(_WIN32)
    // "Assertion failed: TEXT, file SOURCE, line N"
    const std::string head = std::string("Assertion failed: ") + text + ", file " + source + ", line ";
    return line.compare(0, head.size(), head) == 0 && Digits(line, head.size(), line.size());
#else
    // "PROGRAM: SOURCE:LINE: FUNCTION: Assertion `TEXT' failed."
    const std::string tail = std::string(": Assertion `") + text + "' failed.";
    if (!EndsWith(line, tail))
        return false;
    const std::string front = line.substr(0, line.size() - tail.size());
    const size_t function = front.rfind(": ");
    if (function == std::string::npos || function + 2 >= front.size())
        return false;
    for (size_t i = function + 2; i < front.size(); ++i)
    {
        const char c = front[i];
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    const std::string place = front.substr(0, function);
    const std::string marker = std::string(": ") + source + ":";
    const size_t at = place.rfind(marker);
    return at != std::string::npos && at > 0 && Digits(place, at + marker.size(), place.size()) && place.find(' ') > at;
#endif
}

std::string ContractReport(const std::string& err, const char* text, const char* source)
{
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (IsContractReport(line, text, source))
            return line;
        start = end + 1;
    }
    return std::string();
}
}  // namespace validator
