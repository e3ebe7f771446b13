// The console report: the header, a line per check (with its repro line
// where it wants one) and the tally (report.h).
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "module_file.h"
#include "report.h"
#include "run_folder.h"

namespace validator
{
void PrintHeader(const ValidateOptions& options, const Header& header)
{
    printf("modhost validate %s\n", MODHOST_VALIDATOR_VERSION);
    printf("module        %s\n", DisplayPath(options.path).c_str());
    printf("sha256        %s\n", header.sha256.c_str());
    printf("architecture  %s\n", header.architecture.c_str());
    printf("platform      %s\n", header.platform.c_str());
    printf("seed          %" PRIu32 "\n", options.seed);
    printf("cycles        %d lifecycle rounds, %d fuzz steps%s, %g s per check\n", options.cycles, options.steps,
           options.out_of_range ? " (out of range too)" : "", options.timeout);
    printf("pins          %s\n\n",
           options.pins >= 0 ? std::to_string(options.pins).c_str() : "unknown (the description walk did not finish)");
    // A reader that went away ends the run here, not after every check.
    std::string reason;
    StandardStreamWritten(stdout, &reason);
}

void PrintResult(const ValidateOptions& options, const CheckResult& result)
{
    std::string dots = " ";
    dots.append(std::max<size_t>(2, 26 - result.name.size()), '.');
    printf("  %s%s %-8s %6.2fs", result.name.c_str(), dots.c_str(), StatusName(result.status), result.seconds);
    if (!result.detail.empty())
        printf("  %s", result.detail.c_str());
    printf("\n");
    if (!result.request.empty() && result.status != Status::Passed && result.status != Status::Skipped)
        printf("      at: %s\n", result.request.c_str());
    if (WantsRepro(result.status))
        printf("      repro: %s\n", Repro(options, result.name).c_str());
    std::string reason;
    StandardStreamWritten(stdout, &reason);
}

void PrintTally(const Tally& tally)
{
    printf("\n%d passed, %d failed (%d warning%s, %d skipped)\n%s\n", tally.passed, tally.failed, tally.warnings,
           tally.warnings == 1 ? "" : "s", tally.skipped, tally.Success() ? "SUCCESS" : "FAILURE");
}
}  // namespace validator
