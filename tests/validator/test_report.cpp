// What a report writes from a run: the repro line of a check, the words
// given to each check's process, the child's result as text and back, and
// the XML escaping of the JUnit file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_result.h"
#include "options.h"
#include "report.h"

namespace
{
using namespace validator;

ValidateOptions Options()
{
    ValidateOptions options;
    options.path = "/tmp/m.sem";
    options.seed = 7;
    return options;
}

TEST(Repro, RepeatsTheSeedAndEveryOptionNotAtItsDefault)
{
    ValidateOptions options = Options();
    EXPECT_EQ(Repro(options, "lifecycle"), "modhost validate /tmp/m.sem --only lifecycle --seed 7");

    options.cycles = 200;
    options.steps = 6000;
    options.timeout = 1.5;
    options.out_of_range = true;
    // Not the run's business: which checks ran, the report files, the pins.
    options.only = {"exports", "events"};
    options.json = "report.json";
    options.pins = 12;
    EXPECT_EQ(Repro(options, "pin-fuzz"), "modhost validate /tmp/m.sem --only pin-fuzz --seed 7 --cycles 200 --steps "
                                          "6000 --timeout 1.5 --out-of-range");

    options = Options();
    options.timeout = 0.1;
    options.seed = 0;
    EXPECT_EQ(Repro(options, "events"), "modhost validate /tmp/m.sem --only events --seed 0 --timeout 0.1");
}

TEST(Repro, QuotesAPathTheShellWouldSplit)
{
    struct Row
    {
        const char* path;
        const char* shown;
    };
#if defined(_WIN32)
    const Row rows[] = {
        {"C:\\modules\\m.sem", "C:\\modules\\m.sem"},
        {"C:\\my modules\\m.sem", "\"C:\\my modules\\m.sem\""},
        {"C:\\it's\\m&n.sem", "\"C:\\it's\\m&n.sem\""},
    };
#else
    const Row rows[] = {
        {"/work/build-1/m_2.sem", "/work/build-1/m_2.sem"},
        {"/tmp/my modules/m.sem", "'/tmp/my modules/m.sem'"},
        {"/tmp/it's/m.sem", "'/tmp/it'\\''s/m.sem'"},
        {"/tmp/$HOME;rm *", "'/tmp/$HOME;rm *'"},
    };
#endif
    for (const Row& row : rows)
    {
        ValidateOptions options = Options();
        options.path = row.path;
        EXPECT_EQ(Repro(options, "exports"), std::string("modhost validate ") + row.shown + " --only exports --seed 7");
    }
}

TEST(OptionWords, EachCheckIsGivenEveryValueItRunsWith)
{
    ValidateOptions options = Options();
    EXPECT_EQ(OptionWords(options, kToChild),
              (std::vector<std::string>{"--seed", "7", "--cycles", "1000", "--steps", "3000", "--pins", "-1"}));
    options.out_of_range = true;
    options.pins = 12;
    options.timeout = 2;
    options.junit = "report.xml";
    EXPECT_EQ(OptionWords(options, kToChild), (std::vector<std::string>{"--seed", "7", "--cycles", "1000", "--steps",
                                                                        "3000", "--out-of-range", "--pins", "12"}));
}

TEST(OptionRows, EachOptionIsDescribedOnceAndItsFieldIsItsOwn)
{
    std::vector<std::string> names;
    for (const OptionRow& row : ValidateOptionRows())
    {
        for (const std::string& name : names)
            EXPECT_NE(name, row.name);
        names.push_back(row.name);
        // Setting an option's field changes that option's value alone.
        ValidateOptions changed;
        std::visit(
            [&](auto field) {
                using Value = std::decay_t<decltype(changed.*field)>;
                if constexpr (std::is_same_v<Value, bool>)
                    changed.*field = !(changed.*field);
                else if constexpr (std::is_same_v<Value, std::string>)
                    changed.*field = "x";
                else if constexpr (std::is_same_v<Value, std::vector<std::string>>)
                    changed.*field = {"x"};
                else
                    changed.*field = changed.*field + 1;
            },
            row.field);
        for (const OptionRow& other : ValidateOptionRows())
            EXPECT_EQ(OptionValue(other, changed) != OptionValue(other, ValidateOptions()), &other == &row)
                << row.name << " and " << other.name;
    }
}

TEST(ChildResult, ACheckAnswerReadsBackAsWritten)
{
    const CheckAnswer rows[] = {
        {Status::Passed, "", ""},
        {Status::Warning, "reports did not settle", "pin 3 = 0.5"},
        {Status::Skipped, "the module has no audio side", ""},
        {Status::Failed, "answered 1, not 0", "GUI_REQUEST_8 (8)"},
        {Status::Failed, "quotes \" and \\ and {braces}", "\"request\""},
    };
    for (const CheckAnswer& written : rows)
    {
        CheckAnswer read;
        ASSERT_TRUE(FromText(ToText(written), &read)) << ToText(written);
        EXPECT_EQ(read.status, written.status);
        EXPECT_EQ(read.detail, written.detail);
        EXPECT_EQ(read.request, written.request);
    }
}

TEST(ChildResult, AModulesTextComesBackAsOneLineOfValidText)
{
    CheckAnswer read;
    ASSERT_TRUE(FromText(ToText(CheckAnswer{Status::Failed, "two\nlines\tand a tab", "bytes \xff\xfe here"}), &read));
    EXPECT_EQ(read.detail, "two lines and a tab");
    EXPECT_EQ(read.request, "bytes \xef\xbf\xbd\xef\xbf\xbd here");
}

TEST(ChildResult, WhatIsNoAnswerIsRefused)
{
    const char* const texts[] = {
        "",
        "PASSED",
        "[\"PASSED\"]",
        "{}",
        R"({"status": "CRASHED"})",
        R"({"status": "TIMEOUT"})",
        R"({"status": "passed"})",
        R"({"status": 1})",
        R"({"status": "PASSED")",
    };
    for (const char* text : texts)
    {
        CheckAnswer read;
        EXPECT_FALSE(FromText(text, &read)) << text;
    }
}

TEST(ChildResult, TheFirstLookReadsBackAsWritten)
{
    FirstLookAnswer read;
    ASSERT_TRUE(FromText(ToText(FirstLookAnswer{"", 12}), &read));
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.pins, 12);
    ASSERT_TRUE(FromText(ToText(FirstLookAnswer{"no export\nnamed x", -1}), &read));
    EXPECT_EQ(read.error, "no export named x");
    EXPECT_EQ(read.pins, -1);
    ASSERT_TRUE(FromText(R"({"error": "", "pins": "12"})", &read));
    EXPECT_EQ(read.pins, -1);
    EXPECT_FALSE(FromText("pins 12", &read));
}

TEST(XmlText, EscapesMarkupAndBlanksControlCharacters)
{
    struct Row
    {
        std::string text, xml;
    };
    const Row rows[] = {
        {"plain text", "plain text"},
        {"<testcase name=\"x\">", "&lt;testcase name=&quot;x&quot;&gt;"},
        {"a & b && c", "a &amp; b &amp;&amp; c"},
        {"&amp;", "&amp;amp;"},
        {"line\nnext\ttab", "line\nnext\ttab"},
        {std::string("bell\a nul") + '\0' + "cr\r esc\x1b", "bell  nul cr  esc "},
        {"it's", "it's"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"caf\xe9.sem", "caf\\xe9.sem"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(XmlText(row.text), row.xml) << row.text;
}
}  // namespace
