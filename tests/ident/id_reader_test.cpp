/*
 * Checks how a base path and a reader's extension list lead to one image, and how the file
 * checksum enters the ids. Each test writes small files to a temporary folder, then searches it
 * through a FolderIndex, either directly with findByExtensions and findByPattern or through
 * identifySet with a reader that adds no ids of its own. The context handed to a reader only
 * points to the index, so the index has to outlive it.
 */
#include "ident/id_reader.h"
#include "ident/identify_set.h"
#include "platform/folder_index.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

// A reader with a given extension list that reads nothing, to watch the image choice. The row
// lives as long as the reader that refers to it.
class ListReader : public IdReader {
public:
    ListReader(const ImageContext& context, std::string_view extensions) : IdReader(context, rowFor(extensions)) {}

protected:
    void readIds(ImageFile&, Identification&) override {}

private:
    static const MachineInfo& rowFor(std::string_view extensions)
    {
        static std::vector<std::unique_ptr<MachineInfo>> rows;
        // Each row is a heap object of its own, so references given to earlier readers stay valid
        // when the vector grows and moves its pointers.
        rows.push_back(std::make_unique<MachineInfo>(
            MachineInfo{MachineKind::Ps, "T", "T", extensions, false, nullptr, RenameKind::Plain, 1u << 20}));
        return *rows.back();
    }
};

class ImageSearch : public ::testing::Test {
protected:
    ImageContext context()
    {
        ImageContext context;
        context.folders = &index;
        return context;
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }

    TempFolder folder;
    FolderIndex index;
};

TEST_F(ImageSearch, ExtensionOrderFirstThenNameOrder)
{
    // "X (2).bin" and "Xbin" are near misses that a search for base X must leave out; "x.ISO" must
    // be found although its case differs.
    for (const char* name : {"X.cue", "X.bin", "x.ISO", "X.img", "X (2).bin", "Xbin"}) writeBytes(folder / name, "");
    const std::string base = path("X");
    EXPECT_EQ(findByExtensions(base, {"bin", "cue", "iso"}, index),
              (std::vector<std::string>{path("X.bin"), path("X.cue"), path("x.ISO")}));
    // A single pattern matches all four files, so name order alone decides here.
    EXPECT_EQ(findByExtensions(base, {"*"}, index),
              (std::vector<std::string>{path("X.bin"), path("X.cue"), path("X.img"), path("x.ISO")}));
    EXPECT_EQ(findByExtensions(base, {"i*"}, index), (std::vector<std::string>{path("X.img"), path("x.ISO")}));
    EXPECT_TRUE(findByExtensions(base, {"gba"}, index).empty());
    // Any base name fits, but "Xbin" has no dot before its ending. A space sorts before a dot,
    // which puts "X (2).bin" first.
    EXPECT_EQ(findByPattern(folder.path().string(), "*", {"bin"}, index),
              (std::vector<std::string>{path("X (2).bin"), path("X.bin")}));
}

TEST_F(ImageSearch, TheFirstExtensionFoundDecidesTheImage)
{
    struct Case {
        std::vector<std::string> files;
        std::string chosen;  // empty: none
    };
    const std::vector<Case> cases = {
        {{"X.cue", "X.bin"}, "X.bin"},  // "bin" comes before "cue" in the list
        {{"X.cue"}, "X.cue"},
        {{"X.txt"}, ""},
        {{"Y.bin"}, ""},
    };
    for (const Case& c : cases) {
        // A folder and index per case keep the files of earlier cases out of the search.
        TempFolder own;
        FolderIndex ownIndex;
        for (const std::string& name : c.files) writeBytes(own / name, "");
        ImageContext context;
        context.folders = &ownIndex;
        const Identification found =
            identifySet(ListReader(context, "img bin iso cue cdi ccd"), (own / "X").string(), *context.folders);
        EXPECT_EQ(found.imageFound(), !c.chosen.empty());
        EXPECT_EQ(found.image, c.chosen.empty() ? "" : (own / c.chosen).string());
        EXPECT_FALSE(found.identified);
    }
}

TEST_F(ImageSearch, UseCrcPutsTheWholeFileChecksumFirst)
{
    writeBytes(folder / "X.bin", "123456789");
    ImageContext crcContext = context();
    crcContext.useCrc = true;
    const Identification found = identifySet(ListReader(crcContext, "bin"), path("X"), index);
    ASSERT_EQ(found.ids.size(), 1u);
    // CBF43926 is the well-known CRC-32 check value of the text "123456789".
    EXPECT_EQ(found.idAt(0), "CBF43926");
    // Only one id exists; asking past the end gives an empty text.
    EXPECT_EQ(found.idAt(1), "");
}

TEST_F(ImageSearch, BaseNameWithAStarIsTakenLiterally)
{
    // Read as a pattern, "a*" would match abc.gba too. The chosen image alone could hide that, as
    // "a*.gba" sorts first; the full list checked last would show it.
    writeBytes(folder / "a*.gba", "");
    writeBytes(folder / "abc.gba", "");
    const ImageContext plain = context();
    EXPECT_EQ(identifySet(ListReader(plain, "gba"), path("a*"), index).image, path("a*.gba"));
    EXPECT_EQ(findByExtensions(path("a*"), {"gba"}, index), std::vector<std::string>{path("a*.gba")});
}

}  // namespace
}  // namespace bq
