// modhost compare A B: drives two module files with the same host traffic,
// each in a child process of its own, and compares everything the host
// saw. A difference is shrunk to the fewest steps that still show it and
// printed with a line that replays exactly those. Each file's run is the
// child mode "trace" (compare_child.h), which records the trace of the
// steps it is given into a file its parent made.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "commands.h"
#include "compare_child.h"
#include "compare_difference.h"
#include "compare_script.h"
#include "compare_shrink.h"
#include "compare_trace.h"
#include "exit_status.h"
#include "file_system.h"
#include "module_run.h"
#include "run_folder.h"
#include "text_bytes.h"
#include "text_lists.h"
#include "text_quoting.h"

namespace
{
// Pairs of runs the shrinking may spend; what it has by then is shown.
const int kShrinkRuns = 48;
// Lines of the trace shown before the first difference.
const size_t kContextLines = 14;

struct CompareOptions
{
    std::string a, b;
    long long seed = 0;
    bool seed_given = false;
    int steps = 500;
    std::string report = "now,later,never";
    std::string only;
    double timeout = 10.0;
    std::string json;
    bool any_nan = false;
};

struct FileRun
{
    std::string resolved, shown, sha256;
};

// A trace file of this run's own, removed when done with.
class TraceFile
{
public:
    TraceFile() = default;
    explicit TraceFile(std::string path) : m_path(std::move(path)) {}
    TraceFile(TraceFile&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    TraceFile& operator=(TraceFile&& other) noexcept
    {
        if (this != &other)
        {
            Remove();
            m_path = std::move(other.m_path);
            other.m_path.clear();
        }
        return *this;
    }
    ~TraceFile() { Remove(); }
    const std::string& Path() const { return m_path; }

private:
    void Remove()
    {
        if (!m_path.empty())
            RemoveFile(m_path);
    }
    std::string m_path;
};

// Both runs of one selection.
struct PairRun
{
    int failed = -1;        // 0 for A, 1 for B, when one run failed
    ModuleOutcome failure;  // what that run came to
    std::array<TraceFile, 2> trace;
    bool Traced() const { return failed < 0; }
};

class Comparison
{
public:
    explicit Comparison(const CompareOptions& options) : m_options(options) {}

    int Run();

private:
    bool Prepare(std::vector<int>* selection, int* status);
    ModuleOutcome RunFile(int which, const std::vector<int>& selection, const std::vector<ReportMode>& modes,
                          TraceFile* trace);
    PairRun RunPair(const std::vector<int>& selection, const std::vector<ReportMode>& modes);
    TraceDifference Find(const PairRun& pair);
    bool Shrink(const TraceDifference& first, std::vector<int>* selection, std::vector<ReportMode>* modes,
                PairRun* run);
    std::string Repro(const std::vector<int>& selection, const std::vector<ReportMode>& modes) const;
    int Report(const TraceDifference& difference, const std::vector<int>& selection,
               const std::vector<ReportMode>& modes);
    int ReportFailure(const PairRun& pair, const std::vector<int>& selection, const std::vector<ReportMode>& modes);
    int ReportSame(const std::vector<int>& selection, const std::vector<ReportMode>& modes);
    bool WriteJson(const nlohmann::json& result);
    int ReadError() const
    {
        fprintf(stderr, "modhost: cannot read compare's trace back from the temporary folder: %s\n",
                m_read_error.c_str());
        return exit_status::kNoChild;
    }

