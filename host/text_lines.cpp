// Cutting a text into lines, and the one-line form (text_lines.h).
#include "text_lines.h"

bool NextLine(const std::string& text, size_t* at, std::string* line)
{
    if (*at >= text.size())
        return false;
    size_t end = text.find('\n', *at);
    if (end == std::string::npos)
        end = text.size();
    line->assign(text, *at, end - *at);
    *at = end + 1;
    return true;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; NextLine(text, &at, &line);)
        lines.push_back(line);
    return lines;
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
