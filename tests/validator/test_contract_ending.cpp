// The reading of a contract check's ending: the report exactly as the
// platform's assertion routine prints it, for modules written in C or C++,
// built by GCC or Clang, whatever source name the routine was handed; and
// nothing a module could print that only resembles it.
#include <string>

#include <gtest/gtest.h>

#include "contract_ending.h"
#include "se_contract.h"

namespace
{
using validator::ContractReport;
using validator::IsContractReport;

struct ReportRow
{
    const char* what;
    const char* line;
    const char* text;
    const char* source;
    bool accepted;
};

#if defined(_WIN32)
// msvcrt's form, as mingw's <assert.h> reaches it with __FILE__.
const ReportRow kRows[] = {
    {"the binding's bare name", "Assertion failed: false, file SEModule_base, line 212", "false", "SEModule_base",
     true},
    {"the file's name", "Assertion failed: false, file SEModule_base.cpp, line 212", "false", "SEModule_base", true},
    {"a relative path", "Assertion failed: seaudioMaster, file sdk/SEGUI_base.cpp, line 5", "seaudioMaster",
     "SEGUI_base", true},
    {"a Windows path", "Assertion failed: m_pins != 0, file C:\\src\\sdk\\SEModule_base.cpp, line 88", "m_pins != 0",
     "SEModule_base", true},
    {"a header", "Assertion failed: m_pins != 0, file ../sdk/SEModule_base.h, line 40", "m_pins != 0", "SEModule_base",
     true},
    {"line 0", "Assertion failed: false, file SEModule_base.cpp, line 0", "false", "SEModule_base", false},
    {"a leading zero", "Assertion failed: false, file SEModule_base.cpp, line 012", "false", "SEModule_base", false},
    {"no line", "Assertion failed: false, file SEModule_base.cpp, line ", "false", "SEModule_base", false},
    {"another file", "Assertion failed: false, file MySEModule_base.cpp, line 12", "false", "SEModule_base", false},
    {"another class's file", "Assertion failed: false, file SEGUI_base.cpp, line 12", "false", "SEModule_base", false},
    {"a longer expression", "Assertion failed: false && x, file SEModule_base.cpp, line 12", "false", "SEModule_base",
     false},
    {"words around it", "note: Assertion failed: false, file SEModule_base.cpp, line 12", "false", "SEModule_base",
     false},
    {"something after the line", "Assertion failed: false, file SEModule_base.cpp, line 12 (really)", "false",
     "SEModule_base", false},
    {"glibc's form", "modhost: SEModule_base.cpp:12: void f(): Assertion `false' failed.", "false", "SEModule_base",
     false},
};
#else
// glibc's form: the program, the source and line, the function as the
// compiler names it (__PRETTY_FUNCTION__ for C++), the expression.
const ReportRow kRows[] = {
    {"this binding's form", "modhost: SEModule_base:212: Dispatch: Assertion `false' failed.", "false", "SEModule_base",
     true},
    {"GCC, a member function",
     "modhost: SEGUI_base.cpp:5: int32_t SEGUI_base::CallHost(int32_t, int32_t, int32_t, void*, float): Assertion "
     "`seaudioMaster' failed.",
     "seaudioMaster", "SEGUI_base", true},
    {"Clang, a member function",
     "modhost: sdk/SEGUI_base.cpp:5: int32_t SEGUI_base::CallHost(int32_t, int32_t, int32_t, void *, float): "
     "Assertion `seaudioMaster' failed.",
     "seaudioMaster", "SEGUI_base", true},
    {"GCC, a template",
     "modhost: /home/me/control/SEModule_base.cpp:301: static int32_t Box<T>::Call(T, int32_t, void*, float) [with T "
     "= int; int32_t = int]: Assertion `m_pins != 0' failed.",
     "m_pins != 0", "SEModule_base", true},
    {"Clang, a template",
     "modhost: SEModule_base.cc:3: static int32_t Box<int>::Call(T, int32_t, void *, float) [T = int]: Assertion "
     "`m_pins != 0' failed.",
     "m_pins != 0", "SEModule_base", true},
    {"C, a function's name",
     "modhost: SEModule_base.c:2: HandleEvent: Assertion `e->time_stamp == SampleClock()' "
     "failed.",
     "e->time_stamp == SampleClock()", "SEModule_base", true},
    {"no function", "modhost: SEModule_base.cpp:2: Assertion `false' failed.", "false", "SEModule_base", true},
    {"a folder with a colon", "modhost: /tmp/a: b/SEModule_base.cpp:9: void f(): Assertion `false' failed.", "false",
     "SEModule_base", true},
    {"line 0", "modhost: SEModule_base:0: Dispatch: Assertion `false' failed.", "false", "SEModule_base", false},
    {"line 0, a file", "modhost: SEModule_base.cpp:0: void f(): Assertion `false' failed.", "false", "SEModule_base",
     false},
    {"a leading zero", "modhost: SEModule_base.cpp:07: void f(): Assertion `false' failed.", "false", "SEModule_base",
     false},
    {"no line", "modhost: SEModule_base.cpp: void f(): Assertion `false' failed.", "false", "SEModule_base", false},
    {"no program", "SEModule_base.cpp:7: void f(): Assertion `false' failed.", "false", "SEModule_base", false},
    {"another file", "modhost: MySEModule_base.cpp:7: void f(): Assertion `false' failed.", "false", "SEModule_base",
     false},
    {"the name inside a longer one", "modhost: SEModule_base_old.cpp:7: void f(): Assertion `false' failed.", "false",
     "SEModule_base", false},
    {"another class's file", "modhost: SEGUI_base.cpp:7: void f(): Assertion `false' failed.", "false", "SEModule_base",
     false},
    {"another expression", "modhost: SEModule_base.cpp:7: void f(): Assertion `!false' failed.", "false",
     "SEModule_base", false},
    {"words after it", "modhost: SEModule_base.cpp:7: void f(): Assertion `false' failed. Not really.", "false",
     "SEModule_base", false},
    {"only the words", "Assertion `false' failed: SEModule_base", "false", "SEModule_base", false},
    {"msvcrt's form", "Assertion failed: false, file SEModule_base.cpp, line 12", "false", "SEModule_base", false},
};
#endif

TEST(ContractEnding, ReadsTheRuntimesReportAsItIsPrinted)
{
    for (const ReportRow& row : kRows)
        EXPECT_EQ(IsContractReport(row.line, row.text, row.source), row.accepted) << row.what << ": " << row.line;
}

TEST(ContractEnding, FindsTheReportOnALineOfItsOwn)
{
    const ReportRow& report = kRows[1];
    ASSERT_TRUE(report.accepted);
    const std::string line = report.line;
    EXPECT_EQ(ContractReport("a line of the module's\n" + line + "\r\n\r\n", report.text, report.source), line);
    EXPECT_EQ(ContractReport("said: " + line + "\n", report.text, report.source), "");
    EXPECT_EQ(ContractReport(line.substr(0, 20) + "\n" + line.substr(20) + "\n", report.text, report.source), "");
}

// The GUI side's one check names its own class; every other the audio side's.
TEST(ContractEnding, NamesTheSourceOfEachCheck)
{
    EXPECT_STREQ(validator::ContractSource(SE_CHECK_GUI_CALLBACK), SE_SOURCE_GUI);
    EXPECT_STREQ(validator::ContractSource(SE_CHECK_NEVER_SENT), SE_SOURCE_AUDIO);
    EXPECT_STREQ(validator::ContractSource(SE_CHECK_HAS_PINS), SE_SOURCE_AUDIO);
}
}  // namespace
