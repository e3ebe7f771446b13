// The trace's header words and its reader, finding the first difference
// (by bits, or with any two NaNs equal) and showing it (compare_difference.h).
#include "compare_difference.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "text_lines.h"

namespace
{
const char* const kSideWords[] = {"library", "gui", "audio"};
const char* const kPartWords[] = {"once", "opening", "edge", "step", "closing"};

// The index of `word` in `words`, or -1.
template <size_t N>
int WordIndex(const char* const (&words)[N], const std::string& word)
{
    for (size_t i = 0; i < N; ++i)
        if (word == words[i])
            return static_cast<int>(i);
    return -1;
}

// The next word of `text` from *at, and *at past the space after it.
std::string Word(const std::string& text, size_t* at)
{
    const size_t space = std::min(text.find(' ', *at), text.size());
    std::string word = text.substr(*at, space - *at);
    *at = std::min(space + 1, text.size());
    return word;
}

// The fields of "@ STEP SIDE MODE PART NAME", and the name as the rest;
// without the fields, all after the step is the name.
void ReadHeader(const std::string& header, TraceUnit* unit)
{
    size_t at = 2;
    unit->step = atoi(Word(header, &at).c_str());
    unit->kind = TraceKind();
    const size_t fields = at;
    const int side = WordIndex(kSideWords, Word(header, &at));
    const std::string mode = Word(header, &at);
    const int part = WordIndex(kPartWords, Word(header, &at));
    if (side >= 0 && part >= 0 && (mode == "-" || ParseReportMode(mode, &unit->kind.mode)))
    {
        unit->kind.side = static_cast<TraceSide>(side);
        unit->kind.part = static_cast<TracePart>(part);
        unit->name = header.substr(at);
        return;
    }
    unit->kind.mode = ReportMode::Never;
    unit->name = header.substr(fields);
}
}  // namespace

std::string TraceUnitHeader(int step, const TraceKind& kind, const std::string& name)
{
    const std::string mode = kind.side == TraceSide::Gui ? ReportModeName(kind.mode) : "-";
    return "@ " + std::to_string(step) + " " + kSideWords[static_cast<int>(kind.side)] + " " + mode + " " +
           kPartWords[static_cast<int>(kind.part)] + " " + name;
}

bool TraceReader::Line(std::string* line)
{
    line->clear();
    if (m_text)
        return NextLine(*m_text, &m_at, line);
    char buffer[4096];
    bool any = false;
    while (fgets(buffer, sizeof buffer, m_file))
    {
        any = true;
        const size_t length = strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n')
        {
            line->append(buffer, length - 1);
            return true;
        }
        line->append(buffer, length);
    }
    if (ferror(m_file))
        m_failed = true;
    return any;
}

bool TraceReader::Next(TraceUnit* unit)
{
    std::string line;
    // Lines before the first unit belong to none.
    while (!m_pending)
    {
        if (!Line(&line))
            return false;
        if (line.size() > 2 && line[0] == '@' && line[1] == ' ')
        {
            m_header.swap(line);
            m_pending = true;
        }
    }
    ReadHeader(m_header, unit);
    unit->lines.clear();
    m_pending = false;
    while (Line(&line))
    {
        if (line.size() > 2 && line[0] == '@' && line[1] == ' ')
        {
            m_header.swap(line);
            m_pending = true;
            break;
        }
        unit->lines.push_back(line);
    }
    // Each unit's first line is "sent ...".
    const std::string first = unit->lines.empty() ? std::string() : unit->lines[0];
    unit->sent = first.compare(0, 5, "sent ") == 0 ? first.substr(5) : first;
    return true;
}

namespace
{
// A float as the trace writes it: "0x" and eight hexadecimal digits, then
// its text in parentheses, "(nan)" for every NaN.
bool NanAt(const std::string& line, size_t at)
{
    static const char kNan[] = " (nan)";
    if (at + 10 + sizeof kNan - 1 > line.size() || line.compare(at, 2, "0x") != 0)
        return false;
    for (size_t i = at + 2; i < at + 10; ++i)
        if (!((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'a' && line[i] <= 'f')))
            return false;
    return line.compare(at + 10, sizeof kNan - 1, kNan) == 0;
}

// Equal once the bits of every NaN are set aside.
bool SameButNanBits(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (NanAt(a, i) && NanAt(b, j))
        {
            i += 16;
            j += 16;
            continue;
        }
        if (a[i] != b[j])
            return false;
        ++i;
        ++j;
    }
    return i == a.size() && j == b.size();
}

