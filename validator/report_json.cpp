// The JSON report file, written whole or not at all (report.h).
#include <math.h>
#include <stdio.h>

#include <nlohmann/json.hpp>

#include "module_file.h"
#include "output_file.h"
#include "report.h"
#include "text_bytes.h"

namespace validator
{
bool WriteJson(const std::string& path, const ValidateOptions& options, const Header& header,
               const std::vector<CheckResult>& results, std::string* error)
{
    const Tally tally = Count(results);
    nlohmann::ordered_json report = {
        {"validator", "modhost validate " MODHOST_VALIDATOR_VERSION},
        {"module", DisplayPath(options.path)},
        {"sha256", header.sha256},
        {"architecture", header.architecture},
        {"platform", header.platform},
        {"seed", options.seed},
        {"cycles", options.cycles},
        {"steps", options.steps},
        {"out_of_range", options.out_of_range},
    };
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const CheckResult& r : results)
        checks.push_back({{"name", r.name},
                          {"status", StatusName(r.status)},
                          {"seconds", static_cast<double>(llround(r.seconds * 1000.0)) / 1000.0},
                          {"detail", r.detail},
                          {"request", r.request},
                          {"repro", WantsRepro(r.status) ? Repro(options, r.name) : std::string()}});
    report["checks"] = checks;
    report["passed"] = tally.passed;
    report["failed"] = tally.failed;
    report["result"] = tally.Success() ? "SUCCESS" : "FAILURE";
    // Paths and module texts are bytes, not necessarily UTF-8: carried as
    // they are (text_bytes.h).
    const std::string text = JsonText(report, 2) + "\n";
    return WriteOutputFile(path, text, error);
}
}  // namespace validator
