// The reading of the runtime's report of a contract check: the source
// name it must carry, and the one line of its fixed form
// (contract_ending.h).
#include "contract_ending.h"

#include <string.h>

#include "se_contract.h"
#include "text_lines.h"

namespace validator
{
namespace
{
// A line number as the runtime prints one (%u): digits without a leading
// zero. No source line is 0, so a report naming it is no runtime's.
bool LineNumber(const std::string& text, size_t from, size_t to)
{
    if (from >= to || to - from > 10 || text[from] == '0')
        return false;
    unsigned long long value = 0;
    for (size_t i = from; i < to; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value <= 0xFFFFFFFFull;
}

bool ExtensionCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+';
}

bool Separator(char c)
{
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The source as the assertion routine was handed it: the binding's bare
// name (as this project's binding passes it), the name of its file
// (`__FILE__` as the compiler was given it: `SEModule_base.cpp`), or a
// path ending in that.
bool SourceNames(const std::string& given, const char* source)
{
    std::string stem = given;
    const size_t dot = given.rfind('.');
    if (dot != std::string::npos && given.size() - dot - 1 >= 1 && given.size() - dot - 1 <= 4)
    {
        bool extension = true;
        for (size_t i = dot + 1; i < given.size(); ++i)
            extension = extension && ExtensionCharacter(given[i]);
        if (extension)
            stem = given.substr(0, dot);
    }
    const size_t length = strlen(source);
    if (stem.size() < length || stem.compare(stem.size() - length, length, source) != 0)
        return false;
    return stem.size() == length || Separator(stem[stem.size() - length - 1]);
}

bool Printable(const std::string& text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7f)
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
    if (!Printable(line, 0, line.size()))
        return false;
#if defined(_WIN32)
    // msvcrt: "Assertion failed: TEXT, file SOURCE, line N"
    const std::string head = std::string("Assertion failed: ") + text + ", file ";
    if (line.compare(0, head.size(), head) != 0)
        return false;
    const size_t number = line.rfind(", line ");
    if (number == std::string::npos || number < head.size())
        return false;
    return LineNumber(line, number + 7, line.size()) &&
           SourceNames(line.substr(head.size(), number - head.size()), source);
#else
    // glibc: "PROGRAM: SOURCE:LINE: FUNCTION: Assertion `TEXT' failed.", the
    // function as the compiler names it (for C++ the whole signature:
    // "int32_t SEGUI_base::CallHost(int32_t, int32_t, int32_t, void *, float)"),
    // and without "FUNCTION: " when the routine was given none.
    const std::string tail = std::string(": Assertion `") + text + "' failed.";
    if (!EndsWith(line, tail))
        return false;
    const std::string front = line.substr(0, line.size() - tail.size());
    // The program is the process's own name, before the first ": ".
    const size_t program = front.find(": ");
    if (program == std::string::npos || program == 0)
        return false;
    const size_t place = program + 2;
    // The source ends at a ':' followed by the line number, then the end
    // or the function. A path or a signature may hold colons of its own,
    // so every such colon is tried.
    for (size_t colon = front.find(':', place); colon != std::string::npos; colon = front.find(':', colon + 1))
    {
        size_t digits = colon + 1;
        while (digits < front.size() && front[digits] >= '0' && front[digits] <= '9')
            ++digits;
        if (!LineNumber(front, colon + 1, digits))
            continue;
        const bool no_function = digits == front.size();
        const bool function = front.compare(digits, 2, ": ") == 0 && digits + 2 < front.size();
        if ((no_function || function) && SourceNames(front.substr(place, colon - place), source))
            return true;
    }
    return false;
#endif
}

std::string ContractReport(const std::string& err, const char* text, const char* source)
{
    for (std::string line : SplitLines(err))
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (IsContractReport(line, text, source))
            return line;
    }
    return std::string();
}
}  // namespace validator
