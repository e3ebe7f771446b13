// The comma-list splitter (text_lists.h).
#include "text_lists.h"

std::vector<std::string> SplitCommas(const std::string& list)
{
    std::vector<std::string> items;
    size_t at = 0;
    for (;;)
    {
        const size_t comma = list.find(',', at);
        items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return items;
        at = comma + 1;
    }
}
