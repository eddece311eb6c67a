#include "ident/companion_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bq {
namespace {

TEST(CueFirstLine, NamesTheDataFileAndKeepsEverythingElse)
{
    struct Case {
        std::string cue;
        std::optional<std::string> dataName;
        std::string renamedTo;  // with the data file "Y.bin"
    };
    const Case cases[] = {
        {"FILE \"X.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n", "X.bin",
         "FILE \"Y.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"},
        {"FILE X.bin BINARY\n  TRACK 01 MODE1/2352\n", "X.bin", "FILE Y.bin BINARY\n  TRACK 01 MODE1/2352\n"},
        {"FILE \"My.Game v1.0.bin\" BINARY", "My.Game v1.0.bin", "FILE \"Y.bin\" BINARY"},
        {"FILE \"X.bin\" BINARY\nFILE \"X2.bin\" BINARY\n", "X.bin", "FILE \"Y.bin\" BINARY\nFILE \"X2.bin\" BINARY\n"},
        {"FILE \"X\" BINARY\r\n", std::nullopt, ""},
        {"REM no file here\r\nFILE \"X.bin\" BINARY\r\n", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"FILE\r\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto line = parseCueFirstLine(c.cue);
        ASSERT_EQ(line.has_value(), c.dataName.has_value()) << c.cue;
        if (!line) continue;
        EXPECT_EQ(line->dataName, *c.dataName);
        EXPECT_EQ(renameCueDataFile(c.cue, *line, "Y.bin"), c.renamedTo);
    }
}

TEST(CueFirstLine, KeepsTheEncodingTheSheetHad)
{
    // ソフト.bin in CP932, then a line that is not UTF-8 either.
    const std::string cp932 = "FILE \"\x83\x5C\x83\x74\x83\x67.bin\" BINARY\r\nREM \x82\xA0\r\n";
    const auto line = parseCueFirstLine(cp932);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->cp932);
    EXPECT_EQ(line->dataName, "ソフト.bin");
    EXPECT_EQ(renameCueDataFile(cp932, *line, "表.bin"), "FILE \"\x95\x5C.bin\" BINARY\r\nREM \x82\xA0\r\n");

    const std::string utf8 = "FILE \"ソフト.bin\" BINARY\r\n";
    const auto utf8Line = parseCueFirstLine(utf8);
    ASSERT_TRUE(utf8Line);
    EXPECT_FALSE(utf8Line->cp932);
    EXPECT_EQ(renameCueDataFile(utf8, *utf8Line, "表.bin"), "FILE \"表.bin\" BINARY\r\n");
}

void putLe32(std::string& bytes, size_t at, std::uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A header of 168 bytes, some session data up to the table at 200, entries of 16 bytes, names.
std::string mdsFile(const std::vector<std::string>& names, std::uint32_t tableAt = 200)
{
    std::string bytes(tableAt, 'h');
    bytes.replace(0, 16, "MEDIA DESCRIPTOR");
    putLe32(bytes, 160, static_cast<std::uint32_t>(names.size()));
    putLe32(bytes, 164, tableAt);
    std::uint32_t nameAt = tableAt + 16 * static_cast<std::uint32_t>(names.size());
    std::string tail;
    for (size_t k = 0; k < names.size(); ++k) {
        std::string entry(16, '\0');
        putLe32(entry, 0, nameAt);
        entry.replace(8, 8, "flags" + std::to_string(k) + "xx");
        bytes += entry;
        tail += names[k] + '\0';
        nameAt += static_cast<std::uint32_t>(names[k].size() + 1);
    }
    return bytes + tail;
}

TEST(MdsNameTable, ReadsAndRewritesTheNames)
{
    const std::string original = mdsFile({"*.mdf", "X.sub"});
    const auto table = parseMdsNameTable(original);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->names, (std::vector<std::string>{"*.mdf", "X.sub"}));
    EXPECT_EQ(renameMdsDataFiles(original, {"Y.mdf", "Y.sub"}, table->cp932), mdsFile({"Y.mdf", "Y.sub"}));
}

TEST(MdsNameTable, RefusesTablesThatDoNotFit)
{
    std::string beyondFile = mdsFile({"*.mdf"});
    putLe32(beyondFile, 160, 0xFFFFFFFF);
    std::string nameOutside = mdsFile({"*.mdf"});
    putLe32(nameOutside, 200, 0x7FFFFFFF);
    std::string unterminated = mdsFile({"*.mdf"});
    unterminated.pop_back();
    std::string tableInHeader = mdsFile({"*.mdf"}, 200);
    putLe32(tableInHeader, 164, 100);
    const std::string cases[] = {
        std::string(167, '\0'), beyondFile, nameOutside, unterminated, mdsFile({"nodot"}), tableInHeader,
    };
    for (const std::string& bytes : cases) EXPECT_FALSE(parseMdsNameTable(bytes)) << bytes.size();
}

}  // namespace
}  // namespace bq
