// The host library's text helpers: bytes in JSON and XML, comma lists,
// lines and the one-line form, hexadecimal, and command-line quoting, each
// read the same on both builds.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_bytes.h"
#include "text_hex.h"
#include "text_lines.h"
#include "text_lists.h"
#include "text_quoting.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "file_system.h"
#endif

namespace
{
// Bytes that are not UTF-8 survive a JSON report as \udcXX, one escape per
// byte; everything that is UTF-8 is left as it is.
TEST(TextBytes, JsonCarriesEveryByte)
{
    struct Row
    {
        std::string text, json;
    };
    const Row rows[] = {
        {"plain", "\"plain\""},
        {"caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},
        {"caf\xe9.sem", "\"caf\\udce9.sem\""},
        {"q\"b\\n\n\x01", "\"q\\\"b\\\\n\\n\\u0001\""},
        {"\xc0\xaf overlong", "\"\\udcc0\\udcaf overlong\""},
        {"\xed\xa0\x80 surrogate", "\"\\udced\\udca0\\udc80 surrogate\""},
        {"cut \xe6\x97", "\"cut \\udce6\\udc97\""},
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JsonQuoted(row.text), row.json) << row.json;
    EXPECT_FALSE(IsUtf8("caf\xe9"));
    EXPECT_TRUE(IsUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xb5"));
    // The rest of the document is nlohmann's own text.
    const nlohmann::ordered_json report = {{"module", "/tmp/caf\xe9.sem"}, {"paths", {"a", "b\xff"}}, {"n", 1}};
    EXPECT_EQ(JsonText(report), "{\"module\":\"/tmp/caf\\udce9.sem\",\"paths\":[\"a\",\"b\\udcff\"],\"n\":1}");
    EXPECT_EQ(XmlEscaped("<caf\xe9>"), "&lt;caf\\xe9&gt;");
}
// Empty items stay, so an option's message can name the empty one.
TEST(TextLists, SplitCommasKeepsEveryItemInOrder)
{
    const struct
    {
        const char* list;
        std::vector<std::string> items;
    } rows[] = {
        {"", {""}},
        {"now", {"now"}},
        {"now,later,never", {"now", "later", "never"}},
        {"3,17-20", {"3", "17-20"}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {"a,", {"a", ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SplitCommas(row.list), row.items) << '"' << row.list << '"';
}

// A '\n' at the end starts no line; every other one does, so empty lines
// between and at the start are kept, and a carriage return is the line's.
TEST(TextLines, SplitLinesCutsAtEachNewline)
{
    const struct
    {
        const char* text;
        std::vector<std::string> lines;
    } rows[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\na", {"", "a"}},
        {"dos\r\nline\r\n", {"dos\r", "line\r"}},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(SplitLines(row.text), row.lines) << '"' << row.text << '"';
        // NextLine gives the same lines one at a time, and stays at the end.
        std::vector<std::string> lines;
        std::string line = "stale";
        size_t at = 0;
        while (NextLine(row.text, &at, &line))
            lines.push_back(line);
        EXPECT_EQ(lines, row.lines) << '"' << row.text << '"';
        EXPECT_FALSE(NextLine(row.text, &at, &line));
    }
}

TEST(TextLines, OneLineTurnsBreaksAndTabsIntoSpacesAndDropsTheTrailingOnes)
{
    const struct
    {
        const char* text;
        const char* line;
    } rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"two\nlines", "two lines"},
        {"a\r\nb", "a  b"},
        {"tab\there", "tab here"},
        {"ends with a newline\n", "ends with a newline"},
        {"ends in spaces, a tab and CRLF  \t\r\n", "ends in spaces, a tab and CRLF"},
        {"  leading kept", "  leading kept"},
        {"\n\t\r ", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OneLine(row.text), row.line) << '"' << row.text << '"';
}

TEST(TextHex, WordsHaveEightDigitsAndBytesTwoEach)
{
    const struct
    {
        uint32_t word;
        const char* text;
    } words[] = {
        {0, "0x00000000"},           {0xa, "0x0000000a"},         {0x3f800000u, "0x3f800000"},
        {0xdeadbeefu, "0xdeadbeef"}, {0xffffffffu, "0xffffffff"},
    };
    for (const auto& row : words)
        EXPECT_EQ(Hex(row.word), row.text);

    const unsigned char bytes[] = {0x4d, 0x5a, 0x00, 0xff, 0x7f};
    const struct
    {
        size_t size;
        const char* between;
        const char* text;
    } runs[] = {
        {0, "", ""}, {1, " ", "4d"}, {2, "", "4d5a"}, {4, " ", "4d 5a 00 ff"}, {5, ":", "4d:5a:00:ff:7f"},
    };
    for (const auto& row : runs)
        EXPECT_EQ(HexBytes(bytes, row.size, row.between), row.text) << row.size << " bytes";
    EXPECT_EQ(HexBytes(bytes, 3), "4d5a00");
}

// Words that come back as they are, and words that need quoting in one
// form or both.
struct QuotingRow
{
    const char* word;
    const char* posix;
    const char* windows;
};
const QuotingRow kQuotingRows[] = {
    {"kx_Tolvar.sem", "kx_Tolvar.sem", "kx_Tolvar.sem"},
    {"/tmp/a-b/c,d=e+f:g", "/tmp/a-b/c,d=e+f:g", "/tmp/a-b/c,d=e+f:g"},
    {"", "''", "\"\""},
    {"two words.sem", "'two words.sem'", "\"two words.sem\""},
    {"tab\there", "'tab\there'", "\"tab\there\""},
    {"it's", "'it'\\''s'", "it's"},
    {"say \"hi\"", "'say \"hi\"'", "\"say \\\"hi\\\"\""},
    {"C:\\Modules\\kx.sem", "'C:\\Modules\\kx.sem'", "C:\\Modules\\kx.sem"},
    {"C:\\My Modules\\", "'C:\\My Modules\\'", "\"C:\\My Modules\\\\\""},
    {"a\\\"b", "'a\\\"b'", "\"a\\\\\\\"b\""},
    {"$HOME;*", "'$HOME;*'", "$HOME;*"},
    {"caf\xc3\xa9", "'caf\xc3\xa9'", "caf\xc3\xa9"},
};

TEST(TextQuoting, EachFormQuotesWhatItsReaderWouldSplitOrChange)
{
    for (const QuotingRow& row : kQuotingRows)
    {
        EXPECT_EQ(PosixShellWord(row.word), row.posix) << row.word;
        EXPECT_EQ(WindowsCommandLineWord(row.word), row.windows) << row.word;
#if defined(_WIN32)
        EXPECT_EQ(CommandLineWord(row.word), row.windows) << row.word;
#else
        EXPECT_EQ(CommandLineWord(row.word), row.posix) << row.word;
#endif
    }
}

#if defined(_WIN32)
// The system's own splitting of a command line gives each word back.
TEST(TextQuoting, TheWindowsCommandLineReadsEachWordBack)
{
    for (const QuotingRow& row : kQuotingRows)
    {
        const std::wstring line = PathToWide("modhost " + CommandLineWord(row.word) + " next");
        int count = 0;
        wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(words, nullptr);
        ASSERT_EQ(count, 3) << row.word;
        EXPECT_EQ(WideToPath(words[1]), row.word);
        EXPECT_EQ(WideToPath(words[2]), "next");
        LocalFree(words);
    }
}
#else
// The shell gives each word back, one argument.
TEST(TextQuoting, TheShellReadsEachWordBack)
{
    for (const QuotingRow& row : kQuotingRows)
    {
        const std::string command = "printf '%s|' " + CommandLineWord(row.word) + " next";
        FILE* shell = popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string out;
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, shell)) > 0;)
            out.append(buffer, got);
        EXPECT_EQ(pclose(shell), 0) << command;
        EXPECT_EQ(out, std::string(row.word) + "|next|") << command;
    }
}
#endif
}  // namespace
