// Where two of compare's traces part, and how that is shown: a unit's
// fields (TraceSide, TracePart, TraceKind, TraceUnit) and its header line
// (TraceUnitHeader), the reader (TraceReader), the first difference
// (TraceDifference, FindDifference, DifferenceUnit) and its view
// (DifferenceView, ViewDifference): the trace before it, what was sent,
// and both files' lines side by side. The traces are read as they come, a
// unit at a time, from the files the children wrote: only the unit being
// compared and the few lines before it are ever held, whatever the length
// of the run.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "host.h"

// The object a unit drives: none (the library's description, its pin
// table), a GUI object or an audio object.
enum class TraceSide
{
    Library,
    Gui,
    Audio,
};

// Where a unit stands in its side's session.
enum class TracePart
{
    Once,     // a unit of the library's, on no object
    Opening,  // the object made and set up
    Edge,     // one of the fixed edges that open the GUI traffic
    Step,     // one of the script's steps
    Closing,  // the object closed
};

// What a unit is, as the logic reads it; its name only shows it.
struct TraceKind
{
    TraceSide side = TraceSide::Library;
    ReportMode mode = ReportMode::Never;  // the report mode of a GUI unit's host
    TracePart part = TracePart::Once;
};

// One unit of a trace: the host's opening of a side, one step or a closing,
// with the lines it gave.
struct TraceUnit
{
    int step = -1;  // the script's step, or -1 for a unit of no step
    TraceKind kind;
    std::string name;  // "GUI, report later, step 17"
    std::string sent;  // what the host sent, the text of the first line after "sent "
    std::vector<std::string> lines;
};

// The line that opens a unit in the trace, "@ STEP SIDE MODE PART NAME":
// the unit's fields as words ("gui", "now", "step"; "-" for the mode of a
// unit that is not a GUI object's), then its name.
std::string TraceUnitHeader(int step, const TraceKind& kind, const std::string& name);

// A trace as RecordCompareTrace writes it, read a unit at a time: from a
// file, or from a text held whole. A header whose fields are not words of
// TraceUnitHeader's leaves them as a unit of the library's.
class TraceReader
{
public:
    explicit TraceReader(FILE* file) : m_file(file) {}
    explicit TraceReader(const std::string& text) : m_text(&text) {}

    // The next unit; false at the end of the trace.
    bool Next(TraceUnit* unit);
    // False when the file could not be read to its end.
    bool Failed() const { return m_failed; }

private:
    bool Line(std::string* line);

    FILE* m_file = nullptr;
    const std::string* m_text = nullptr;
    size_t m_at = 0;
    bool m_pending = false;  // m_header holds the next unit's first line
    std::string m_header;
    bool m_failed = false;
};

struct TraceDifference
{
    bool found = false;
    // Found with NaNs compared by their bits, and the traces are the same
    // once any two NaNs count as equal.
    bool nan_bits_only = false;
    size_t unit = 0;                 // the first unit that differs, in the order both ran
    size_t line = 0;                 // its first line that differs
    std::array<bool, 2> present{};   // whether each trace has a unit at that place
    std::array<TraceUnit, 2> units;  // each trace's unit at that place
    std::deque<std::string> before;  // the last lines before it, alike in both ("@ NAME", "  LINE")
    size_t before_lines = 0;         // all the lines before it
};

// Lines of the trace before a difference that FindDifference keeps.
const size_t kKeptContext = 64;

// The first place where A's trace and B's part; not found when they are
// the same, line for line. A unit that is missing, or another than the
// other file's at that place, differs at its first line. Floats are
// compared by their bits; with `any_nan` any two NaNs are equal. Without
// it, a difference that only NaN bits make is marked so (nan_bits_only),
// which takes reading both traces on to their ends.
TraceDifference FindDifference(TraceReader& a, TraceReader& b, bool any_nan);
TraceDifference FindDifference(const std::string& a, const std::string& b, bool any_nan = false);

// The unit where the traces part: A's, unless A's trace ended before it.
const TraceUnit& DifferenceUnit(const TraceDifference& difference);

struct DifferenceView
{
    std::string sent;                 // what the host sent in that unit
    std::string a, b;                 // each file's first line that differs
    std::vector<std::string> before;  // the trace before it, alike in both
    std::string text;                 // all of it as printed
};

// The last `context` lines of the trace before the difference (at most
// kKeptContext), then a few lines of each file from where they part.
DifferenceView ViewDifference(const TraceDifference& difference, size_t context);
