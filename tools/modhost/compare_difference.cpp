#include "compare_difference.h"

#include <stdlib.h>

#include <algorithm>

TraceDifference FindDifference(const std::string& a_text, const std::string& b_text)
{
    TraceDifference difference;
    if (a_text == b_text)
        return difference;
    difference.units[0] = SplitCompareTrace(a_text);
    difference.units[1] = SplitCompareTrace(b_text);
    const std::vector<TraceUnit>& a = difference.units[0];
    const std::vector<TraceUnit>& b = difference.units[1];
    for (size_t unit = 0; unit < std::max(a.size(), b.size()); ++unit)
    {
        difference.unit = unit;
        difference.line = 0;
        if (unit >= a.size() || unit >= b.size() || a[unit].name != b[unit].name)
        {
            difference.found = true;
            return difference;
        }
        const std::vector<std::string>& la = a[unit].lines;
        const std::vector<std::string>& lb = b[unit].lines;
        for (size_t line = 0; line < std::max(la.size(), lb.size()); ++line)
            if (line >= la.size() || line >= lb.size() || la[line] != lb[line])
            {
                difference.found = true;
                difference.line = line;
                return difference;
            }
    }
    // The same units, line for line: the texts differ only where no unit
    // reaches, which holds nothing the host saw.
    difference.found = false;
    return difference;
}

const TraceUnit& DifferenceUnit(const TraceDifference& difference)
{
    return difference.unit < difference.units[0].size() ? difference.units[0][difference.unit]
                                                        : difference.units[1][difference.unit];
}

DifferenceView ViewDifference(const TraceDifference& difference, size_t context)
{
    DifferenceView view;
    const std::vector<TraceUnit>& a = difference.units[0];
    const std::vector<TraceUnit>& b = difference.units[1];
    const TraceUnit& unit = DifferenceUnit(difference);
    for (size_t u = 0; u <= difference.unit; ++u)
    {
        const TraceUnit& shown = u < difference.unit ? a[u] : unit;
        view.before.push_back("@ " + shown.name);
        const size_t lines = u < difference.unit ? shown.lines.size() : difference.line;
        for (size_t l = 0; l < lines; ++l)
            view.before.push_back("  " + shown.lines[l]);
    }
    const size_t from = view.before.size() > context ? view.before.size() - context : 0;
    view.text = "the trace before it, alike in both:\n";
    if (from > 0)
        view.text += "    ... " + std::to_string(from) + " lines before\n";
    for (size_t l = from; l < view.before.size(); ++l)
        view.text += "    " + view.before[l] + "\n";

    // Each unit's first line is "sent ...".
    const std::string first = unit.lines.empty() ? std::string() : unit.lines[0];
    view.sent = first.compare(0, 5, "sent ") == 0 ? first.substr(5) : first;
    const std::string none = "(nothing more)";
    auto line_of = [&](const std::vector<TraceUnit>& units, size_t l) -> std::string {
        if (difference.unit >= units.size() || units[difference.unit].name != unit.name)
            return "(no such unit: the trace goes on to " +
                   (difference.unit < units.size() ? units[difference.unit].name : std::string("its end")) + ")";
        const std::vector<std::string>& lines = units[difference.unit].lines;
        return l < lines.size() ? lines[l] : none;
    };
    view.a = line_of(a, difference.line);
    view.b = line_of(b, difference.line);
    view.text += "first difference\n  sent " + view.sent + "\n";
    for (size_t l = difference.line; l < difference.line + 4; ++l)
    {
        const std::string la = line_of(a, l), lb = line_of(b, l);
        if (l > difference.line && la == none && lb == none)
            break;
        view.text += "  A    " + la + "\n  B    " + lb + "\n";
    }
    return view;
}

std::vector<TraceUnit> SplitCompareTrace(const std::string& trace)
{
    std::vector<TraceUnit> units;
    size_t at = 0;
    while (at < trace.size())
    {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line[0] == '@' && line[1] == ' ')
        {
            TraceUnit unit;
            const size_t space = line.find(' ', 2);
            unit.step = atoi(line.substr(2, space - 2).c_str());
            unit.name = space == std::string::npos ? std::string() : line.substr(space + 1);
            units.push_back(unit);
        }
        else if (!units.empty())
            units.back().lines.push_back(line);
    }
    return units;
}
