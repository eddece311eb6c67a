/*
 * Checks that an ImageFile gives two views of one path: the disc decoded from it and the file's
 * own bytes, over which the checksums run. The tests open the disc first and then compare the byte
 * source with the disc's track sources by address, which tells a shared handle from a second one.
 * Expected checksums come from a separate zlib-based helper over the bytes written. The remaining
 * tests cover plain files, missing files, the size limit and sources that end early.
 */
#include "ident/image_file.h"

#include "disc/disc_image.h"
#include "disc/iso_file_system.h"
#include "platform/crc32.h"
#include "platform/folder_index.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/cso_writer.h"
#include "support/disc_layout.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::DiscLayout;
using test::TempFolder;
using test::writeBytes;
using test::zlibCrcText;

// Bytes of user data in one ISO9660 sector.
constexpr size_t kSector = 2048;

// User data a disc image opens as: a volume descriptor's identifier in sector 16, noise around it.
std::string discUserData()
{
    // Twenty sectors leave room for sector 16, which starts at byte 16 * 2048 = 32768.
    std::string data = test::noiseBytes(20 * kSector, 91);
    // The literal is split because C, D, 0 and 1 are hex digits and would otherwise be read as
    // part of the \x01 escape. Six bytes replace six, so the length stays a whole number of
    // sectors.
    data.replace(16 * kSector, 6,
                 "\x01"
                 "CD001");
    return data;
}

// The files of one set, and the file of it the image is.
struct StoredSet {
    const char* name;
    DiscLayout layout;
    std::string image;  // the file the reader is handed
    bool discReadsIt;   // the disc image reads this very file as a track
};

// When the disc reads the given file itself as a track, bytes() must return that same source. A
// cue sheet is the counterexample: its tracks come from the .bin, while bytes() and the checksums
// stay with the .cue.
TEST(ImageFile, TheDiscImagesHandleServesTheFileItReadsWhole)
{
    const std::vector<StoredSet> sets = {
        {"plain image", DiscLayout::Iso, "X.iso", true},
        {"raw image", DiscLayout::RawBin, "X.bin", true},
        {"DiscJuggler", DiscLayout::DiscJuggler, "X.cdi", true},
        // The sheet is another file than the data it describes.
        {"cue sheet", DiscLayout::CueBin, "X.cue", false},
    };
    const test::DiscContent disc{.data = discUserData()};
    for (const StoredSet& set : sets) {
        SCOPED_TRACE(set.name);
        TempFolder folder;
        FolderIndex folders;
        std::string bytes;
        for (const auto& [name, content] : test::discSetFiles("X", set.layout, disc)) {
            writeBytes(folder / name, content);
            if (name == set.image) bytes = content;
        }
        // Stops if no file of the layout bears the image's name, since the comparisons below would
        // then have nothing to compare with.
        ASSERT_FALSE(bytes.empty());
        ImageFile image((folder / set.image).string(), folders);
        // The disc is opened before bytes() is asked for, so that its handle is there to be
        // shared.
        DiscImage& opened = image.disc();
        ASSERT_TRUE(opened.isOpen());
        const ByteSource* file = image.bytes();
        ASSERT_NE(file, nullptr);
        bool isTrackSource = false;
        // Compares addresses, not contents: a second handle on the same file would not count.
        for (std::int32_t track = 0; track < opened.trackCount(); ++track)
            isTrackSource = isTrackSource || file == opened.trackSource(track);
        EXPECT_EQ(isTrackSource, set.discReadsIt);
        EXPECT_EQ(file->size(), bytes.size());
        EXPECT_EQ(image.crcFrom(0), zlibCrcText(bytes));
        // The offset skips the first 16 bytes, and the sum runs from there to the end.
        EXPECT_EQ(image.crcFrom(16), zlibCrcText(std::string_view(bytes).substr(16)));
        // The file system reads the same image, not one opened anew.
        image.fileSystem();
        EXPECT_EQ(&image.disc(), &opened);
    }
}

