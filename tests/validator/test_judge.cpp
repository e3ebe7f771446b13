// How the parent judges a check from the way its process ended, on made-up
// endings: only a whole result followed by a clean exit is the check's own
// word; a fatal- check passes only by the ending the contract prescribes.
#include <string>

#include <gtest/gtest.h>

#include "child_result.h"
#include "judge.h"
#include "validator/made_up_ends.h"

namespace
{
using namespace validator;

const Check kOrdinary = Check("made-up", nullptr);
const Check kFatal = Check("fatal-made-up", nullptr).EndsWith("RULE-ENDS");
const Check kTrusting = Check("fatal-bound", nullptr).EndsWith("BOUND-ENDS").TrustsHost("the module trusts the host");
const Check kOwnRule = Check("own-rule", nullptr).OwnContract("OWN-RULE", "the breach");

struct JudgeRow
{
    const char* what;
    const Check& check;
    Process ending;
    int code;
    const char* result;  // null: none whole
    const char* step;    // null: none named
    bool awaiting_end;
    const char* err;
    Status status;
    const char* detail;   // a part of the detail
    const char* request;  // the whole request
};

ChildEnd Outcome(const JudgeRow& row)
{
    ChildEnd child = ProcessEnd(row.ending, row.code);
    child.seconds = 0.25;
    child.err = row.err;
    if (row.result)
    {
        child.result_written = true;
        child.result = row.result;
    }
    else if (row.step)
        child.step = ChildStep{true, row.step, row.awaiting_end, ""};
    ConcludeChildEnd(&child);
    return child;
}

std::string Answer(Status status, const char* detail, const char* request)
{
    return ToText(CheckAnswer{status, detail, request});
}

TEST(JudgeEnding, TheCheckSpeaksOnlyThroughAWholeResultAndACleanExit)
{
    const std::string passed = Answer(Status::Passed, "fine", "");
    const std::string failed = Answer(Status::Failed, "bad answer", "request 6");
    const std::string claims_crash = R"({"status": "CRASHED", "detail": "", "request": ""})";
    const JudgeRow rows[] = {
        {"passed", kOrdinary, Process::Exited, 0, passed.c_str(), nullptr, false, "", Status::Passed, "fine", ""},
        {"failed", kOrdinary, Process::Exited, 0, failed.c_str(), nullptr, false, "", Status::Failed, "bad answer",
         "request 6"},
        {"a status only the judge gives", kOrdinary, Process::Exited, 0, claims_crash.c_str(), nullptr, false, "",
         Status::Crashed, "not well formed", ""},
        {"not JSON", kOrdinary, Process::Exited, 0, "PASSED", nullptr, false, "", Status::Crashed, "not well formed",
         ""},
        {"a result, then exit status 3", kOrdinary, Process::Exited, 3, passed.c_str(), nullptr, false, "",
         Status::Crashed, "after the check had written its result", ""},
        {"a crash at a step", kOrdinary, Process::Killed, 11, nullptr, "cycle 0: GUI_CLOSE (1)", false, "",
         Status::Crashed, "the process ended before the check did", "cycle 0: GUI_CLOSE (1)"},
        {"exit 0 with forged text", kOrdinary, Process::Exited, 0, nullptr, "makeModule", false,
         "PASSED\n{\"status\": \"PASSED\"}\n", Status::Crashed, "the process ended before the check did: exit status 0",
         "makeModule"},
        {"a failed assertion", kOrdinary, Process::Exited, 3, nullptr, "request 8", false,
         "Assertion failed: x > 0, file a.cpp\n", Status::Crashed,
         "the process ended by a failed assertion: Assertion failed: x > 0", "request 8"},
        {"a hang", kOrdinary, Process::TimedOut, 0, nullptr, "cycle 3", false, "", Status::TimedOut,
         "still running after 30 s", "cycle 3"},
        {"no process", kOrdinary, Process::NotStarted, 0, nullptr, nullptr, false, "", Status::Crashed,
         "did not start: no such program", ""},
    };
    ValidateOptions options;
    for (const JudgeRow& row : rows)
    {
        const CheckResult result = JudgeEnding(row.check, options, Outcome(row));
        EXPECT_EQ(result.name, row.check.name) << row.what;
        EXPECT_EQ(StatusName(result.status), std::string(StatusName(row.status))) << row.what;
        EXPECT_NE(result.detail.find(row.detail), std::string::npos) << row.what << ": " << result.detail;
        EXPECT_EQ(result.request, row.request) << row.what;
        EXPECT_EQ(result.seconds, 0.25) << row.what;
        EXPECT_EQ(result.output, row.err) << row.what;
    }
}

// The runtime's report of a failed contract check, in this platform's form.
std::string Report(const char* text, const char* source)
{
#if defined(_WIN32)
    return std::string("Assertion failed: ") + text + ", file " + source + ", line 12\n";
#else
    return std::string("modhost: ") + source + ":12: Dispatch: Assertion `" + text + "' failed.\n";
#endif
}

TEST(JudgeEnding, AFatalCheckPassesOnlyByThePrescribedEnding)
{
    const std::string report = Report("RULE-ENDS", "SEModule_base");
    const char* said = report.c_str();
    const std::string passed = "ended as the contract requires: " + report.substr(0, report.size() - 1);
    const std::string other_source = Report("RULE-ENDS", "SEGUI_base");
    const std::string own = Report("OWN-RULE", "SEModule_base");
    const std::string own_detail =
        "the breach; the module's own contract check ended the process: " + own.substr(0, own.size() - 1);
    const std::string went_on = Answer(Status::Failed, "the process went on", "after request 7");
    const JudgeRow rows[] = {
        {"the report, at the awaited step, ended", kFatal, Process::Exited, 3, nullptr, "request 7", true, said,
         Status::Passed, passed.c_str(), ""},
        {"killed by abort", kFatal, Process::Killed, 6, nullptr, "request 7", true, said, Status::Passed,
         "ended as the contract requires", ""},
        {"the report, then exit status 0", kFatal, Process::Exited, 0, nullptr, "request 7", true, said, Status::Failed,
         "exit status 0", "request 7"},
        {"ended before the awaited step", kFatal, Process::Exited, 3, nullptr, "making the object", false, said,
         Status::Failed, "before the step in which the contract ends it", "making the object"},
        {"another report", kFatal, Process::Exited, 3, nullptr, "request 7", true,
         "Assertion failed: OTHER, file x.cpp\n", Status::Failed,
         "without the runtime's report of the check \"RULE-ENDS\" from SEModule_base; it reported: Assertion failed: "
         "OTHER",
         "request 7"},
        {"the text, not in the runtime's form", kFatal, Process::Killed, 6, nullptr, "request 7", true,
         "Assertion `RULE-ENDS' failed: SEModule_base\n", Status::Failed,
         "without the runtime's report of the check \"RULE-ENDS\"", "request 7"},
        {"the runtime's form from another source", kFatal, Process::Killed, 6, nullptr, "request 7", true,
         other_source.c_str(), Status::Failed, "without the runtime's report of the check \"RULE-ENDS\"", "request 7"},
        {"no report", kFatal, Process::Killed, 11, nullptr, "request 7", true, "", Status::Failed,
         "without the runtime's report of the check", "request 7"},
        {"the process went on", kFatal, Process::Exited, 0, went_on.c_str(), nullptr, false, "", Status::Failed,
         "the process went on", "after request 7"},
        {"the module's own rule", kOwnRule, Process::Exited, 3, nullptr, "request 6", false, own.c_str(),
         Status::Failed, own_detail.c_str(), "request 6"},
        {"the module's own rule, not in the runtime's form", kOwnRule, Process::Exited, 3, nullptr, "request 6", false,
         "Assertion failed: OWN-RULE, file binding.cpp\n", Status::Crashed, "by a failed assertion", "request 6"},
        {"another check's own rule", kOrdinary, Process::Exited, 3, nullptr, "request 6", false,
         "Assertion failed: OWN-RULE, file binding.cpp\n", Status::Crashed, "by a failed assertion", "request 6"},
    };
    ValidateOptions options;
    for (const JudgeRow& row : rows)
    {
        const CheckResult result = JudgeEnding(row.check, options, Outcome(row));
        EXPECT_EQ(StatusName(result.status), std::string(StatusName(row.status))) << row.what;
        EXPECT_NE(result.detail.find(row.detail), std::string::npos) << row.what << ": " << result.detail;
        EXPECT_EQ(result.request, row.request) << row.what;
    }
}

// A bound only this project's binding checks: a module without it keeps
// the format, so whatever happens at the awaited step is a WARNING; before
// it, the format's part still fails.
TEST(JudgeEnding, ABoundOnlyThisBindingChecksIsAtMostAWarning)
{
    const std::string report = Report("BOUND-ENDS", "SEModule_base");
    const std::string went_on = Answer(Status::Warning, "the module trusts the host: it went on", "pin 2 of 2");
    const JudgeRow rows[] = {
        {"the binding's own ending", kTrusting, Process::Exited, 3, nullptr, "pin 2 of 2", true, report.c_str(),
         Status::Passed, "ended as the contract requires", ""},
        {"a crash at the awaited step", kTrusting, Process::Killed, 11, nullptr, "pin 2 of 2", true, "",
         Status::Warning, "the module trusts the host: pin 2 of 2 crashed it (", "pin 2 of 2"},
        {"an ending of its own", kTrusting, Process::Exited, 1, nullptr, "pin 2 of 2", true, "", Status::Warning,
         "the module trusts the host: pin 2 of 2 ended the process (exit status 1)", "pin 2 of 2"},
        {"a hang at the awaited step", kTrusting, Process::TimedOut, 0, nullptr, "pin 2 of 2", true, "",
         Status::Warning, "pin 2 of 2 left it running (over the time limit)", "pin 2 of 2"},
        {"going on", kTrusting, Process::Exited, 0, went_on.c_str(), nullptr, false, "", Status::Warning, "it went on",
         "pin 2 of 2"},
        {"a crash before it", kTrusting, Process::Killed, 11, nullptr, "pin 0 of 2", false, "", Status::Failed,
         "before the step in which the contract ends it", "pin 0 of 2"},
        {"a hang before it", kTrusting, Process::TimedOut, 0, nullptr, "pin 0 of 2", false, "", Status::TimedOut,
         "still running", "pin 0 of 2"},
    };
    ValidateOptions options;
    for (const JudgeRow& row : rows)
    {
        const CheckResult result = JudgeEnding(row.check, options, Outcome(row));
        EXPECT_EQ(StatusName(result.status), std::string(StatusName(row.status))) << row.what;
        EXPECT_NE(result.detail.find(row.detail), std::string::npos) << row.what << ": " << result.detail;
        EXPECT_EQ(result.request, row.request) << row.what;
    }
}

TEST(Judge, AHangInTheFirstLookIsItsOwnersTimeoutAndSkipsTheRest)
{
    const Check owner = Check("owner", nullptr).AnswersFor(FirstLookPart::MakingObjects);
    FirstLookResult looked;
    looked.hung_in = FirstLookPart::MakingObjects;
    looked.hung_step = "makeModule(0, 1) with a host callback";
    looked.seconds = 1.5;
    ValidateOptions options;
    options.timeout = 1.5;

    const CheckResult timed_out = Judge(owner, options, looked);
    EXPECT_EQ(timed_out.status, Status::TimedOut);
    EXPECT_EQ(timed_out.request, looked.hung_step);
    EXPECT_EQ(timed_out.seconds, 1.5);
    EXPECT_EQ(timed_out.detail, "the first look at the module was still running after 1.5 s");

    // The registry names the check that answers for making objects.
    const CheckResult skipped = Judge(kOrdinary, options, looked);
    EXPECT_EQ(skipped.status, Status::Skipped);
    EXPECT_EQ(skipped.detail, "not run: the first look at the module hung (see creation)");
}
}  // namespace
