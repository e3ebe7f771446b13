// What a validation run reports, and the parts every report writer shares.
#pragma once

#include <string>
#include <vector>

#include "check.h"

namespace validator
{
struct CheckResult
{
    std::string name;
    Status status = Status::Passed;
    double seconds = 0.0;
    std::string detail;
    std::string request;
    std::string output;  // the child's stderr, for CI logs
};

// What the report says about the run as a whole.
struct Header
{
    std::string sha256, architecture, platform;
};

struct Tally
{
    int passed = 0, failed = 0, warnings = 0, skipped = 0;
    bool Success() const { return failed == 0; }
};
Tally Count(const std::vector<CheckResult>& results);

// Whether a result gets the command that runs it again: a failure, and a
// warning, which its reader will want to look at.
bool WantsRepro(Status status);
// The command that runs one check again as this run did.
std::string Repro(const ValidateOptions& options, const std::string& check);

// Text for XML character data and attribute values: markup characters
// escaped, control characters other than newline and tab made spaces.
std::string XmlText(const std::string& text);

// Where the validator runs: the system and its word size.
std::string Platform();
std::string Architecture();

// The console report, line by line as the run goes.
void PrintHeader(const ValidateOptions& options, const Header& header);
void PrintResult(const ValidateOptions& options, const CheckResult& result);
void PrintTally(const Tally& tally);

// The report files, each written whole or not at all (output_file.h);
// false, with the one line to print in *error, when a file cannot be
// written.
bool WriteJson(const std::string& path, const ValidateOptions& options, const Header& header,
               const std::vector<CheckResult>& results, std::string* error);
bool WriteJunit(const std::string& path, const ValidateOptions& options, const Header& header,
                const std::vector<CheckResult>& results, std::string* error);
}  // namespace validator