// A CSO's or ZSO's disc is decoded from the file: the file's own bytes are read apart from it.
TEST(ImageFile, ACompressedImagesFileIsNotItsDisc)
{
    for (const test::CsoVariant variant : {test::CsoVariant::CsoV1, test::CsoVariant::Zso}) {
        SCOPED_TRACE(int(variant));
        TempFolder folder;
        FolderIndex folders;
        const std::string bytes = test::csoFile(discUserData(), {variant, 2048, 0}).bytes;
        writeBytes(folder / "X.cso", bytes);
        ImageFile image((folder / "X.cso").string(), folders);
        DiscImage& opened = image.disc();
        ASSERT_TRUE(opened.isOpen()) << opened.failure();
        const ByteSource* file = image.bytes();
        ASSERT_NE(file, nullptr);
        // Track 0 yields decoded sectors, so sharing its source would give the size and checksum
        // of the disc instead of those of the compressed file.
        EXPECT_NE(file, opened.trackSource(0));
        EXPECT_EQ(file->size(), bytes.size());
        EXPECT_EQ(image.crcFrom(0), zlibCrcText(bytes));
    }
}

TEST(ImageFile, AFileThatIsNoDiscIsReadThroughTheFolderListing)
{
    TempFolder folder;
    FolderIndex folders;
    const std::string bytes = test::noiseBytes(5000, 92);
    writeBytes(folder / "X.bin", bytes);
    ImageFile image((folder / "X.bin").string(), folders);
    EXPECT_FALSE(image.disc().isOpen());
    const ByteSource* file = image.bytes();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(image.bytes(), file) << "opened once";
    EXPECT_EQ(image.crcFrom(0), zlibCrcText(bytes));
    // Starting exactly at the end leaves no bytes, and the CRC-32 of nothing is zero.
    EXPECT_EQ(image.crcFrom(bytes.size()), "00000000");

    // A missing file can still be constructed; it shows up as a null source and as kMissingCrc.
    ImageFile missing((folder / "gone.bin").string(), folders);
    EXPECT_EQ(missing.bytes(), nullptr);
    EXPECT_EQ(missing.crcFrom(0), kMissingCrc);
}

TEST(ImageFile, AFileLargerThanItMayBeIsNeverSummed)
{
    TempFolder folder;
    FolderIndex folders;
    const std::string bytes = test::noiseBytes(4096, 93);
    writeBytes(folder / "X.bin", bytes);
    struct Case {
        std::uint64_t largest;
        std::string whole;  // crcFrom(0)
        std::string tail;   // crcFrom(16)
    };
    // The limit is inclusive: 4096 bytes pass a limit of 4096 and are refused at 4095. It applies
    // to the file's size, not to the range summed: from offset 16 only 4080 bytes remain, yet the
    // limit of 4095 still refuses them.
    const std::vector<Case> cases = {
        {4096, zlibCrcText(bytes), zlibCrcText(std::string_view(bytes).substr(16))},
        {4095, std::string(kMissingCrc), std::string(kMissingCrc)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        ImageFile image((folder / "X.bin").string(), folders, c.largest);
        EXPECT_EQ(image.crcFrom(16), c.tail);
        EXPECT_EQ(image.crcFrom(0), c.whole);
        const bool refused = c.whole == kMissingCrc;
        // The size reported is that of the file, 4096, not the limit; it stays empty when the file
        // was summed.
        EXPECT_EQ(image.refusedSize(), refused ? std::optional<std::uint64_t>(4096) : std::nullopt);
    }
}

TEST(SourceCrcText, AReadShortOfTheEndIsAFailure)
{
    // Reads that stop where the source says it goes on.
    class CutSource : public ByteSource {
    public:
        CutSource(std::string bytes, std::uint64_t claimed) : bytes_(std::move(bytes)), claimed_(claimed) {}
        // The claimed size may exceed the bytes held, which makes the last read come up short.
        std::uint64_t size() const override { return claimed_; }
        size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
        {
            return MemoryByteSource(bytes_).readAt(offset, out);
        }

    private:
        std::string bytes_;
        std::uint64_t claimed_;
    };
    const std::string bytes = test::noiseBytes(3000, 93);
    EXPECT_EQ(sourceCrcText(CutSource(bytes, bytes.size())), zlibCrcText(bytes));
    EXPECT_EQ(sourceCrcText(CutSource(bytes, bytes.size()), 1000), zlibCrcText(std::string_view(bytes).substr(1000)));
    // The source claims 3001 bytes but delivers 3000, so the result is kMissingCrc and not the
    // checksum of the part that was read.
    EXPECT_EQ(sourceCrcText(CutSource(bytes, bytes.size() + 1)), kMissingCrc);
    // A start beyond the end, 3005 of 3000, counts as an empty range and not as a failed read.
    EXPECT_EQ(sourceCrcText(CutSource(bytes, bytes.size()), bytes.size() + 5), "00000000");
}

}  // namespace
}  // namespace bq
