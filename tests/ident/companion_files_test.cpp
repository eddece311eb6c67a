/*
 * Builds MDS images and GDI lists in memory, runs them through the parsers and renamers, and
 * compares the complete output. mdsFile lays out a well-formed image, which the refusal and
 * sharing tests then spoil or redirect by patching fields with putLe32. Reading comes before
 * renaming in both formats: the renamers take the cp932 value of the parsed table or the list
 * already read.
 */
#include "ident/companion_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

// Overwrites four bytes in place, lowest first, so 0x7FFFFFFF becomes FF FF FF 7F. The string must
// already reach at + 4, since indexing does not lengthen it.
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
    // Names begin right behind the last entry: two entries at 200 put the first name at 200 + 32 =
    // 232, and "*.mdf" with its zero byte puts the second at 238.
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
    // Old and new names are all five bytes long, so the offsets stay 232 and 238, and comparing
    // with a freshly built image also covers the header and each entry's remaining bytes.
    EXPECT_EQ(renameMdsDataFiles(original, {"Y.mdf", "Y.sub"}, table->cp932), mdsFile({"Y.mdf", "Y.sub"}));
}

TEST(MdsNameTable, RefusesTablesThatDoNotFit)
{
    std::string beyondFile = mdsFile({"*.mdf"});
    putLe32(beyondFile, 160, 0xFFFFFFFF);
    std::string nameOutside = mdsFile({"*.mdf"});
    putLe32(nameOutside, 200, 0x7FFFFFFF);
    std::string unterminated = mdsFile({"*.mdf"});
    // Drops the zero byte ending the only name, which is also the last byte of the file.
    unterminated.pop_back();
    std::string tableInHeader = mdsFile({"*.mdf"}, 200);
    putLe32(tableInHeader, 164, 100);
    // The 167 bytes are one short of the header, and 4093 + 4 = 4097 is one more than the length
    // accepted in the next test.
    const std::string cases[] = {
        std::string(167, '\0'),
        beyondFile,
        nameOutside,
        unterminated,
        mdsFile({"nodot"}),
        tableInHeader,
        mdsFile({std::string(4093, 'x') + ".mdf"}),  // a name of 4097 bytes
    };
    for (const std::string& bytes : cases) EXPECT_FALSE(parseMdsNameTable(bytes)) << bytes.size();
}

TEST(MdsNameTable, ManyEntriesMayShareOneLongName)
{
    // 4092 + 4 = 4096 bytes. Read out 2000 times this makes 8,192,000 bytes, far more than the
    // file holds, so a total above the file size must not count as damage.
    const std::string longest = std::string(4092, 'x') + ".mdf";
    std::string bytes = mdsFile(std::vector<std::string>(2000, "*.mdf"));
    // Every entry points at one name of the longest length.
    const auto nameAt = static_cast<std::uint32_t>(bytes.size());
    bytes += longest + '\0';
    for (size_t k = 0; k < 2000; ++k) putLe32(bytes, 200 + 16 * k, nameAt);
    const auto table = parseMdsNameTable(bytes);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->names, std::vector<std::string>(2000, longest));
}

TEST(GdiTrackList, RenamesTheNamedTracksAndKeepsEverythingElse)
{
    // An unreadable list yields a text instead of nullopt, so the case expecting a refused rename
    // cannot pass merely because reading failed.
    const auto renamed = [](std::string_view list) -> std::optional<std::string> {
        const auto read = readGdiList(list);
        if (!read) return std::string("not a list");
        return renameGdiTrackFiles(list, *read, [](std::string_view name) -> std::optional<std::string> {
            if (name == "X.bin") return std::string("Y Z.bin");
            if (name == "X 2.bin") return std::string("Y2.bin");
            if (name == "Q.bin") return std::string("a\"b.bin");
            return std::nullopt;
        });
    };
    struct Case {
        const char* what;
        std::string list;
        std::optional<std::string> expected;
    };
    // The three blanks after "X 2.bin" and the CR LF endings recur in the expected text, so a list
    // rebuilt with uniform spacing would fail.
    const std::vector<Case> cases = {
        {"a bare name gains quotes for its blank; a quoted one keeps them; others stay",
         "3\r\n1 0 4 2352 X.bin 0\r\n2 750 0 2352 \"X 2.bin\"   0\r\n3 45000 4 2352 other.bin 0\r\n",
         "3\r\n1 0 4 2352 \"Y Z.bin\" 0\r\n2 750 0 2352 \"Y2.bin\"   0\r\n3 45000 4 2352 other.bin 0\r\n"},
        {"nothing to rename", "1\n1 0 4 2352 other.bin 0\n", "1\n1 0 4 2352 other.bin 0\n"},
        {"a new name with a double quote cannot be written", "1\n1 0 4 2352 Q.bin 0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renamed(c.list), c.expected);
    }
}

}  // namespace
}  // namespace bq