    const CompareOptions& m_options;
    CompareScript m_script;
    FileRun m_files[2];
    int m_shrink_runs = 0;
    size_t m_full_steps = 0;
    std::string m_read_error;  // a trace that could not be read back
};

namespace
{
ModuleOutcome NoTrace(const std::string& problem)
{
    ModuleOutcome outcome;
    outcome.kind = ModuleOutcome::NoChild;
    outcome.status = exit_status::kNoChild;
    outcome.problem = problem;
    return outcome;
}

}  // namespace

ModuleOutcome Comparison::RunFile(int which, const std::vector<int>& selection, const std::vector<ReportMode>& modes,
                                  TraceFile* trace)
{
    FileRun& file = m_files[which];
    // The child is given the file its trace goes to; the parent makes it.
    const std::string path = NewRunFile("compare-trace");
    if (path.empty())
    {
        const std::string problem = RunFolderProblem();
        return NoTrace(!problem.empty() ? problem
                                        : "cannot make a file in the temporary folder " + DisplayPath(RunFolder()) +
                                              ": " + LastSystemError());
    }
    *trace = TraceFile(path);
    ModuleRun run;
    run.command = "compare";
    run.mode = kTraceChildMode;
    run.path = file.resolved;
    run.timeout = m_options.timeout;
    run.options = TraceOptions(m_script.seed, m_options.steps, selection, modes, m_options.any_nan, path);
    ModuleOutcome outcome = RunModule(run);
    file.shown = outcome.shown;
    file.sha256 = outcome.sha256;
    if (outcome.kind != ModuleOutcome::Answered)
        return outcome;
    const std::string reason = NotTracedReason(outcome.text);
    if (reason.empty())
        return outcome;
    // Said as every command says a temporary folder that takes no more.
    const std::string problem = RunFolderProblem();
    return NoTrace(!problem.empty() ? problem
                                    : "cannot write compare's trace in the temporary folder " +
                                          DisplayPath(FolderOf(path)) + ": " + reason);
}

PairRun Comparison::RunPair(const std::vector<int>& selection, const std::vector<ReportMode>& modes)
{
    PairRun pair;
    for (int which = 0; which < 2; ++which)
    {
        ModuleOutcome outcome = RunFile(which, selection, modes, &pair.trace[which]);
        if (outcome.kind != ModuleOutcome::Answered)
        {
            pair.failed = which;
            pair.failure = std::move(outcome);
            break;
        }
    }
    return pair;
}

TraceDifference Comparison::Find(const PairRun& pair)
{
    FILE* files[2] = {nullptr, nullptr};
    for (int which = 0; which < 2; ++which)
    {
        uint64_t size = 0;
        std::string error;
        files[which] = OpenRegularFile(pair.trace[which].Path(), &size, &error);
        if (!files[which] && m_read_error.empty())
            m_read_error = DisplayPath(pair.trace[which].Path()) + ": " + error;
    }
    TraceDifference difference;
    if (files[0] && files[1])
    {
        TraceReader a(files[0]), b(files[1]);
        difference = FindDifference(a, b, m_options.any_nan);
        if ((a.Failed() || b.Failed()) && m_read_error.empty())
            m_read_error = DisplayPath(pair.trace[a.Failed() ? 0 : 1].Path()) + ": " + LastSystemError();
    }
    for (FILE* file : files)
        if (file)
            fclose(file);
    return difference;
}

bool Comparison::Shrink(const TraceDifference& first, std::vector<int>* selection, std::vector<ReportMode>* modes,
                        PairRun* run)
{
    const TraceUnit& unit = DifferenceUnit(first);
    const bool gui = unit.kind.side == TraceSide::Gui;
    const bool closing = unit.kind.part == TracePart::Closing;

    // A run that fails while shrinking says nothing: the difference already
    // found is what is reported.
    auto differs = [&](const std::vector<int>& steps, const std::vector<ReportMode>& with, PairRun* out) {
        if (m_shrink_runs >= kShrinkRuns)
            return false;
        ++m_shrink_runs;
        PairRun pair = RunPair(steps, with);
        if (!pair.Traced() || !Find(pair).found)
            return false;
        *out = std::move(pair);
        return true;
    };

    // Only the report mode where it showed, and no steps at all where that
    // is enough: a difference in the description, the pin table or an
    // opening needs none.
    std::vector<ReportMode> narrowed = *modes;
    if (gui)
        narrowed = {unit.kind.mode};
    PairRun pair;
    if (differs({}, narrowed, &pair))
    {
        selection->clear();
        *modes = narrowed;
        *run = std::move(pair);
        return true;
    }
    if (unit.step < 0 && !closing)
        return false;

    // The side's steps up to the difference.
    std::vector<int> steps;
    for (int step : *selection)
        if ((closing || step <= unit.step) && IsGuiStep(m_script.steps[static_cast<size_t>(step)]) == gui)
            steps.push_back(step);
    if (!differs(steps, narrowed, &pair))
    {
        steps = *selection;
        if (!differs(steps, narrowed, &pair))
        {
            narrowed = *modes;
            if (!differs(steps, narrowed, &pair))
                return false;
        }
    }
    // The step alone, often enough.
    if (unit.step >= 0 && steps.size() > 1 && differs({unit.step}, narrowed, &pair))
        steps = {unit.step};

    steps = ShrinkSteps(steps, [&](const std::vector<int>& candidate) { return differs(candidate, narrowed, &pair); });
    *selection = steps;
    *modes = narrowed;
    *run = std::move(pair);
    return true;
}

std::string Comparison::Repro(const std::vector<int>& selection, const std::vector<ReportMode>& modes) const
{
    std::string line = "modhost compare " + CommandLineWord(m_options.a) + " " + CommandLineWord(m_options.b) +
                       " --seed " + std::to_string(m_script.seed) + " --steps " + std::to_string(m_options.steps);
    if (ModesText(modes) != "now,later,never")
        line += " --report " + ModesText(modes);
    if (static_cast<int>(selection.size()) != m_options.steps)
        line += " --only-steps " + (selection.empty() ? std::string("none") : StepListText(selection));
    if (m_options.timeout != 10.0)
        line += " --timeout " + FloatText(static_cast<float>(m_options.timeout));
    if (m_options.any_nan)
        line += " --any-nan";
    return line;
}

bool Comparison::WriteJson(const nlohmann::json& result)
{
    if (m_options.json.empty())
        return true;
    std::string error;
    // A path need not be UTF-8 (text_bytes.h).
    if (!WriteOutputFile(m_options.json, JsonText(result, 2) + "\n", &error))
    {
        fprintf(stderr, "modhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

int Comparison::Report(const TraceDifference& difference, const std::vector<int>& selection,
                       const std::vector<ReportMode>& modes)
{
    const TraceUnit& unit = DifferenceUnit(difference);
    std::string out;
    Append(&out, "different: %s, seed %u, %d steps", unit.name.c_str(), m_script.seed, m_options.steps);
    if (selection.size() != m_full_steps)
        out += ", shrunk to " + std::to_string(selection.size()) + (selection.size() == 1 ? " step" : " steps");
    if (difference.nan_bits_only)
        out += ", only in the bits of NaNs (--any-nan takes any two NaNs as equal)";
    out += "\n";
    Append(&out, "  A  %s\n     sha256 %s\n", m_files[0].shown.c_str(), m_files[0].sha256.c_str());
    Append(&out, "  B  %s\n     sha256 %s\n", m_files[1].shown.c_str(), m_files[1].sha256.c_str());

    const DifferenceView view = ViewDifference(difference, kContextLines);
    out += view.text;
    const std::string repro = Repro(selection, modes);
    Append(&out, "repro: %s\n", repro.c_str());
    fputs(out.c_str(), stdout);
    fflush(stdout);

    nlohmann::json result = {{"result", "different"},
                             {"seed", m_script.seed},
                             {"steps", m_options.steps},
                             {"files",
                              {{{"path", m_files[0].shown}, {"sha256", m_files[0].sha256}},
                               {{"path", m_files[1].shown}, {"sha256", m_files[1].sha256}}}},
                             {"difference",
                              {{"where", unit.name},
                               {"step", unit.step},
                               {"sent", view.sent},
                               {"a", view.a},
                               {"b", view.b},
                               {"before", view.before},
                               {"nan_bits_only", difference.nan_bits_only},
                               {"steps", selection},
                               {"report", ModesText(modes)},
                               {"repro", repro}}}};
    if (!WriteJson(result))
        return exit_status::kOutput;
    return exit_status::kFailureFound;
}

// The files resolved and checked against the report, the script made and
// the steps chosen; false, with the status, when the command line will not
// do.
bool Comparison::Prepare(std::vector<int>* selection, int* status)
{
    const std::string given[2] = {m_options.a, m_options.b};
    FileIdentity identities[2];
    for (int which = 0; which < 2; ++which)
    {
        std::string error;
        if (!ResolveModulePath(given[which], &m_files[which].resolved, &error, &identities[which]))
        {
            fprintf(stderr, "modhost: %s\n", error.c_str());
            *status = exit_status::kUsage;
            return false;
        }
    }
    // A report over A or B (by any path or link) is a bad command line, as
    // for every command.
    for (int which = 0; which < 2; ++which)
    {
        std::string error;
        if (const OutputProblem problem =
                CheckOutputFiles({m_options.json}, m_files[which].resolved, identities[which], &error);
            problem != OutputProblem::None)
        {
            fprintf(stderr, "modhost: %s\n", error.c_str());
            *status = problem == OutputProblem::NamesAnInput ? exit_status::kUsage : exit_status::kOutput;
            return false;
        }
    }
    const uint32_t seed = m_options.seed_given ? static_cast<uint32_t>(m_options.seed)
                                               : static_cast<uint32_t>(time(nullptr)) * 2654435761u;
    m_script = MakeCompareScript(seed, m_options.steps);
    std::string error;
    if (!SelectSteps(m_options.only, m_options.steps, selection, &error))
    {
        fprintf(stderr, "modhost compare: --only-steps: %s (see modhost compare --help)\n", error.c_str());
        *status = exit_status::kUsage;
        return false;
    }
    return true;
}

// A crash, a hang or an ending in one of the files, or a failure of the
// host's own: one line on stderr, as every command says it, and for the
// module's failures the file, the seed and the line that replays it.
int Comparison::ReportFailure(const PairRun& pair, const std::vector<int>& selection,
                              const std::vector<ReportMode>& modes)
{
    const ModuleOutcome& failure = pair.failure;
    fprintf(stderr, "modhost: %s\n", failure.problem.c_str());
    const bool module_failed = failure.kind == ModuleOutcome::Crashed || failure.kind == ModuleOutcome::TimedOut ||
                               failure.kind == ModuleOutcome::Ended;
    if (!module_failed)
        return failure.status;
    const uint32_t seed = m_script.seed;
    const std::string repro = Repro(selection, modes);
    printf("%s: %s, seed %u\nrepro: %s\n", pair.failed == 0 ? "A" : "B",
           failure.kind == ModuleOutcome::Crashed    ? "crashed"
           : failure.kind == ModuleOutcome::TimedOut ? "did not finish"
                                                     : "ended the process",
           seed, repro.c_str());
    fflush(stdout);
    const FileRun& file = m_files[pair.failed];
    nlohmann::json result = {{"result", failure.kind == ModuleOutcome::Crashed    ? "crashed"
                                        : failure.kind == ModuleOutcome::TimedOut ? "timed out"
                                                                                  : "ended"},
                             {"file", pair.failed == 0 ? "A" : "B"},
                             {"path", file.shown.empty() ? DisplayPath(file.resolved) : file.shown},
                             {"seed", seed},
                             {"steps", m_options.steps},
                             {"repro", repro}};
    if (!WriteJson(result))
        return exit_status::kOutput;
    return exit_status::kFailureFound;
}

int Comparison::ReportSame(const std::vector<int>& selection, const std::vector<ReportMode>& modes)
{
    const uint32_t seed = m_script.seed;
    std::string modes_text;
    for (size_t m = 0; m < modes.size(); ++m)
        modes_text += std::string(m == 0 ? "" : m + 1 == modes.size() ? " and " : ", ") + ReportModeName(modes[m]);
    printf("same: %s steps compared (GUI in report mode%s %s; audio%s), seed %u\n",
           std::to_string(selection.size()).c_str(), modes.size() > 1 ? "s" : "", modes_text.c_str(),
           m_options.any_nan ? "; any two NaNs taken as equal" : "", seed);
    fflush(stdout);
    nlohmann::json result = {{"result", "same"},
                             {"seed", seed},
                             {"steps", selection.size()},
                             {"report", ModesText(modes)},
                             {"any_nan", m_options.any_nan},
                             {"files",
                              {{{"path", m_files[0].shown}, {"sha256", m_files[0].sha256}},
                               {{"path", m_files[1].shown}, {"sha256", m_files[1].sha256}}}}};
    return WriteJson(result) ? exit_status::kDone : exit_status::kOutput;
}

int Comparison::Run()
{
    std::vector<int> selection;
    int status = exit_status::kDone;
    if (!Prepare(&selection, &status))
        return status;
    std::vector<ReportMode> modes = Modes(m_options.report);
    m_full_steps = selection.size();

    PairRun pair = RunPair(selection, modes);
    if (!pair.Traced())
        return ReportFailure(pair, selection, modes);
    TraceDifference difference = Find(pair);
    if (!m_read_error.empty())
        return ReadError();
    if (!difference.found)
        return ReportSame(selection, modes);
    PairRun shrunk;
    if (Shrink(difference, &selection, &modes, &shrunk))
        difference = Find(shrunk);
    if (!m_read_error.empty())
        return ReadError();
    return Report(difference, selection, modes);
}

}  // namespace

void AddCompareCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<CompareOptions>();
    CLI::App* compare = modhost.add_subcommand(
        "compare", "whether two module files behave alike, request for request (any module file)");
    compare->footer(
        "Loads A and B, each in a process of its own, drives both with the same host traffic, and compares "
        "everything the host sees: the description, the pin table, every request's answer and every call each "
        "object makes to the host, floats by their bits (NaNs too, unless --any-nan), in each report mode, and the "
        "audio side's opening, process calls and events. The traffic opens with the same fixed steps on every "
        "seed (every pin 0, each special float on each pin, the values the module wrote or read and their "
        "neighbours, the handle at P and at P+S and P-S as the module computes them), then the steps made from "
        "the seed. Status 0: the same (one line); 1: a difference, shown shrunk to the fewest steps that still "
        "show it with a line that replays it (its first line says when only NaN bits differ), or a crash, hang or "
        "ending in either file; 2: a bad command line or a file that does not load; 7: the temporary folder "
        "takes no trace.");
    compare->add_option("A", options->a, "the first module file")->required();
    compare->add_option("B", options->b, "the second module file")->required();
    CLI::Option* seed =
        compare->add_option("--seed", options->seed, "seed of the traffic (default: from the clock, printed)")
            ->type_name("N");
    WholeNumber(seed, 0, 4294967295LL);
    WholeNumber(compare->add_option("--steps", options->steps, "steps of the traffic"), 1, kMaxCompareSteps)
        ->type_name("N")
        ->capture_default_str();
    compare
        ->add_option("--report", options->report,
                     "the host's report modes to compare in, a list of never, now and later")
        ->type_name("MODES")
        ->check(ModeList())
        ->capture_default_str();
    compare
        ->add_option("--only-steps", options->only,
                     "only these steps of the traffic, as a repro line gives them (\"3,17-20\", or none)")
        ->type_name("LIST")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.empty() ? std::string("the list is empty (steps as \"3,17-20\", or none)") : std::string();
            },
            ""));
    AddTimeoutOption(*compare, &options->timeout, "wall-clock limit of each file's run");
    compare->add_flag("--any-nan", options->any_nan,
                      "take any two NaNs as equal, whatever their sign and payload (for builds of different "
                      "compilers, which make NaNs their own way)");
    AddPathOption(*compare, "--json", &options->json, "write the result as JSON");
    compare->callback([options, seed, &run] {
        options->seed_given = seed->count() > 0;
        run = [options] { return Comparison(*options).Run(); };
    });
}
