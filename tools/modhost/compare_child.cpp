// compare's trace child (compare_child.h): the report-mode lists and step
// selections, the child's options and its answer as both sides spell
// them, and the child mode "trace" itself, which records the trace of the
// steps it is given into the file its parent made for it.
#include "compare_child.h"

#include <stdio.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "compare_script.h"
#include "compare_trace.h"
#include "exit_status.h"
#include "file_system.h"
#include "module_run.h"
#include "text_lists.h"

std::vector<ReportMode> Modes(const std::string& list)
{
    std::vector<ReportMode> modes;
    for (const std::string& item : SplitCommas(list))
    {
        ReportMode mode;
        if (ParseReportMode(item, &mode))
            modes.push_back(mode);
    }
    return modes;
}

std::string ModesText(const std::vector<ReportMode>& modes)
{
    std::string text;
    for (ReportMode mode : modes)
        text += (text.empty() ? "" : ",") + std::string(ReportModeName(mode));
    return text;
}

bool SelectSteps(const std::string& only, int steps, std::vector<int>* selection, std::string* error)
{
    selection->clear();
    if (only == "none")
        return true;
    if (!only.empty())
        return ParseStepList(only, steps, selection, error);
    for (int step = 0; step < steps; ++step)
        selection->push_back(step);
    return true;
}

CLI::Validator ModeList()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::vector<std::string> seen;
            for (const std::string& mode : SplitCommas(text))
            {
                ReportMode parsed;
                if (!ParseReportMode(mode, &parsed))
                    return "\"" + mode + "\" is not now, later or never";
                if (std::find(seen.begin(), seen.end(), mode) != seen.end())
                    return "\"" + mode + "\" is given twice";
                seen.push_back(mode);
            }
            return std::string();
        },
        "");
}

std::vector<std::string> TraceOptions(uint32_t seed, int steps, const std::vector<int>& selection,
                                      const std::vector<ReportMode>& modes, bool any_nan, const std::string& path)
{
    std::vector<std::string> options = {"--seed",   std::to_string(seed), "--steps", std::to_string(steps),
                                        "--report", ModesText(modes)};
    if (static_cast<int>(selection.size()) != steps)
    {
        options.push_back("--only-steps");
        options.push_back(selection.empty() ? std::string("none") : StepListText(selection));
    }
    if (any_nan)
        options.push_back("--any-nan");
    options.push_back("--trace-file");
    options.push_back(path);
    return options;
}

namespace
{
// In the child: the trace into the file the parent made for it, new and
// empty. Empty when it is whole, else why it is not.
std::string WriteTrace(ModuleFile& module, const std::string& path, const CompareScript& script,
                       const std::vector<int>& selection, const std::vector<ReportMode>& modes, bool any_nan)
{
    FILE* out = OpenFile(path, "r+b");
    if (!out)
        return LastSystemError();
    if (fseek(out, 0, SEEK_END) != 0 || ftell(out) != 0)
    {
        fclose(out);
        return "the file is not the new, empty one made for it";
    }
    static char buffer[1 << 16];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::string reason;
    bool written = RecordCompareTrace(module, script, selection, modes, any_nan, out, &reason);
    if (fflush(out) != 0 && written)
    {
        written = false;
        reason = LastSystemError();
    }
    if (fclose(out) != 0 && written)
    {
        written = false;
        reason = LastSystemError();
    }
    return written ? std::string() : reason;
}

// The trace child's answer, as it writes it and its parent reads it: a
// record, so that the parent reads a field rather than its own words back.
std::string TraceAnswer(const std::string& reason)
{
    return nlohmann::json{{"traced", reason.empty()}, {"reason", reason}}.dump();
}
}  // namespace

std::string NotTracedReason(const std::string& answer)
{
    const nlohmann::json record = nlohmann::json::parse(answer, nullptr, false);
    if (!record.is_object() || !record.contains("traced") || !record["traced"].is_boolean())
        return "the child's answer is not the trace's record";
    if (record["traced"].get<bool>())
        return std::string();
    return record.contains("reason") && record["reason"].is_string() ? record["reason"].get<std::string>()
                                                                     : std::string("no reason given");
}

namespace
{
// What a trace child reads from its command line (TraceOptions).
struct TraceRequest
{
    std::string path, trace;
    long long seed = 0;
    int steps = 0;
    std::string report, only;
    bool any_nan = false;
};
}  // namespace

int RunTraceChild(const std::vector<std::string>& arguments)
{
    return RunWithResultFile(
        arguments,
        "modhost child trace: FILE --seed N --steps N --report MODES [--only-steps LIST] [--any-nan] --trace-file "
        "PATH --result-file PATH",
        [](const std::vector<std::string>& words) {
            TraceRequest request;
            CLI::App app("", "modhost child trace");
            // An absolute Unix path (under wine) is a file, not a "/option".
            app.allow_windows_style_options(false);
            app.add_option("FILE", request.path)->required();
            app.add_option("--seed", request.seed)->required()->check(CLI::Range(0LL, 4294967295LL));
            app.add_option("--steps", request.steps)->required()->check(CLI::Range(1, kMaxCompareSteps));
            app.add_option("--report", request.report)->required()->check(ModeList());
            app.add_option("--only-steps", request.only);
            app.add_flag("--any-nan", request.any_nan);
            app.add_option("--trace-file", request.trace)->required();
            std::vector<std::string> reversed(words.rbegin(), words.rend());
            std::vector<int> selection;
            std::string error;
            try
            {
                app.parse(reversed);
            }
            catch (const CLI::ParseError& failure)
            {
                error = failure.what();
            }
            if (error.empty())
                SelectSteps(request.only, request.steps, &selection, &error);
            if (!error.empty())
            {
                fprintf(stderr, "modhost child trace: %s\n", error.c_str());
                return exit_status::kUsage;
            }
            // The same script as the parent's, from the same seed: only the
            // steps chosen are sent.
            const CompareScript script = MakeCompareScript(static_cast<uint32_t>(request.seed), request.steps);
            const std::vector<ReportMode> modes = Modes(request.report);
            ModuleRun run;
            run.command = "compare";
            run.path = request.path;
            run.work = [&](ModuleFile& module) {
                return ModuleAnswer{
                    true, TraceAnswer(WriteTrace(module, request.trace, script, selection, modes, request.any_nan))};
            };
            return RunModuleWork(run);
        });
}
