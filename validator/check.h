// What every check shares: its result, the options it runs with, and its
// view of the module inside the child process that runs it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "module_file.h"

#define MODHOST_VALIDATOR_VERSION "1.0"

namespace validator
{
enum class Status
{
    Passed,
    Warning,
    Skipped,
    Failed,
    Crashed,
    TimedOut,
};

const char* StatusName(Status status);
bool StatusFromName(const std::string& name, Status* status);
bool IsFailure(Status status);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line of text, whatever the module put in it.
std::string OneLine(std::string text);

struct ValidateOptions
{
    std::string path;
    std::vector<std::string> only;  // empty: every check
    uint32_t seed = 0;
    int cycles = 1000;      // lifecycle rounds
    int steps = 3000;       // pin fuzzing steps
    double timeout = 30.0;  // seconds per check
    int pins = -1;          // described pins, passed to the children; -1 unknown
    std::string json;
    std::string junit;
};

// Where the child is, for its crash report: written to stderr by the crash
// handler, so it must be ready to print at any moment.
const char* StepNote();
void SetStepNote(const char* step);

class CheckContext
{
public:
    CheckContext(ModuleFile& file, const ValidateOptions& options) : file(file), options(options) {}

    ModuleFile& file;
    const ValidateOptions& options;

    // Names the step in progress: a crash or a hang reports it.
    void At(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The first failure stands; the answer lets a check stop at once.
    bool Fail(const std::string& detail, const std::string& request = std::string());
    bool Expect(bool condition, const std::string& detail) { return condition ? true : Fail(detail); }
    void Warn(const std::string& detail, const std::string& request);
    void Skip(const std::string& detail);
    // A remark on a check that passed: what it could not look at here.
    void Note(const std::string& detail);
    bool Failed() const { return m_status == Status::Failed; }

    void Print() const;

    // Described pins as the parent found them, or a stand-in when it could not.
    int Pins() const { return options.pins > 0 ? options.pins : 8; }

private:
    Status m_status = Status::Passed;
    std::string m_detail;
    std::string m_request;
    std::string m_step;
};

// One named check: the runner calls `run` in a child process of its own.
struct Check
{
    const char* name;
    void (*run)(CheckContext&);
    const char* summary;
    // For a scenario the contract ends the process for: what its report
    // must say. Null for an ordinary check.
    const char* death_text;
};
}  // namespace validator
