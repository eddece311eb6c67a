/*
 * Checks how cartridge, disk and loose ROM images are turned into identifiers, either from header
 * fields or from a CRC-32 over all or part of the file. Tests build an image in memory with known
 * bytes at known offsets, write it into a temporary folder, and run a reader over it through
 * identifySet, as a job would. The expected identifiers come from the same bytes, with zlibCrcText
 * as the independent checksum. Further tests cover the mapping from machine to reader and, where a
 * corpus folder exists, real images compared with figures taken from their raw bytes.
 */
#include "ident/cartridge_readers.h"
#include "ident/disc_readers.h"
#include "ident/folder_sheets.h"
#include "ident/id_reader.h"
#include "ident/identify_set.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"
#include "platform/folder_index.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;
using Ids = std::vector<std::string>;

using test::zlibCrcText;

using test::noiseBytes;

// A text padded with zero bytes to the width of its header field.
std::string field(std::string_view text, size_t width)
{
    std::string padded(text);
    // A text longer than the width is cut, a shorter one is filled with zeros, so the result has
    // exactly the width of the field.
    padded.resize(width, '\0');
    return padded;
}

// A file of the given size filled with filler, the fields written over it.
std::string imageWith(size_t size, const std::vector<std::pair<size_t, std::string>>& fields, char filler = 'Z')
{
    std::string bytes(size, filler);
    // Each replacement swaps equal lengths, so the image keeps its size as long as the field ends
    // inside it; a field running over the end would lengthen the file. Where fields overlap, the
    // later one in the list wins. The non-zero default filler makes a read beyond a field visible
    // as extra letters.
    for (const auto& [at, text] : fields) bytes.replace(at, text.size(), text);
    return bytes;
}

// A GBA image of 1024 bytes: title at 0xA0, game code and maker code at 0xAC, the fixed 0x96
// after them, so that a field read too long shows.
std::string gbaImage(const std::string& title12, const std::string& code6, size_t size = 1024)
{
    // The fields touch: 0xA0 plus 12 is 0xAC, and 0xAC plus 6 is 0xB2. The title must be passed at
    // its full 12 bytes, since a shorter one would leave filler letters in the rest of its field.
    return imageWith(size, {{0xA0, title12}, {0xAC, code6}, {0xB2, "\x96"}});
}

// An N64 image in the console's byte order, with its magic word and the six bytes at 0x3A.
std::string n64ConsoleImage(const std::string& bytesAt3A, size_t size = 1024)
{
    // Zero filler replaces the default here so that the unused header bytes up to 0x3A are blank.
    // The sizes passed in must be large enough to hold the fields.
    return imageWith(size, {{0, "\x80\x37\x12\x40"}, {0x20, "HEADER TITLE        "}, {0x3A, bytesAt3A}}, '\0');
}

