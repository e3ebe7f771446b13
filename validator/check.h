// What every check shares: the statuses it can end with, the options it
// runs with, its view of the module inside the child process that runs it
// (CheckContext), the parts of the first look a check can answer for, and
// the Check itself, the registry's entry with its builder; and the text
// helper Format (OneLine, the host library's, comes with it).
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "kx_version.h"
#include "module_file.h"
#include "se_exports.h"
#include "text_lines.h"

#define MODHOST_VALIDATOR_VERSION KX_TOLVAR_VERSION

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

struct ValidateOptions
{
    std::string path;
    std::vector<std::string> only;  // empty: every check
    uint32_t seed = 0;
    int cycles = 1000;      // lifecycle rounds
    int steps = 3000;       // pin fuzzing steps
    double timeout = 30.0;  // seconds per check
    int pins = -1;          // described pins, passed to the children; -1 unknown
    // Pin fuzzing with values the format does not promise a module (out of
    // 0 to 1, infinities, NaN) as well: off by default.
    bool out_of_range = false;
    std::string json;
    std::string junit;
    int jobs = 0;  // checks side by side; 0: as many as the machine has processors
};

class CheckContext
{
public:
    CheckContext(ModuleFile& module_file, const ValidateOptions& chosen) : file(module_file), options(chosen) {}

    ModuleFile& file;
    const ValidateOptions& options;

    // Names the step in progress: a crash or a hang reports it.
    void At(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Names a step in which the contract ends the process: only an ending
    // here passes a fatal- check.
    void AwaitEnd(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The first failure stands; the answer lets a check stop at once.
    bool Fail(const std::string& detail, const std::string& request = std::string());
    bool Expect(bool condition, const std::string& detail) { return condition ? true : Fail(detail); }
    void Warn(const std::string& detail, const std::string& request);
    void Skip(const std::string& detail);
    // A remark on a check that passed: what it could not look at here.
    void Note(const std::string& detail);
    bool Failed() const { return m_status == Status::Failed; }

    Status status() const { return m_status; }
    const std::string& detail() const { return m_detail; }
    const std::string& request() const { return m_status == Status::Passed ? s_empty : m_request; }

    // What the process found before this check, written beside every step:
    // a check that the contract ends the process in, run after others in
    // one child, hands their answers on this way.
    void CarryFound(const std::string& found) { m_found = found; }

    // Described pins as the parent found them, or a stand-in when it could not.
    int Pins() const { return options.pins > 0 ? options.pins : 8; }

private:
    // Names the step and writes it where a crash report finds it.
    void Mark(bool awaiting_end, const char* format, va_list arguments);

    Status m_status = Status::Passed;
    std::string m_detail;
    std::string m_request;
    std::string m_step;
    std::string m_found;
    static const std::string s_empty;
};

// The parts of the first look at a module (judge.h). Each is answered for
// by one check: a hang there is that check's TIMEOUT.
enum class FirstLookPart
{
    None,
    MakingObjects,  // makeModule for either side
    WalkingPins,    // request 6 up to the first refusal
};

// One named check: its child (check_child.h) calls `run` in a process of
// its own. Made by naming what sets it apart, so a table row or a test's
// made-up check reads as what it is:
//   Check("events", CheckEvents).Summary("...").Basis("format: host events")
// The setters return a copy, so a whole table stays a constant.
struct Check
{
private:
    // Written before the setters that call it: clang evaluates a constant
    // table only with the template's body already seen.
    template <typename Field, typename Value>
    constexpr Check With(Field Check::*field, Value value) const
    {
        Check changed = *this;
        changed.*field = value;
        return changed;
    }

public:
    constexpr Check(const char* check_name, void (*check_run)(CheckContext&)) : name(check_name), run(check_run) {}

    constexpr Check Summary(const char* text) const { return With(&Check::summary, text); }
    constexpr Check EndsWith(const char* text) const { return With(&Check::death_text, text); }
    constexpr Check MakesNoObjects() const { return With(&Check::needs_objects, false); }
    constexpr Check AnswersFor(FirstLookPart part) const { return With(&Check::answers_for, part); }
    constexpr Check OwnContract(const char* check_text, const char* breach) const
    {
        return With(&Check::own_contract_check, check_text).With(&Check::own_contract_breach, breach);
    }
    constexpr Check LongRunning() const { return With(&Check::long_running, true); }
    constexpr Check Basis(const char* text) const { return With(&Check::basis, text); }
    constexpr Check TrustsHost(const char* text) const { return With(&Check::trusts_host, text); }

    const char* name;
    void (*run)(CheckContext&);
    const char* summary = "";
    // For a scenario the contract ends the process for: what its report
    // must say. Null for an ordinary check.
    const char* death_text = nullptr;
    // Whether it makes objects: when the first look hangs, such a check is
    // not run.
    bool needs_objects = true;
    // The part of the first look this check answers for, if any.
    FirstLookPart answers_for = FirstLookPart::None;
    // A contract check of the module's own binding whose ending, during
    // this check, is the very breach the check looks for: its text, and
    // what it means. Null for none.
    const char* own_contract_check = nullptr;
    const char* own_contract_breach = nullptr;
    // Runs many times longer than the others (rounds or steps by the
    // thousand): given a child of its own where checks share one.
    bool long_running = false;
    // The rule it holds and where the format states it, in a user's words
    // ("format: host events"), as `validate --list` and the docs show it.
    const char* basis = nullptr;
    // For a fatal- check whose ending only this project's binding makes
    // (a bound the format leaves to the host): what a module without it
    // does, "the module trusts the host's pin number". Such a module keeps
    // the format, so whatever then happens at the awaited step (it goes
    // on, crashes, ends or hangs) is a WARNING saying so, never a failure.
    // Null for an ending the format requires.
    const char* trusts_host = nullptr;
};
}  // namespace validator
