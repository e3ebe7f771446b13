#include "options.h"

#include "registry.h"

namespace validator
{
std::string CheckNamesError(const std::string& text)
{
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!FindCheck(name))
            return "no check named \"" + name + "\" (modhost validate --list names them)";
        if (comma == std::string::npos)
            return std::string();
        start = comma + 1;
    }
}
}  // namespace validator
