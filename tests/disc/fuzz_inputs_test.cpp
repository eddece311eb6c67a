// The fuzz targets' seeds are valid inputs of their parsers, and every input that ever made a
// parser fail (kept under tests/disc/fixtures/NAME) is replayed here on each test run.

#include "cue_rewrite_check.h"
#include "disc/chd_file.h"
#include "disc/chd_image.h"
#include "disc/clone_cd.h"
#include "disc/cso_image.h"
#include "disc/cue_file_list.h"
#include "disc/cue_sheet.h"
#include "disc/disc_image.h"
#include "disc/disc_juggler.h"
#include "disc/gcz_image.h"
#include "disc/gdi_list.h"
#include "disc/iso_file_system.h"
#include "disc/nero_image.h"
#include "disc/wia_image.h"
#include "fuzz_lookups.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;

// Whether the parser of that fuzz target accepts the input.
const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> kParsers = {
    {"cue_sheet",
     [](const std::string& bytes) {
         return parseCueSheet(bytes, fuzz::kCueSheetPath, fuzz::tableLookup(fuzz::cueSheetFiles())).has_value();
     }},
    {"cue_file_list",
     [](const std::string& bytes) { return !parseCueFileList(bytes).files.empty() && !fuzz::checkCueRewrite(bytes); }},
    {"clone_cd",
     [](const std::string& bytes) {
         return parseCloneCd(bytes, fuzz::kCloneCdPath, fuzz::tableLookup(fuzz::cloneCdFiles())).has_value();
     }},
    {"gdi",
     [](const std::string& bytes) {
         return parseGdiList(bytes, fuzz::kGdiListPath, fuzz::tableLookup(fuzz::gdiListFiles())).has_value();
     }},
    {"disc_juggler",
     [](const std::string& bytes) { return parseDiscJuggler(MemoryByteSource(bytes), "x.cdi").has_value(); }},
    {"nero", [](const std::string& bytes) { return parseNero(MemoryByteSource(bytes), "x.nrg").has_value(); }},
    {"gcz",
     [](const std::string& bytes) {
         const MemoryByteSource file(bytes);
         const auto image = GczImage::open(file);
         // A seed's whole disc; at most a MiB of what a hostile header claims.
         std::vector<std::uint8_t> disc(image ? size_t(std::min<std::uint64_t>((*image)->size(), 1 << 20)) : 0);
         return image && (*image)->readExactly(0, disc);
     }},
    {"chd",
     [](const std::string& bytes) {
         std::string failure;
         std::shared_ptr<const ChdFile> chd =
             ChdFile::open(std::make_unique<MemoryByteSource>(bytes), nullptr, failure);
         return chd && ChdImageReader::open(chd, "x.chd", failure) != nullptr;
     }},
    {"cso",
     [](const std::string& bytes) {
         auto disc = CsoImage::open(std::make_unique<MemoryByteSource>(bytes));
         std::string all(disc ? static_cast<size_t>((*disc)->size()) : 0, '\0');
         return disc && (*disc)->readExactly(0, std::span(reinterpret_cast<std::uint8_t*>(all.data()), all.size()));
     }},
    {"wia",
     [](const std::string& bytes) {
         const MemoryByteSource file(bytes);
         const auto image = WiaImage::open(file);
         std::vector<std::uint8_t> head(0x400);
         return image && (*image)->readExactly(0, head);
     }},
    {"iso_file_system",
     [](const std::string& bytes) {
         IsoFileSystem files(DiscImage::fromMemory(bytes));
         return files.isOpen();
     }},
};

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

TEST(FuzzInputs, EverySeedIsAcceptedByItsParser)
{
    for (const auto& [name, accepts] : kParsers) {
        const std::vector<fs::path> seeds = filesIn(fs::path(BARROWQUINT_FUZZ_DIR) / "seeds" / name);
        EXPECT_FALSE(seeds.empty()) << "no seeds for " << name;
        for (const fs::path& seed : seeds) EXPECT_TRUE(accepts(test::readBytes(seed))) << seed;
    }
}

TEST(FuzzInputs, InputsThatOnceFailedAParserAreHandledNow)
{
    size_t replayed = 0;
    for (const auto& [name, accepts] : kParsers) {
        for (const fs::path& input : filesIn(fs::path(BARROWQUINT_DISC_FIXTURES) / name)) {
            accepts(test::readBytes(input));  // the sanitizers of the test build judge the run
            ++replayed;
        }
    }
    if (replayed == 0) GTEST_SKIP() << "no parser has failed on an input yet";
}

// The FILE-line list, its rewrite and the reader agree on every cue input kept: the seeds of both
// cue targets and what once made the FILE-line target fail.
TEST(FuzzInputs, CueFileLinesAgreeWithTheReader)
{
    std::vector<fs::path> inputs;
    for (const char* name : {"cue_file_list", "cue_sheet"}) {
        for (const fs::path& seed : filesIn(fs::path(BARROWQUINT_FUZZ_DIR) / "seeds" / name)) inputs.push_back(seed);
        for (const fs::path& found : filesIn(fs::path(BARROWQUINT_DISC_FIXTURES) / name)) inputs.push_back(found);
    }
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const auto disagreement = fuzz::checkCueRewrite(test::readBytes(input));
        EXPECT_FALSE(disagreement) << input << ": " << disagreement.value_or("");
    }
}

}  // namespace
}  // namespace bq
