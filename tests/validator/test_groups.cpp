// Checks that share a child: how they are grouped, and when a group's child
// speaks for them. It does only when every check in it passed, in order,
// with nothing printed, and it ended as its last check requires; anything
// else sends each check to a child of its own.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_groups.h"
#include "child_result.h"
#include "registry.h"
#include "judge.h"
#include "validator/made_up_ends.h"

namespace
{
using namespace validator;

std::vector<const Check*> Named(const std::vector<std::string>& names)
{
    std::vector<const Check*> checks;
    checks.reserve(names.size());
    for (const std::string& name : names)
        checks.push_back(FindCheck(name));
    return checks;
}

TEST(GroupChecks, EachCheckOnceInTheRegistrysOrderWithAtMostOneEndingLast)
{
    std::vector<const Check*> every;
    for (const Check& check : AllChecks())
        every.push_back(&check);
    const std::vector<std::vector<const Check*>> choices = {
        every,
        Named({"lifecycle"}),
        Named({"fatal-late-event"}),
        Named({"exports", "description"}),
        Named({"exports", "description", "creation", "independence", "lifecycle", "pin-fuzz", "events"}),
        Named({"fatal-audio-request-7", "fatal-audio-request-10", "fatal-late-event"}),
        Named({"real-time", "fatal-late-event", "fatal-status-without-pins"}),
    };
    for (const std::vector<const Check*>& chosen : choices)
    {
        const std::vector<std::vector<size_t>> groups = GroupChecks(chosen);
        size_t ending = 0;
        for (const Check* check : chosen)
            ending += check->death_text ? 1 : 0;
        const size_t others = chosen.size() - ending;
        EXPECT_EQ(groups.size(), std::max(ending, (others + kMostSharing - 1) / kMostSharing)) << chosen.size();
        std::vector<size_t> seen;
        for (const std::vector<size_t>& group : groups)
        {
            ASSERT_FALSE(group.empty());
            EXPECT_TRUE(std::is_sorted(group.begin(), group.end())) << "a group out of the registry's order";
            size_t sharing = 0;
            for (size_t k = 0; k < group.size(); ++k)
            {
                const bool ends = chosen[group[k]]->death_text != nullptr;
                EXPECT_TRUE(!ends || k + 1 == group.size()) << chosen[group[k]]->name << " ends the process early";
                sharing += ends ? 0 : 1;
            }
            EXPECT_LE(sharing, kMostSharing);
            seen.insert(seen.end(), group.begin(), group.end());
        }
        // With groups enough, a long-running check shares its child with
        // an ending check at most, and its group is among the first.
        size_t long_running = 0;
        for (const Check* check : chosen)
            long_running += check->long_running && !check->death_text ? 1 : 0;
        if (chosen == every)
        {
            ASSERT_GE(long_running, 2u);
            for (size_t g = 0; g < groups.size(); ++g)
                for (size_t i : groups[g])
                    if (chosen[i]->long_running)
                    {
                        EXPECT_LT(g, long_running) << chosen[i]->name << " starts late";
                        EXPECT_EQ(groups[g].size(), chosen[groups[g].back()]->death_text ? 2u : 1u)
                            << chosen[i]->name << " shares its child";
                    }
        }
        std::sort(seen.begin(), seen.end());
        std::vector<size_t> all(chosen.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        EXPECT_EQ(seen, all) << "each chosen check in one group";
    }
}

// A made-up group's ending: the answers it wrote (as its result, or beside
// its last step when that check ends the process), its ending and stderr.
struct GroupRow
{
    const char* what;
    std::vector<std::string> checks;
    std::vector<Status> answered;             // one per answer, in the group's order
    std::vector<std::string> answered_names;  // empty: the checks' own
    int pins;
    long long printed;
    Process ending;
    int code;
    const char* err;
    bool counts;
};

std::string Report(const char* text, const char* source)
{
#if defined(_WIN32)
    return std::string("Assertion failed: ") + text + ", file " + source + ", line 73\n";
#else
    return std::string("modhost: ") + source + ":73: Dispatch: Assertion `" + text + "' failed.\n";
#endif
}

ChildEnd Outcome(const GroupRow& row)
{
    GroupAnswer answer;
    answer.pins = row.pins;
    answer.printed = row.printed;
    for (size_t i = 0; i < row.answered.size(); ++i)
        answer.checks.push_back({row.answered_names.empty() ? row.checks[i] : row.answered_names[i],
                                 CheckAnswer{row.answered[i], "remark " + std::to_string(i), ""}, 0.125});
    ChildEnd child = ProcessEnd(row.ending, row.code);
    child.seconds = 1.0;
    child.err = row.err;
    const bool ends = FindCheck(row.checks.back())->death_text != nullptr;
    if (ends && !(row.ending == Process::Exited && row.code == 0))
        child.step = ChildStep{true, "audio request 7", true, ToText(answer)};
    else
    {
        child.result_written = true;
        child.result = ToText(answer);
    }
    ConcludeChildEnd(&child);
    return child;
}

TEST(JudgeTogether, AGroupSpeaksOnlyWhenEveryCheckPassedAndItEndedAsItsLastRequires)
{
    const Status P = Status::Passed;
    const std::vector<std::string> plain = {"exports", "lifecycle", "real-time"};
    const std::vector<std::string> ending = {"exports", "lifecycle", "fatal-audio-request-7"};
    const std::string report = Report(FindCheck("fatal-audio-request-7")->death_text, "SEModule_base");
    const std::string printed_first = "before\n" + report;
    const GroupRow rows[] = {
        {"all passed, a clean exit", plain, {P, P, P}, {}, 6, 0, Process::Exited, 0, "", true},
        {"one warned", plain, {P, Status::Warning}, {}, 6, 0, Process::Exited, 0, "", false},
        {"one failed", plain, {P, Status::Failed}, {}, 6, 0, Process::Exited, 0, "", false},
        {"an answer missing", plain, {P, P}, {}, 6, 0, Process::Exited, 0, "", false},
        {"answers out of order",
         plain,
         {P, P, P},
         {"lifecycle", "exports", "real-time"},
         6,
         0,
         Process::Exited,
         0,
         "",
         false},
        {"no first look", plain, {P, P, P}, {}, -1, 0, Process::Exited, 0, "", false},
        {"the module printed", plain, {P, P, P}, {}, 6, 0, Process::Exited, 0, "hello\n", false},
        {"whole, then exit status 1", plain, {P, P, P}, {}, 6, 0, Process::Exited, 1, "", false},
        {"the contract's ending after passes", ending, {P, P}, {}, 6, 0, Process::Exited, 3, report.c_str(), true},
        {"the contract's ending, printed before",
         ending,
         {P, P},
         {},
         6,
         12,
         Process::Exited,
         3,
         printed_first.c_str(),
         false},
        {"the ending check went on", ending, {P, P, Status::Failed}, {}, 6, 0, Process::Exited, 0, "", false},
        {"a crash in the ending check", ending, {P, P}, {}, 6, 0, Process::Killed, 11, "", false},
        {"an ending before the last check", ending, {P}, {}, 6, 0, Process::Exited, 3, report.c_str(), false},
    };
    ValidateOptions options;
    for (const GroupRow& row : rows)
    {
        GroupResults judged;
        const bool counts = JudgeTogether(Named(row.checks), options, Outcome(row), &judged);
        EXPECT_EQ(counts, row.counts) << row.what;
        if (!counts)
        {
            EXPECT_TRUE(judged.results.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(judged.results.size(), row.checks.size()) << row.what;
        EXPECT_EQ(judged.pins, 6) << row.what;
        for (size_t i = 0; i < row.checks.size(); ++i)
        {
            EXPECT_EQ(judged.results[i].name, row.checks[i]) << row.what;
            EXPECT_EQ(judged.results[i].status, Status::Passed) << row.what;
        }
        // A passed check's remark stays with it; the ending check's time is
        // what is left of the child's.
        EXPECT_EQ(judged.results[0].detail, "remark 0") << row.what;
        EXPECT_EQ(judged.results[0].seconds, 0.125) << row.what;
        if (FindCheck(row.checks.back())->death_text)
        {
            EXPECT_EQ(judged.results.back().seconds, 0.75) << row.what;
            EXPECT_NE(judged.results.back().detail.find("ended as the contract requires"), std::string::npos);
        }
    }
}
}  // namespace

namespace
{
// A group's child takes the first look's steps first: an ending there
// stands for the first look's own child, and no other ending does.
TEST(FirstLook, AGroupsChildThatEndedInItsFirstLookStandsForIt)
{
    ValidateOptions options;
    options.path = "/no/such/module.sem";
    options.timeout = 2;
    ChildEnd hung = ChildEnd::OverTime();
    hung.seconds = 2.0;
    hung.step = ChildStep{true, "makeModule(0, 1) with a host callback", false, ""};
    ConcludeChildEnd(&hung);
    FirstLook making(options);
    making.Offer(hung);
    EXPECT_FALSE(making.Failed());
    EXPECT_EQ(making.Result().hung_in, FirstLookPart::MakingObjects);
    EXPECT_EQ(making.Result().hung_step, hung.step.text);
    EXPECT_EQ(making.Result().seconds, 2.0);

    // Ended inside a check: not the first look's ending, so the next offer
    // (a module that did not load) is the one taken.
    ChildEnd in_a_check = ChildEnd::Process(true, 11);
    in_a_check.seconds = 2.0;
    in_a_check.step = ChildStep{true, "the lifecycle check's first steps", false, ""};
    ConcludeChildEnd(&in_a_check);
    GroupAnswer unloadable;
    unloadable.error = "no such file";
    ChildEnd refused = ChildEnd::Process(false, 0);
    refused.result_written = true;
    refused.result = ToText(unloadable);
    ConcludeChildEnd(&refused);
    FirstLook loading(options);
    loading.Offer(in_a_check);
    loading.Offer(refused);
    EXPECT_TRUE(loading.Failed());
    EXPECT_EQ(loading.Result().error, "no such file");

    // The first offer that counts stands.
    loading.Offer(hung);
    EXPECT_EQ(loading.Result().error, "no such file");
    EXPECT_EQ(loading.Result().hung_in, FirstLookPart::None);
}
}  // namespace

namespace
{
// The pins the first look counted go with its next step, so a child that
// ends the process in makeModule(0, 2) leaves them known; a step without
// them leaves them unknown.
TEST(FirstLook, ThePinsCountedBeforeTheGuiObjectOutliveAnEndingThere)
{
    ValidateOptions options;
    options.path = "/no/such/module.sem";
    const struct
    {
        std::string note;
        int pins;
    } rows[] = {
        {ToText(FirstLookAnswer{"", 6}), 6},
        {ToText(FirstLookAnswer{"", 0}), 0},
        {"", -1},
        {"pins 6", -1},
    };
    for (const auto& row : rows)
    {
        ChildEnd ended = ChildEnd::Process(false, 1);
        ended.step = ChildStep{true, "makeModule(0, 2) with a host callback", false, row.note};
        ConcludeChildEnd(&ended);
        FirstLook look(options);
        look.Offer(ended);
        EXPECT_FALSE(look.Failed()) << row.note;
        EXPECT_EQ(look.Result().pins, row.pins) << row.note;
        EXPECT_EQ(look.Result().hung_in, FirstLookPart::None) << row.note;
    }
}
}  // namespace
