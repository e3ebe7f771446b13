// The host library's float text, file hashes, scratch folders and its look
// at a file's kind, which every report relies on and which must read the
// same on both builds.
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

}  // namespace
