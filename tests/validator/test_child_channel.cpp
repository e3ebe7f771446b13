// The channel between a parent and a child that runs a module: the step
// record and the result file as the parent reads them back, and the one
// reading of how a child ended.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_channel.h"
#include "child_process_parts.h"
#include "file_system.h"
#include "scratch_folder.h"
#include "validator/made_up_ends.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    return text;
}

void WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

TEST(StepRecord, TheParentReadsTheLastStepWrittenOverLongerOnes)
{
    ScratchFolder folder;
    const std::string path = folder.Path("steps");
    OpenStepChannel(path);
    WriteStep("a first step, much longer than the last one will be", false, "pins 12");
    WriteStep("second\tstep\nsplit over lines", true, "a note\nof two lines");
    WriteStep("short", true, "n");
    CloseStepChannel();

    ChildEnd outcome = ChildEnd::OverTime();
    ReadResultFile(ReadFile(path), &outcome);
    EXPECT_FALSE(outcome.result_written);
    EXPECT_TRUE(outcome.step.named);
    EXPECT_EQ(outcome.step.text, "short");
    EXPECT_TRUE(outcome.step.awaiting_end);
    EXPECT_EQ(outcome.step.note, "n");
}

TEST(StepRecord, AStepIsOneLineWhateverItsTextHolds)
{
    ScratchFolder folder;
    const std::string path = folder.Path("steps");
    OpenStepChannel(path);
    WriteStep("makeModule\r\n(0,\t1)  ", false, "found\nthis");
    CloseStepChannel();

    ChildStep step;
    ASSERT_TRUE(ReadStep(ReadFile(path), &step));
    EXPECT_EQ(step.text, "makeModule  (0, 1)");
    EXPECT_FALSE(step.awaiting_end);
    EXPECT_EQ(step.note, "found this");
}

TEST(StepRecord, TextThatIsNoWholeRecordNamesNoStep)
{
    const char* const texts[] = {
        "",
        "step",
        "step 0 ",
        "step 0 cut short",
        "step 0 no note line\n",
        "steps 0 x\nn\n",
        "step 01x\nn\n",
        "{\"status\": \"PASSED\"}",
    };
    for (const char* text : texts)
    {
        ChildStep step;
        step.named = true;
        EXPECT_FALSE(ReadStep(text, &step)) << text;
        EXPECT_FALSE(step.named) << text;
    }
}

TEST(ResultFile, AResultCountsOnlyWhenWholeAndOnce)
{
    ScratchFolder folder;
    const std::string path = folder.Path("result");
    ASSERT_TRUE(WriteChildResult(path, "done\nline two"));
    const std::string whole = ReadFile(path);

    ChildEnd outcome = ChildEnd::Process(false, 0);
    ReadResultFile(whole, &outcome);
    EXPECT_TRUE(outcome.result_written);
    EXPECT_EQ(outcome.kind, ChildEnd::Answered);
    EXPECT_EQ(outcome.result, "done\nline two");

    // Cut short by the child's end, or the marker written twice (a module
    // that forges one ahead of the real result): no result.
    for (const std::string& text :
         {whole.substr(0, whole.size() - 1), whole.substr(0, whole.size() / 2), whole + whole, std::string("done\n")})
    {
        ChildEnd cut = ChildEnd::Process(false, 0);
        ReadResultFile(text, &cut);
        EXPECT_FALSE(cut.result_written) << text;
        EXPECT_EQ(cut.kind, ChildEnd::Exited) << text;
        EXPECT_TRUE(cut.result.empty()) << text;
    }
}

TEST(ResultFile, AChildWritesOnlyIntoTheNewEmptyFileItsParentMade)
{
    ScratchFolder folder;
    const std::string taken = folder.Path("input.sem");
    WriteFile(taken, "a file the user named");
    EXPECT_FALSE(BeginChild(taken));
    EXPECT_EQ(ReadFile(taken), "a file the user named");

    const std::string missing = folder.Path("missing");
    EXPECT_FALSE(BeginChild(missing));
    EXPECT_EQ(fopen(missing.c_str(), "rb"), nullptr);
    EXPECT_FALSE(BeginChild(""));
    EXPECT_FALSE(BeginChild(folder.Path("")));
}

TEST(AssertionReport, TheWantedReportElseTheFirst)
{
    const std::string err = "noise\nAssertion failed: first, file a.cpp\r\nAssertion failed: wanted\tone\nmore\n";
    EXPECT_EQ(AssertionReport(err, "wanted"), "Assertion failed: wanted one");
    EXPECT_EQ(AssertionReport(err, "absent"), "Assertion failed: first, file a.cpp");
    EXPECT_EQ(AssertionReport(err), "Assertion failed: first, file a.cpp");
    EXPECT_EQ(AssertionReport("no report here\n"), "");
}

struct EndRow
{
    const char* what;
    Process how;
    int code;
    bool has_result;
    const char* step;  // null: none named
    ChildEnd::Kind kind;
    bool loading;
};

