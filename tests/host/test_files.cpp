// The host library's file handling: what a path names, the module file's
// kind as typed fields, the bounded copy of a child's stream, and the one
// writer of output files.
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process_parts.h"
#include "file_system.h"
#include "module_file.h"
#include "output_file.h"
#include "support.h"

namespace
{
std::string Read(const std::string& path)
{
    FILE* file = OpenFile(path, "rb");
    std::string text = ReadWhole(file);
    if (file)
        fclose(file);
    return text;
}

// A minimal PE image header: "MZ", the offset of "PE\0\0", the machine, the
// characteristics and the optional header's magic.
std::string PeHeader(uint16_t machine, uint16_t characteristics, uint16_t magic)
{
    std::string b(0x40 + 24 + 2, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = 0x40;
    b.replace(0x40, 4, std::string("PE\0\0", 4));
    b[0x44] = static_cast<char>(machine & 0xff);
    b[0x45] = static_cast<char>(machine >> 8);
    b[0x56] = static_cast<char>(characteristics & 0xff);
    b[0x57] = static_cast<char>(characteristics >> 8);
    b[0x58] = static_cast<char>(magic & 0xff);
    b[0x59] = static_cast<char>(magic >> 8);
    return b;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(ModuleFileKind, FieldsReadFromTheHeadersAndTheCauseFromTheFields)
{
    const struct
    {
        std::string bytes;
        ModuleFileKind::Format format;
        int bits;
        const char* machine;
        bool library;
        const char* cause;  // a part of the likely cause of a refusal
    } rows[] = {
        {PeHeader(0x8664, 0x2002, 0x20b), ModuleFileKind::Pe, 64, "x86-64", true,
         "a 64-bit Windows DLL (PE32+, x86-64)"},
        {PeHeader(0x14c, 0x0002, 0x10b), ModuleFileKind::Pe, 32, "x86", false, "a 32-bit Windows program (PE32, x86)"},
        {std::string("\x7f"
                     "ELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x28\x00",
                     20),
         ModuleFileKind::Elf, 32, "ARM", true, "a 32-bit ELF shared object (ARM)"},
        {std::string("MZ", 2), ModuleFileKind::Dos, 0, "", false, "a DOS or Windows executable"},
        {"plain words\n", ModuleFileKind::Text, 0, "", false, "it is a text file"},
    };
    for (const auto& row : rows)
    {
        const ModuleFileKind kind =
            LookAtModuleBytes(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size(), 100000);
        EXPECT_EQ(kind.format, row.format) << kind.description;
        EXPECT_EQ(kind.bits, row.bits) << kind.description;
        EXPECT_STREQ(kind.machine, row.machine) << kind.description;
        EXPECT_EQ(kind.library, row.library) << kind.description;
        EXPECT_FALSE(kind.loadable_here) << kind.description;
        EXPECT_NE(LikelyCause(kind).find(row.cause), std::string::npos) << LikelyCause(kind);
    }
    // The other platform's module file is named as such.
#if defined(_WIN32)
    const std::string other("\x7f"
                            "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3e\x00",
                            20);
    const char* advice = "run the native build of modhost on it";
#else
    const std::string other = PeHeader(0x14c, 0x2002, 0x10b);
    const char* advice = "run the Windows build of modhost";
#endif
    const ModuleFileKind kind =
        LookAtModuleBytes(reinterpret_cast<const unsigned char*>(other.data()), other.size(), 100000);
    EXPECT_NE(LikelyCause(kind).find(advice), std::string::npos) << LikelyCause(kind);
}

TEST(LookAtPath, NamesWhatAPathIsWithoutOpeningIt)
{
    ScratchFolder folder;
    const std::string file = folder.File("module.sem", "bytes");
    const PathInfo regular = LookAtPath(file);
    EXPECT_EQ(regular.kind, PathInfo::Regular);
    EXPECT_EQ(regular.size, 5u);
    EXPECT_EQ(LookAtPath(std::filesystem::path(file).parent_path().string()).kind, PathInfo::Folder);
    EXPECT_EQ(LookAtPath(folder.Path("absent")).kind, PathInfo::Missing);
    EXPECT_FALSE(LookAtPath(folder.Path("absent")).error.empty());
    EXPECT_FALSE(LookAtPath(folder.File("other", "bytes")).identity == regular.identity);
#if !defined(_WIN32)
    EXPECT_EQ(LookAtPath("/dev/null").kind, PathInfo::Other);
    std::filesystem::create_symlink(file, folder.Path("link.sem"));
    EXPECT_TRUE(LookAtPath(folder.Path("link.sem")).identity == regular.identity);
#endif
}

TEST(DisplayPath, ControlCharactersAreEscapedSoALineStaysOne)
{
    EXPECT_EQ(DisplayPath("/a b/\xc3\xa9t\xc3\xa9.sem"), "/a b/\xc3\xa9t\xc3\xa9.sem");
    EXPECT_EQ(DisplayPath("two\nlines\r\t\x1b\x7f.sem"), "two\\nlines\\r\\t\\x1b\\x7f.sem");
}

TEST(ReadBounded, KeepsTheStartAndTheEndAndCountsWhatWasCut)
{
    const struct
    {
        size_t size;
        uint64_t cut;
    } rows[] = {
        {0, 0}, {1000, 0}, {2 * kStreamKept, 0}, {2 * kStreamKept + 1, 1}, {1000000, 1000000 - 2 * kStreamKept}};
    ScratchFolder folder;
    for (const auto& row : rows)
    {
        std::string bytes(row.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        FILE* file = OpenFile(folder.File("stream", bytes), "rb");
        ASSERT_NE(file, nullptr);
        uint64_t cut = 99;
        const std::string text = ReadBounded(file, &cut);
        fclose(file);
        EXPECT_EQ(cut, row.cut) << row.size;
        if (row.cut == 0)
        {
            EXPECT_EQ(text, bytes);
            continue;
        }
        const std::string marker = "\n[... " + std::to_string(row.cut) + " bytes cut ...]\n";
        EXPECT_EQ(text, bytes.substr(0, kStreamKept) + marker + bytes.substr(bytes.size() - kStreamKept));
    }
}

TEST(OutputFile, TheTargetIsReplacedWholeOrLeftAsItWas)
{
    ScratchFolder folder;
    const std::string target = folder.File("report.json", "old");
    const std::string place = std::filesystem::path(target).parent_path().string();
    std::string error;
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(target, &error)) << error;
        fputs("half a rep", file.Stream());
        fflush(file.Stream());
        EXPECT_EQ(Read(target), "old");  // not yet in place
    }                                    // never committed: as if the run had been stopped here
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(place), std::vector<std::string>{"report.json"});
    ASSERT_TRUE(WriteOutputFile(target, "new\n", &error)) << error;
    EXPECT_EQ(Read(target), "new\n");
    EXPECT_EQ(Names(place), std::vector<std::string>{"report.json"});
}

TEST(CheckOutputFiles, TheModuleAndOneFileTwiceAreRefusedBeforeTheRun)
{
    ScratchFolder folder;
    const std::string module = folder.File("m.sem", "module bytes");
    const std::string place = std::filesystem::path(module).parent_path().string();
    const PathInfo input = LookAtPath(module);
    const struct
    {
        std::vector<std::string> outputs;
        OutputProblem problem;
        const char* says;
    } rows[] = {
        {{place + "/r.json", place + "/r.xml"}, OutputProblem::None, ""},
        {{"", place + "/r.xml"}, OutputProblem::None, ""},
        {{module}, OutputProblem::NamesAnInput, "it is the module file"},
        {{place + "/./m.sem"}, OutputProblem::NamesAnInput, "it is the module file"},
        {{place + "/r", place + "/./r"},
         OutputProblem::NamesAnInput,
         "another output of this command names the same file"},
        {{place}, OutputProblem::CannotWrite, "it is a folder"},
        {{place + "/absent/r.json"}, OutputProblem::CannotWrite, "cannot write "},
    };
    for (const auto& row : rows)
    {
        std::string error;
        EXPECT_EQ(CheckOutputFiles(row.outputs, module, input.identity, &error), row.problem) << error;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
    EXPECT_EQ(Read(module), "module bytes");
    EXPECT_EQ(Names(place), std::vector<std::string>{"m.sem"});
}
}  // namespace