// The first line at which two units of the same name part, or their
// length when they do not.
size_t FirstDifferentLine(const TraceUnit& a, const TraceUnit& b, bool any_nan)
{
    const size_t common = std::min(a.lines.size(), b.lines.size());
    for (size_t line = 0; line < common; ++line)
        if (a.lines[line] != b.lines[line] && !(any_nan && SameButNanBits(a.lines[line], b.lines[line])))
            return line;
    return a.lines.size() == b.lines.size() ? std::string::npos : common;
}

void Keep(TraceDifference* difference, const std::string& line)
{
    difference->before.push_back(line);
    ++difference->before_lines;
    if (difference->before.size() > kKeptContext)
        difference->before.pop_front();
}
}  // namespace

TraceDifference FindDifference(TraceReader& a, TraceReader& b, bool any_nan)
{
    TraceDifference difference;
    TraceUnit units[2];
    bool exact_found = false;
    for (size_t unit = 0;; ++unit)
    {
        const bool has_a = a.Next(&units[0]), has_b = b.Next(&units[1]);
        if (!has_a && !has_b)
            break;
        size_t exact = 0, loose = 0;
        if (has_a && has_b && units[0].name == units[1].name)
        {
            exact = FirstDifferentLine(units[0], units[1], false);
            loose = exact == std::string::npos ? exact : FirstDifferentLine(units[0], units[1], true);
        }
        // The first difference, and the one that counts: by bits unless
        // any NaN equals any other.
        const bool take = exact != std::string::npos && !exact_found && (!any_nan || loose != std::string::npos);
        const size_t at = any_nan ? loose : exact;
        if (take)
        {
            exact_found = true;
            difference.found = true;
            difference.unit = unit;
            difference.line = at;
            difference.present[0] = has_a;
            difference.present[1] = has_b;
            difference.units[0] = units[0];
            difference.units[1] = units[1];
            if (has_a || has_b)
            {
                const TraceUnit& shown = has_a ? units[0] : units[1];
                Keep(&difference, "@ " + shown.name);
                for (size_t line = 0; line < at; ++line)
                    Keep(&difference, "  " + shown.lines[line]);
            }
        }
        if (loose != std::string::npos)
        {
            difference.nan_bits_only = false;
            return difference;
        }
        if (!exact_found)
        {
            Keep(&difference, "@ " + units[0].name);
            for (const std::string& line : units[0].lines)
                Keep(&difference, "  " + line);
        }
    }
    // Read to both ends: a difference by bits that no NaN-blind reading
    // sees lies in NaN bits alone.
    difference.nan_bits_only = difference.found;
    return difference;
}

TraceDifference FindDifference(const std::string& a, const std::string& b, bool any_nan)
{
    TraceReader read_a(a), read_b(b);
    return FindDifference(read_a, read_b, any_nan);
}

const TraceUnit& DifferenceUnit(const TraceDifference& difference)
{
    return difference.present[0] ? difference.units[0] : difference.units[1];
}

DifferenceView ViewDifference(const TraceDifference& difference, size_t context)
{
    DifferenceView view;
    const TraceUnit& unit = DifferenceUnit(difference);
    view.before.assign(difference.before.begin(), difference.before.end());
    const size_t shown = std::min(context, view.before.size());
    const size_t from = view.before.size() - shown;
    const size_t hidden = difference.before_lines - shown;
    view.text = "the trace before it, alike in both:\n";
    if (hidden > 0)
        view.text += "    ... " + std::to_string(hidden) + " lines before\n";
    for (size_t l = from; l < view.before.size(); ++l)
        view.text += "    " + view.before[l] + "\n";

    view.sent = unit.sent;
    const std::string none = "(nothing more)";
    auto line_of = [&](int which, size_t l) -> std::string {
        const TraceUnit& own = difference.units[which];
        if (!difference.present[which] || own.name != unit.name)
            return "(no such unit: the trace goes on to " +
                   (difference.present[which] ? own.name : std::string("its end")) + ")";
        return l < own.lines.size() ? own.lines[l] : none;
    };
    view.a = line_of(0, difference.line);
    view.b = line_of(1, difference.line);
    view.text += "first difference\n  sent " + view.sent + "\n";
    for (size_t l = difference.line; l < difference.line + 4; ++l)
    {
        const std::string la = line_of(0, l), lb = line_of(1, l);
        if (l > difference.line && la == none && lb == none)
            break;
        view.text.append("  A    ").append(la).append("\n  B    ").append(lb).append("\n");
    }
    return view;
}
