#pragma once

// Hostile disc images for the disc readers: ISO9660 volumes laid out by hand, sector by sector,
// so that a test can put any structure anywhere (past 4 GiB, past the end of the image, in a
// loop) and have any record claim any size. Images are written sparse: a 4.5 GiB image takes
// only the sectors it holds.

#include "support/iso_builder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq::test {

// ---- Sparse images ----

// Runs of user data, each starting at a sector, in an image of zeros cut after size bytes of
// user data (a cut may fall inside a sector).
struct SparseImage {
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, std::string>> runs;  // first sector, bytes
};

// The stored length of that many bytes of user data: whole stored sectors, then for a cut
// sector the bytes before its user data and the user data before the cut.
std::uint64_t storedLength(std::uint64_t userBytes, SectorLayout layout);

// Writes the image with each sector stored in the layout: only the runs are written into a
// file sized beforehand, so the zeros between them take no disk.
void writeSparseImage(const std::filesystem::path& file, const SparseImage& image, SectorLayout layout);

// The disk a file takes, holes not counted.
std::uint64_t allocatedBytes(const std::filesystem::path& file);

// ---- Hand-laid ISO9660 volumes ----

struct HandFile {
    std::string name;  // NAME.EXT, recorded as NAME.EXT;1
    std::string bytes;
    std::uint32_t sector = 0;                    // 0: the next free sector
    std::optional<std::uint32_t> claimedLength;  // the recorded data length, when not the true one
};

// A directory, listed in the directory of its parent and in the path table.
struct HandDirectory {
    std::string name;          // "" for the root, which comes first
    std::uint16_t parent = 1;  // path table number of the parent; the root is 1 and its own parent
    std::vector<HandFile> files;
    std::uint32_t sector = 0;  // 0: the next free sector
    // The path table number of the directory whose extent the path table and the parent's record
    // give instead of this one's own (a loop back to it).
    std::optional<std::uint16_t> extentOf;
};

struct HandVolume {
    std::vector<HandDirectory> directories;  // path table order
    std::uint64_t imageSectors = 0;          // 0: up to the last sector laid out
    std::optional<std::uint32_t> claimedVolumeSectors;
    std::optional<std::uint32_t> claimedPathTableSize;
    std::optional<std::uint32_t> claimedRootLength;
};

// The image and where each directory and file went: the root under "", a directory under its
// name, a file under its directory's name, "\" and its own name ("GAME\MAIN.ELF", "SYSTEM.CNF").
struct LaidVolume {
    SparseImage image;
    std::map<std::string, std::uint32_t> sectors;
};

// Descriptors at sectors 16 and 17, the type-L then the type-M path table from sector 18, then
// directories and files in order, each whole sectors, unless placed.
LaidVolume layOut(const HandVolume& volume);

// ---- PlayStation discs ----

enum class BootMachine { Ps, Ps2 };

// SYSTEM.CNF whose boot line names bootName below the root ("SLUS_012.34;1",
// "GAME\MAIN.EXE;1"): BOOT = cdrom:\... on PS, BOOT2 = cdrom0:\... on PS2, other lines after.
std::string systemCnf(BootMachine machine, std::string_view bootName);

// A small disc: in the root fillers, GAME and SYSTEM.CNF, so many that SYSTEM.CNF's record lies
// in the root directory's second sector; GAME\MAIN.EXE holding mainBytes; GAME\SUB\README.TXT.
// Data follow all directories in that order.
HandVolume smallPsVolume(const std::string& systemCnfText, const std::string& mainBytes);

// What is wrong with a small disc.
enum class Damage {
    None,
    CutInRootDirectory,    // inside the root directory's second sector, before SYSTEM.CNF's record
    CutBeforeSystemCnf,    // at the start of SYSTEM.CNF's data
    CutInsideSystemCnf,    // a few bytes into SYSTEM.CNF's data
    CutBeforeBootFile,     // at the start of MAIN.EXE's data
    SystemCnfClaims100MB,  // its record's data length, in an image of a few hundred kilobytes
    BootFileClaims100MB,
    GameIsTheRoot,       // GAME's extent, in the path table and the root's record, is the root's
    SubIsItsParent,      // GAME\SUB's extent is GAME's
    ParentsLoop,         // GAME's parent is SUB, SUB's is GAME: the root lists neither
    GameIsItsOwnParent,  // GAME lists itself; the root does not list it
    ZeroLength,          // no bytes at all
    Zeros,               // 1 MiB of zeros
    HugeVolume,          // the descriptor claims 2^32 - 1 sectors
    HugePathTable,       // the descriptor claims a path table of 2^32 - 1 bytes
    HugeRoot,            // the descriptor's root record claims 2^32 - 1 bytes
};

SparseImage damagedPsDisc(Damage damage, const std::string& systemCnfText, const std::string& mainBytes);

// A PS2 DVD of 4.5 GiB whose GAME directory, SYSTEM.CNF and GAME\MAIN.ELF lie past 4 GiB (sectors
// above 2^21). Where a 2048-byte sector's offset cut to 32 bits would land, decoys stand: a
// GAME directory, a SYSTEM.CNF naming SLUS_999.99 and a MAIN.ELF of other bytes, so that a reader
// that wraps reads a wrong identifier rather than nothing.
LaidVolume farPs2Disc(const std::string& systemCnfText, const std::string& mainElf);

}  // namespace bq::test