// The .v64 layout: every 16-bit word byte-swapped.
std::string swapWords(std::string bytes)
{
    // The first word 80 37 12 40 is stored as 37 80 40 12. The bound leaves a single odd byte at
    // the end where it is.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The .n64 layout: every 32-bit word stored little-endian.
std::string reverseWords(std::string bytes)
{
    // The first word 80 37 12 40 is stored as 40 12 37 80. One to three bytes left over at the end
    // stay as they are.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

// The three ways N64 dumps lay out the console's bytes.
struct N64Layout {
    const char* name;
    // Turns console order into this layout. The argument is taken by value, so the caller's
    // console image stays intact for the next layout.
    std::string (*store)(std::string);
};
const std::vector<N64Layout> kN64Layouts = {
    {"console order", [](std::string bytes) { return bytes; }},
    {"16-bit words swapped", swapWords},
    {"32-bit words reversed", reverseWords},
};

// One entry in a folder of its own, with the context a job would hand to its reader.
struct Entry {
    TempFolder folder;
    // The context holds a pointer to this index, and identify() goes through that pointer. An
    // Entry must therefore stay where it was built: a copy would still point at the index of the
    // original.
    FolderIndex index;
    ImageContext context;
    std::string basePath;

    // relativeFile may name a subfolder, which is created.
    Entry(const std::filesystem::path& relativeFile, std::string_view bytes, bool useCrc = false)
    {
        const auto file = folder / relativeFile;
        std::filesystem::create_directories(file.parent_path());
        writeBytes(file, bytes);
        // The set's base path is the file's path without its last extension. For rom1.5/201-p1.bin
        // that is rom1.5/201-p1 inside the temporary folder, so a dot in a folder name does no
        // harm.
        basePath = (file.parent_path() / file.stem()).string();
        context.useCrc = useCrc;
        context.folders = &index;
    }

    // The forwarding reference accepts both a temporary reader and the object behind
    // createReader's pointer. That pointer lives until the end of the calling statement, long
    // enough for the call; the result is returned by value and is read after the reader is gone.
    template <class Reader>
    Identification identify(Reader&& reader) const
    {
        return identifySet(reader, basePath, *context.folders);
    }
};

// Readers are made from their machine's row, as a job makes them.
using MakeReader = MachineKind;

const MachineInfo& row(MachineKind kind)
{
    return *machineInfo(kind);
}

// Pins the limit at exactly 1024 bytes, with 1023 as the failing neighbour. A file below it still
// counts as the set's image but yields no identifiers. A blank header of full length is identified
// with empty texts, so identified tells that the header could be read, not that it says anything.
TEST(HeaderReaders, FilesShorterThan1024BytesHaveNoIds)
{
    struct Case {
        const char* name;
        MakeReader reader;
        std::string bytes;
        bool hasIds;
        Ids ids;
    };
    const std::vector<Case> cases = {
        {"g.gba", MachineKind::Gba, gbaImage("SAMPLE TITLE", "ABCJ01", 1023), false, {}},
        {"g.gba", MachineKind::Gba, std::string(1024, '\0'), true, {"", "", ""}},  // blank but long enough
        {"g.v64", MachineKind::N64, n64ConsoleImage(field("NSMJ", 6), 1023), false, {}},
        {"g.fds", MachineKind::Fds, imageWith(1023, {{0x20, "ABC"}}), false, {}},
        {"g.fds", MachineKind::Fds, std::string(1024, '\0'), true, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
        Entry entry(c.name, c.bytes);
        const Identification found = entry.identify(*createReader(c.reader, entry.context));
        EXPECT_TRUE(found.imageFound());
        EXPECT_EQ(found.identified, c.hasIds);
        EXPECT_EQ(found.ids, c.ids);
    }
}

// The identifiers come in a fixed order: the four-character game code, that code with the two
// maker characters, then the title. From ABCJ01 the first two are ABCJ and ABCJ01.
TEST(GbaReader, GameCodeMakerCodeAndTitle)
{
    struct Case {
        std::string title12;  // the whole field as stored
        Ids ids;
    };
    // The titles are stored in CP932 and reported in UTF-8, where they grow: the six full-width
    // characters of the last case take 12 bytes in the field and 18 afterwards. Cutting to twelve
    // bytes after the conversion would lose two of them.
    const std::vector<Case> cases = {
        {"SAMPLE TITLE", {"ABCJ", "ABCJ01", "SAMPLE TITLE"}},  // no zero: runs straight into the code
        {field("ABC", 12), {"ABCJ", "ABCJ01", "ABC"}},
        // CP932 titles: the twelve bytes of the field are the title, however long in UTF-8.
        {field("\xC0\xB2\xC4\xD9\xC3\xBD\xC4", 12), {"ABCJ", "ABCJ01", "ﾀｲﾄﾙﾃｽﾄ"}},
        {"\x83\x51\x81\x5b\x83\x80\x83\x51\x81\x5b\x83\x80", {"ABCJ", "ABCJ01", "ゲームゲーム"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.back());
        Entry entry("Game.gba", gbaImage(c.title12, "ABCJ01"));
        const Identification found = entry.identify(GbaReader(entry.context, row(MachineKind::Gba)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, c.ids);
    }
}

// Crosses every layout with every extension, so a .z64 file with swapped words must still be read
// correctly. The byte order has to come from the content, as the name may contradict it.
TEST(N64Reader, CartridgeCodeInEveryByteOrderUnderAnyExtension)
{
    struct Case {
        std::string bytesAt3A;  // 0x3A..0x3F in the console's order
        std::string code;
    };
    // The explicit length of 6 is needed because a string built from a bare literal would end at
    // its first zero byte. Of the six bytes, the code is the middle four, 0x3B to 0x3E. Unlike the
    // GBA fields, it is not cut at a zero: a blank code is reported as four zero bytes.
    const std::vector<Case> cases = {
        {std::string("\0NSMJ\0", 6), "NSMJ"},
        {std::string(" NSMJ\0", 6), "NSMJ"},  // homebrew tools pad the title with spaces up to 0x3A
        // A blank code is read as the bytes it is, whatever order the file has.
        {std::string("\0\0\0\0\0\0", 6), std::string(4, '\0')},
        {std::string(" \0\0\0\0\0", 6), std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        const std::string console = n64ConsoleImage(c.bytesAt3A);
        for (const N64Layout& layout : kN64Layouts) {
            for (const char* name : {"Game.z64", "Game.v64", "Game.n64"}) {
                SCOPED_TRACE(testing::Message()
                             << "code " << testing::PrintToString(c.code) << ", " << layout.name << ", " << name);
                Entry entry(name, layout.store(console));
                const Identification found = entry.identify(N64Reader(entry.context, row(MachineKind::N64)));
                EXPECT_TRUE(found.identified);
                EXPECT_EQ(found.ids, Ids{c.code});
            }
        }
    }
}

// A dump whose first word is no boot word is read in the order where its code starts with a
// letter or digit.
TEST(N64Reader, OtherFirstWordGuessedFromTheCode)
{
    // The first word ends in 0x41 where the boot word has 0x40, so it can't tell the order. The
    // code can: in console order the byte at 0x3B is N, whereas in both other layouts the stored
    // byte at 0x3B is a zero, which is neither letter nor digit.
    const std::string console = imageWith(1024, {{0, "\x80\x37\x12\x41"}, {0x3A, std::string("\0NSMJ\0", 6)}}, '\0');
    for (const N64Layout& layout : kN64Layouts) {
        SCOPED_TRACE(layout.name);
        Entry entry("Game.n64", layout.store(console));
        const Identification found = entry.identify(N64Reader(entry.context, row(MachineKind::N64)));
        EXPECT_EQ(found.ids, Ids{"NSMJ"});
    }
}

TEST(FdsReader, ThreeBytesAt0x20)
{
    struct Case {
        std::string bytes;
        std::string id;
    };
    // ABCDEF shows that the read stops after three bytes, and AB followed by a zero shows that a
    // zero ends the identifier earlier.
    const std::vector<Case> cases = {{"ABCDEF", "ABC"}, {std::string("AB\0D", 4), "AB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Entry entry("Disk.fds", imageWith(1024, {{0x20, c.bytes}}));
        const Identification found = entry.identify(FdsReader(entry.context, row(MachineKind::Fds)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, Ids{c.id});
    }
}

// The same body behind three different headers must give one and the same identifier, so neither
// the header's content nor a signature in it may influence the result.
TEST(HeaderlessCrcReaders, SkipTheHeaderWhateverItHolds)
{
    struct Case {
        const char* name;
        MakeReader reader;
        size_t headerSize;
    };
    const std::vector<Case> cases = {{"Game.smc", MachineKind::Sfc, 512}, {"Game.nes", MachineKind::Fc, 16}};
    // With the copier's 512 bytes in front the .smc file has 41472 bytes, 512 more than a whole
    // number of kilobytes, which is what marks the header as present.
    const std::string body = noiseBytes(40960, 3);  // whole kilobytes, as a ROM is
    for (const Case& c : cases) {
        for (const std::string& header :
             {noiseBytes(c.headerSize, 4), std::string(c.headerSize, '\0'), std::string(c.headerSize, 'H')}) {
            SCOPED_TRACE(std::string(c.name) + " header " + zlibCrcText(header));
            Entry entry(c.name, header + body);
            const Identification found = entry.identify(*createReader(c.reader, entry.context));
            EXPECT_TRUE(found.identified);
            EXPECT_EQ(found.ids, Ids{zlibCrcText(body)});
        }
        {
            // Nothing remains after the header, and the CRC-32 of no bytes is 0. The file is still
            // identified, with eight zero digits as its identifier.
            SCOPED_TRACE(std::string(c.name) + " header only");
            Entry entry(c.name, noiseBytes(c.headerSize, 5));
            const Identification found = entry.identify(*createReader(c.reader, entry.context));
            EXPECT_TRUE(found.identified);
            EXPECT_EQ(found.ids, Ids{"00000000"});
        }
    }
}

TEST(SfcReader, TheCopierHeaderIsSkippedOnlyWhenTheFileHasOne)
{
    // A copier adds 512 bytes to a ROM of whole kilobytes; the same ROM without them must give
    // the same identifier, and an odd-sized file is summed whole.
    const std::string rom = noiseBytes(8192, 11);
    const std::string copierHeader = noiseBytes(512, 12);
    struct Case {
        const char* name;
        std::string bytes;
        std::string id;
    };
    // The size decides, not the extension. 8192 plus 512 is 8704, which leaves 512 when divided by
    // 1024, so the header is skipped under .smc and .sfc alike. 8192 leaves 0 and 5000 leaves 904,
    // so those files are summed from their first byte.
    const std::vector<Case> cases = {
        {"Game.smc", copierHeader + rom, zlibCrcText(rom)},
        {"Game.smc", rom, zlibCrcText(rom)},
        {"Game.sfc", rom, zlibCrcText(rom)},
        {"Game.sfc", copierHeader + rom, zlibCrcText(rom)},
        {"Game.smc", rom.substr(0, 5000), zlibCrcText(rom.substr(0, 5000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
        for (const bool useCrc : {false, true}) {
            Entry entry(c.name, c.bytes, useCrc);
            const Identification found = entry.identify(SfcReader(entry.context, row(MachineKind::Sfc)));
            EXPECT_TRUE(found.identified);
            // With the whole-file checksum asked for, it comes first unless it is the very same.
            Ids expected{c.id};
            if (useCrc && zlibCrcText(c.bytes) != c.id) expected.insert(expected.begin(), zlibCrcText(c.bytes));
            EXPECT_EQ(found.ids, expected);
        }
    }
}

// The file has 3584 bytes, again 512 over a whole number of kilobytes. Both sums are reported, and
// comparing the lists also fixes their order: whole file, then the part after the header.
TEST(SfcReader, UseCrcPutsTheWholeFileFirst)
{
    const std::string header = noiseBytes(512, 6);
    const std::string body = noiseBytes(3072, 7);
    Entry entry("Game.smc", header + body, true);
    const Identification found = entry.identify(SfcReader(entry.context, row(MachineKind::Sfc)));
    EXPECT_TRUE(found.identified);
    EXPECT_EQ(found.ids, (Ids{zlibCrcText(header + body), zlibCrcText(body)}));
}

// The identifier of these images is already the checksum of the whole file, so asking for that
// checksum must not list it a second time.
TEST(WsReader, OneWholeFileIdWithOrWithoutUseCrc)
{
    struct Case {
        const char* name;
        bool useCrc;
    };
    const std::string bytes = noiseBytes(65536, 8);
    for (const Case& c :
         {Case{"Game.ws", false}, Case{"Game.ws", true}, Case{"Game.wsc", false}, Case{"Game.wsc", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.useCrc ? " with useCrc" : ""));
        Entry entry(c.name, bytes, c.useCrc);
        const Identification found = entry.identify(WsReader(entry.context, row(MachineKind::Ws)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, Ids{zlibCrcText(bytes)});
    }
}

TEST(CrcReaders, AFileLargerThanAnyImageOfItsMachineIsPassedOverWithTheReason)
{
    // 512 MiB, or 536870912 bytes. The sizes below exceed it by as little as their case permits.
    constexpr std::uint64_t kLargest = std::uint64_t{512} << 20;
    struct Case {
        const char* name;
        MachineKind machine;
        std::uint64_t size;  // sparse
        bool useCrc;
        std::string reason;
    };
    // The .smc case exceeds the limit by just the 512 bytes of a copier header, and is refused all
    // the same: the limit applies to the size of the file, not to the part that would be summed.
    // The SFC case with 1024 extra bytes is its counterpart without a header.
    const std::vector<Case> cases = {
        {"Game.sfc", MachineKind::Sfc, kLargest + 1024, false, "larger than any SFC image"},
        {"Game.smc", MachineKind::Sfc, kLargest + 512, false, "larger than any SFC image"},
        {"Game.nes", MachineKind::Fc, kLargest + 1, false, "larger than any FC image"},
        {"Game.ws", MachineKind::Ws, kLargest + 1, false, "larger than any WS image"},
        {"Game.ws", MachineKind::Ws, kLargest + 1, true, "larger than any WS image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.useCrc ? " with useCrc" : ""));
        Entry entry(c.name, "", c.useCrc);
        // The file is written empty and then stretched, so the test doesn't have to write half a
        // gigabyte of data.
        std::filesystem::resize_file(entry.folder / c.name, c.size);
        const Identification found = entry.identify(*createReader(c.machine, entry.context));
        EXPECT_FALSE(found.identified);
        EXPECT_EQ(found.ids, Ids{});
        EXPECT_NE(found.failure.find(c.reason), std::string::npos) << found.failure;
        // The message must name the actual size too, for example 536871424 bytes for the .smc
        // case.
        EXPECT_NE(found.failure.find(std::to_string(c.size) + " bytes"), std::string::npos) << found.failure;
    }
}

TEST(NeoGeoReader, LooseFileIsIdentifiedOnlyByAnM1Name)
{
    struct Case {
        const char* file;
        bool identified;
    };
    // The folder name rom1.5 contains the letters m1, so a search through the whole path would
    // wrongly accept 201-p1.bin. The upper-case name shows that the match ignores case.
    const std::vector<Case> cases = {
        {"201-p1.bin", false},
        {"201-m1.bin", true},
        {"201-M1.BIN", true},
        // Only the file's own name counts, not the folders above it.
        {"rom1.5/201-p1.bin", false},
    };
    const std::string bytes = noiseBytes(4096, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Entry entry(c.file, bytes);
        const Identification found = entry.identify(NeoGeoReader(entry.context, row(MachineKind::NeoGeo)));
        EXPECT_EQ(found.identified, c.identified);
        EXPECT_EQ(found.ids, c.identified ? Ids{zlibCrcText(bytes)} : Ids{});
    }
}

// Asks for a rename that applies to archives alone, on a set that is a loose file. The request
// must be answered with NotRenamed, and the image, its bytes and the text file beside it must stay
// as they were.
TEST(NeoGeoReader, ALooseFileKeepsItsNameAndSaysSo)
{
    Entry entry("201-m1.bin", "m1 bytes");
    writeBytes(entry.folder / "201-m1.txt", "notes");
    const Identification found = entry.identify(NeoGeoReader(entry.context, row(MachineKind::NeoGeo)));
    RenameRequest request;
    request.newName = "Renamed";
    // The sheets and the folder index are used first to gather the set and then again by the plan,
    // so both have to outlive the rename call.
    FolderSheets sheets;
    const ImageSet set = ImageSet::gather(entry.basePath, {}, *entry.context.folders, sheets);
    const PlanContext plan{entry.context.folders, &sheets, nullptr};
    EXPECT_EQ(renameImageSet(set, RenameKind::ArchiveOnly, found.fromArchive, request, plan).status,
              RenameStatus::NotRenamed);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(entry.folder.path())) {
        names.push_back(item.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"201-m1.bin", "201-m1.txt"}));
    EXPECT_EQ(readBytes(entry.folder / "201-m1.bin"), "m1 bytes");
}

TEST(CartridgeReader, ExtensionMatchIgnoresCase)
{
    struct Case {
        const char* name;
        MakeReader reader;
        std::string bytes;
        Ids ids;
    };
    const std::string ws = noiseBytes(2048, 10);
    const std::vector<Case> cases = {
        {"Game.GBA", MachineKind::Gba, gbaImage("SAMPLE TITLE", "ABCJ01"), {"ABCJ", "ABCJ01", "SAMPLE TITLE"}},
        {"Game.Gba", MachineKind::Gba, gbaImage("SAMPLE TITLE", "ABCJ01"), {"ABCJ", "ABCJ01", "SAMPLE TITLE"}},
        {"Game.WSC", MachineKind::Ws, ws, {zlibCrcText(ws)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry(c.name, c.bytes);
        const Identification found = entry.identify(*createReader(c.reader, entry.context));
        EXPECT_TRUE(found.imageFound());
        // The reported path keeps the spelling the file has on disk; only the comparison of
        // extensions ignores case.
        EXPECT_EQ(found.image, (entry.folder / c.name).string());
        EXPECT_EQ(found.ids, c.ids);
    }
}

TEST(CartridgeReader, IdAtPastTheEndIsEmpty)
{
    Entry entry("Game.gba", gbaImage("SAMPLE TITLE", "ABCJ01"));
    const Identification found = entry.identify(GbaReader(entry.context, row(MachineKind::Gba)));
    ASSERT_EQ(found.ids.size(), 3u);
    EXPECT_EQ(found.idAt(2), "SAMPLE TITLE");
    EXPECT_EQ(found.idAt(3), "");
    // The largest possible index is tried because a bounds check that adds one to the index would
    // wrap to 0 and let it through.
    EXPECT_EQ(found.idAt(static_cast<size_t>(-1)), "");

    // A set without an image has an empty identifier list, so even index 0 is past its end and
    // must return an empty text.
    Entry empty("Other.txt", "no image");
    const Identification none = empty.identify(GbaReader(empty.context, row(MachineKind::Gba)));
    EXPECT_FALSE(none.imageFound());
    EXPECT_EQ(none.idAt(0), "");
}

TEST(ReaderTable, EachMachineGetsItsOwnReader)
{
    struct Case {
        MachineKind kind;
        // std::type_info can't be copied into a table, so each row holds a std::type_index made
        // from it.
        std::type_index type;
    };
    const std::vector<Case> cases = {
        {MachineKind::Gba, typeid(GbaReader)},       {MachineKind::N64, typeid(N64Reader)},
        {MachineKind::Sfc, typeid(SfcReader)},       {MachineKind::Fc, typeid(FcReader)},
        {MachineKind::Fds, typeid(FdsReader)},       {MachineKind::NeoGeo, typeid(NeoGeoReader)},
        {MachineKind::Ws, typeid(WsReader)},         {MachineKind::Ngc, typeid(NgcReader)},
        {MachineKind::Ps, typeid(PsReader)},         {MachineKind::Ps2, typeid(Ps2Reader)},
        {MachineKind::Dc, typeid(DcReader)},         {MachineKind::Ss, typeid(SsReader)},
        {MachineKind::MegaCd, typeid(MegaCdReader)}, {MachineKind::NeoGeoCd, typeid(NeoGeoCdReader)},
        {MachineKind::PceCd, typeid(PceCdReader)},
    };
    TempFolder folder;
    FolderIndex index;
    ImageContext context;
    context.folders = &index;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const auto reader = createReader(c.kind, context);
        ASSERT_NE(reader, nullptr);
        // Applied to a reference to a polymorphic object, typeid gives the type the object was
        // created as, which is what the table lists, and not IdReader.
        const IdReader& made = *reader;
        EXPECT_EQ(std::type_index(typeid(made)), c.type);
    }
    // MachineKind::None has no reader, and the result is a null pointer, so a caller that may hold
    // this value must check before using it.
    EXPECT_EQ(createReader(MachineKind::None, context), nullptr);
}

// Real images made by other people, read where they lie (N64 ones through a copy, in each byte
// order). Every expected figure is computed here from the raw bytes.
class CartridgeReaderCorpus : public testing::Test {
protected:
    // A missing corpus folder skips these tests, while a missing file inside an existing folder
    // fails them through the assertions in the loops.
    void SetUp() override
    {
        if (!std::filesystem::is_directory(corpus_)) GTEST_SKIP() << "no corpus at " << corpus_;
    }

    const std::filesystem::path corpus_ = BARROWQUINT_CORPUS_DIR;
};

// The bytes of a field up to its first zero.
std::string textField(const std::string& raw, size_t at, size_t width)
{
    const std::string bytes = raw.substr(at, width);
    // Without a zero in the field, find returns npos and substr then keeps the full width. The
    // offset must lie within the file, as substr throws beyond the end.
    return bytes.substr(0, bytes.find('\0'));
}

TEST_F(CartridgeReaderCorpus, HeaderAndChecksumReadersMatchTheRawBytes)
{
    struct Case {
        const char* file;
        MakeReader reader;
        bool tooShort = false;  // below the 1024 bytes of a header image
    };
    const std::vector<Case> cases = {
        {"gba/arm.gba", MachineKind::Gba},
        {"gba/bios.gba", MachineKind::Gba},
        {"gba/flash128.gba", MachineKind::Gba},
        {"gba/hello.gba", MachineKind::Gba},
        {"gba/memory.gba", MachineKind::Gba},
        {"gba/nes.gba", MachineKind::Gba},
        {"gba/none.gba", MachineKind::Gba},
        {"gba/sram.gba", MachineKind::Gba},
        {"gba/thumb.gba", MachineKind::Gba},
        {"gba/unsafe.gba", MachineKind::Gba},
        {"gba/shades.gba", MachineKind::Gba, true},
        {"gba/stripes.gba", MachineKind::Gba, true},
        {"nes/dpcmletterbox.nes", MachineKind::Fc},
        {"nes/minipack.nes", MachineKind::Fc},
        {"nes/nes15-NTSC.nes", MachineKind::Fc},
        {"nes/nes15-PAL.nes", MachineKind::Fc},
        {"nes/scroll.nes", MachineKind::Fc},
        {"nes/snow.nes", MachineKind::Fc},
        {"nes/spritecans.nes", MachineKind::Fc},
        {"wonderswan/spritepriority.ws", MachineKind::Ws},
        {"wonderswan/timingtest.ws", MachineKind::Ws},
        {"wonderswan/windowtest.ws", MachineKind::Ws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = corpus_ / c.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        const std::string raw = readBytes(file);
        Ids expected;
        const std::string extension = file.extension().string();
        // For the files marked too short the header fields are not looked up, and the expected
        // list stays empty. The title is taken as raw bytes without the CP932 conversion, which
        // matches the reader's result as long as the title is plain ASCII.
        if (extension == ".gba" && !c.tooShort) {
            const std::string code = textField(raw, 0xAC, 6);
            expected = {code.substr(0, 4), code, textField(raw, 0xA0, 12)};
        } else if (extension == ".nes") {
            expected = {zlibCrcText(std::string_view(raw).substr(16))};
        } else if (extension == ".ws") {
            expected = {zlibCrcText(raw)};
        }

        FolderIndex index;
        ImageContext context;
        context.folders = &index;
        // The images are read in place, so the base path is put together here instead of through
        // an Entry, which would write a copy.
        const Identification found =
            identifySet(*createReader(c.reader, context), (file.parent_path() / file.stem()).string(), index);
        EXPECT_EQ(found.image, file.string());
        EXPECT_EQ(found.identified, !c.tooShort);
        EXPECT_EQ(found.ids, expected);
    }
}

TEST_F(CartridgeReaderCorpus, N64CodeInEveryByteOrder)
{
    const std::vector<const char*> files = {"CP1ADD.z64", "CoverageTest.z64", "HelloWorldCPU16BPP320X240.z64",
                                            "InputCPU.z64", "LongShotSTEREOALAWRDP.z64"};
    for (const char* name : files) {
        const auto file = corpus_ / "n64" / name;
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        const std::string raw = readBytes(file);  // the console's byte order
        // Four bytes from 0x3B with no cut at a zero, so a blank code is expected as four zero
        // bytes.
        const std::string code = raw.substr(0x3B, 4);
        // This one code is spelled out as a fixed value. The other expectations come from the same
        // offset the reader should use, so they could not show on their own that the offset itself
        // is right.
        if (std::string_view(name) == "CoverageTest.z64") {
            EXPECT_EQ(code, "NCTE");
        }
        // Blank codes (most homebrew) too: the boot word tells the order.
        for (const N64Layout& layout : kN64Layouts) {
            SCOPED_TRACE(testing::Message() << name << ", " << layout.name);
            // Each layout is written as a copy in a temporary folder, leaving the corpus
            // untouched. The extension is .n64 for all three, so it can't give the byte order
            // away.
            Entry entry(std::filesystem::path(name).replace_extension(".n64"), layout.store(raw));
            const Identification found = entry.identify(N64Reader(entry.context, row(MachineKind::N64)));
            EXPECT_TRUE(found.identified);
            EXPECT_EQ(found.ids, Ids{code});
        }
    }
}

}  // namespace
}  // namespace bq