TEST(ConcludeChildEnd, EveryParentReadsAnEndingTheSameWay)
{
    const EndRow rows[] = {
        {"a whole result, then a clean exit", Process::Exited, 0, true, nullptr, ChildEnd::Answered, false},
        {"a whole result, then exit status 3", Process::Exited, 3, true, nullptr, ChildEnd::Exited, false},
        {"a whole result, then a crash", Process::Killed, 11, true, nullptr, ChildEnd::Crashed, false},
        {"a whole result, then the time limit", Process::TimedOut, 0, true, nullptr, ChildEnd::TimedOut, false},
        {"a clean exit without a result", Process::Exited, 0, false, "makeModule(0, 2)", ChildEnd::Exited, false},
        {"a crash while loading", Process::Killed, 11, false, kLoadingStep, ChildEnd::Crashed, true},
        {"a crash before any step", Process::Killed, 11, false, nullptr, ChildEnd::Crashed, true},
        {"a hang at a step", Process::TimedOut, 0, false, "GUI_INITIALISE", ChildEnd::TimedOut, false},
        {"no process", Process::NotStarted, 0, false, nullptr, ChildEnd::NotStarted, true},
    };
    for (const EndRow& row : rows)
    {
        ChildEnd end = ProcessEnd(row.how, row.code);
        end.err = "noise\nAssertion failed: x, file a.cpp\n";
        end.result_written = row.has_result;
        end.result = row.has_result ? "the result" : "";
        if (row.step)
            end.step = ChildStep{true, row.step, false, ""};
        ConcludeChildEnd(&end);
        EXPECT_EQ(end.kind, row.kind) << row.what;
        EXPECT_EQ(end.loading, row.loading) << row.what;
        EXPECT_EQ(end.result_written, row.has_result) << row.what;
        EXPECT_EQ(end.result, row.kind == ChildEnd::Answered ? "the result" : "") << row.what;
        EXPECT_EQ(end.step.text, !row.has_result && row.step ? row.step : "") << row.what;
        EXPECT_EQ(end.assertion, "Assertion failed: x, file a.cpp") << row.what;
        // Once concluded, an end stays as it is.
        const ChildEnd again = end;
        ConcludeChildEnd(&end);
        EXPECT_EQ(end.kind, again.kind) << row.what;
        EXPECT_EQ(end.result, again.result) << row.what;
    }
}

TEST(ChildEnd, TheEndingInWords)
{
    EXPECT_EQ(ChildEnd::Process(false, 3).ending, "exit status 3");
    EXPECT_EQ(ChildEnd::Process(false, 3).kind, ChildEnd::Exited);
    EXPECT_EQ(ChildEnd::Unstarted("cannot start it").ending, "cannot start it");
    EXPECT_EQ(ChildEnd::OverTime().ending, "over the time limit");
#if defined(_WIN32)
    const ChildEnd access = ChildEnd::Process(true, static_cast<int>(0xc0000005u));
    EXPECT_EQ(access.ending, "exception 0xc0000005, access violation");
    EXPECT_EQ(access.kind, ChildEnd::Crashed);
#else
    EXPECT_EQ(ChildEnd::Process(true, 6).kind, ChildEnd::Aborted);
    const ChildEnd segv = ChildEnd::Process(true, 11);
    EXPECT_EQ(segv.kind, ChildEnd::Crashed);
    EXPECT_EQ(segv.ending.compare(0, 10, "signal 11 "), 0) << segv.ending;
#endif
}

TEST(ResultFile, TheChannelTakesAPathWithCharactersBeyondAscii)
{
    ScratchFolder folder;
    // "été ünï модуль": a temporary folder a user may have.
    const std::string path = folder.Path("\xc3\xa9t\xc3\xa9 \xc3\xbcn\xc3\xaf \xd0\xbc\xd0\xbe\xd0\xb4");
    OpenStepChannel(path);
    WriteStep("GUI_INITIALISE");
    CloseStepChannel();
    // Looked at by the wide-character calls: the very name was made.
    EXPECT_EQ(LookAtPath(path).kind, PathInfo::Regular);
    ChildEnd stepped = ChildEnd::OverTime();
    ReadResultPath(path, &stepped);
    EXPECT_EQ(stepped.step.text, "GUI_INITIALISE");

    ASSERT_TRUE(WriteChildResult(path, "done"));
    ChildEnd outcome = ChildEnd::Process(false, 0);
    ReadResultPath(path, &outcome);
    EXPECT_EQ(outcome.kind, ChildEnd::Answered);
    EXPECT_EQ(outcome.result, "done");
}

TEST(ResultFile, AResultLargerThanTheLimitIsNoResult)
{
    ScratchFolder folder;
    const std::string marker = "\n@@end-of-result\n";
    // A result of `bytes` zeros and its marker, written sparsely.
    auto write = [&](const std::string& path, uint64_t bytes) {
        FILE* file = OpenFile(path, "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseek(file, static_cast<long>(bytes), SEEK_SET), 0);
        fwrite(marker.data(), 1, marker.size(), file);
        fclose(file);
    };
    const std::string at_limit = folder.Path("at_limit"), over = folder.Path("over");
    write(at_limit, kResultMost);
    write(over, kResultMost + 1);

    ChildEnd whole = ChildEnd::Process(false, 0);
    ReadResultPath(at_limit, &whole);
    EXPECT_EQ(whole.kind, ChildEnd::Answered);
    EXPECT_EQ(whole.result.size(), kResultMost);
    EXPECT_EQ(whole.oversized_result, 0u);

    ChildEnd end = ChildEnd::Process(false, 0);
    ReadResultPath(over, &end);
    EXPECT_FALSE(end.result_written);
    EXPECT_TRUE(end.result.empty());
    EXPECT_EQ(end.oversized_result, kResultMost + 1 + marker.size());
    // A clean exit without a result that counts, past loading, in words.
    EXPECT_EQ(end.kind, ChildEnd::Exited);
    EXPECT_FALSE(end.loading);
    EXPECT_EQ(end.ending, "exit status 0; its result (" + std::to_string(kResultMost + 1 + marker.size()) +
                              " bytes) is larger than the 64 MiB a result may hold");
}
}  // namespace
