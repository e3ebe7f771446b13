// The host library's text and hash helpers and its look at a file's kind,
// which every report relies on and which must read the same on both builds.
#include <stdio.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_hash.h"
#include "module_file.h"
#include "names.h"
#include "support.h"
#include "text_bytes.h"
#include "text_lists.h"

namespace
{
struct FloatRow
{
    float value;
    const char* text;
};

TEST(FloatText, ShortestTextThatReadsBackAsTheSameValue)
{
    const FloatRow rows[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {0.375f, "0.375"},
        {0.37499997f, "0.37499997"},
        {1.0f / 3.0f, "0.33333334"},
        {1e-05f, "1e-05"},
        {0.0001f, "0.0001"},
        {123456.0f, "123456"},
        {1e30f, "1e+30"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const FloatRow& row : rows)
    {
        EXPECT_EQ(FloatText(row.value), row.text);
        EXPECT_EQ(strtof(FloatText(row.value).c_str(), nullptr), row.value) << row.text;
    }
}

TEST(FloatText, ValuesThatAreNotFiniteReadTheSameOnEveryBuild)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(FloatText(nan), "nan");
    // The C libraries print this one "-nan" or "nan".
    EXPECT_EQ(FloatText(std::copysign(nan, -1.0f)), "nan");
    EXPECT_EQ(FloatText(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(FloatText(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(FileSha256, KnownDigests)
{
    const struct
    {
        std::string bytes;
        const char* digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    ScratchFolder folder;
    int i = 0;
    for (const auto& row : rows)
        EXPECT_EQ(FileSha256(folder.File("hash_" + std::to_string(i++), row.bytes)), row.digest);
}

TEST(FileSha256, AFileThatCannotBeReadHasNoDigestAndAReason)
{
    std::string error;
    ScratchFolder folder;
    EXPECT_EQ(FileSha256(folder.Path("no_such_file"), &error), "");
    EXPECT_FALSE(error.empty());
}

TEST(ScratchFolder, IsAFolderOfItsOwnUnderTheTemporaryFolderAndGoesWithItsFiles)
{
    std::string folder_path, file_path;
    {
        ScratchFolder folder, other;
        file_path = folder.File("file", "bytes");
        folder_path = std::filesystem::path(file_path).parent_path().string();
        EXPECT_TRUE(std::filesystem::is_regular_file(file_path));
        // Each with a separator at its end, as Windows writes the temporary folder.
        EXPECT_EQ((std::filesystem::path(folder_path).parent_path() / "").lexically_normal(),
                  (std::filesystem::temp_directory_path() / "").lexically_normal());
        EXPECT_NE(other.Path("file"), file_path);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_path));
}

TEST(ModuleFileKind, TheFirstBytesSayWhatAFileIs)
{
    const struct
    {
        std::string bytes;
        const char* description;
    } rows[] = {
        {"", "an empty file"},
        {"just some notes\n", "a text file"},
        {std::string("\x91\x02\x00\x10", 4), "not an executable format (its first bytes are 91 02 00 10)"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3e\x00",
                     20),
         "a 64-bit ELF shared object (x86-64)"},
        {std::string("\x7f"
                     "ELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x28\x00",
                     20),
         "a 32-bit ELF shared object (ARM)"},
    };
    ScratchFolder folder;
    int i = 0;
    for (const auto& row : rows)
    {
        const ModuleFileKind kind = LookAtModuleFile(folder.File("kind_" + std::to_string(i++), row.bytes));
        EXPECT_EQ(kind.description, row.description);
        EXPECT_EQ(kind.size, row.bytes.size());
    }
}

TEST(ModuleFileKind, AHeaderCutShortIsTruncated)
{
    // An ELF header that promises section headers far past its 64 bytes.
    std::string header("\x7f"
                       "ELF\x02\x01\x01",
                       7);
    header.resize(64, '\0');
    header[0x28] = '\x00';
    header[0x29] = '\x10';  // section headers at 4096
    header[0x3A] = 64;      // of 64 bytes
    header[0x3C] = 2;       // two of them
    ScratchFolder folder;
    const ModuleFileKind kind = LookAtModuleFile(folder.File("cut", header));
    EXPECT_TRUE(kind.truncated);
    EXPECT_EQ(kind.needed, 4096u + 128u);
}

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
}  // namespace
