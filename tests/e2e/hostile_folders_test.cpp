// Folders that hold more than images: FIFOs, sockets and devices named like images or standing
// in a database's place, and linked folders that lead out of the chosen folder. The program
// passes each over and ends; a run that hangs is killed at the bound and fails.

#include "e2e/cli_fixture.h"
#include "support/special_files.h"

#include <sys/stat.h>

#include <chrono>

namespace bq::test {
namespace {

// Generous: each of these runs takes well under a second.
constexpr std::chrono::seconds kBound{60};

// 失敗 - 通常のファイルではありません :
const std::string kNotAFileLog =
    "\x8e\xb8\x94\x73\x20\x2d\x20\x92\xca\x8f\xed\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82"
    "\xe8\x82\xdc\x82\xb9\x82\xf1\x20\x3a\x20";

class HostileFolders : public CliTest {
protected:
    // The program run to its end, or killed at the bound: a hang shows as signal 9.
    ProgramResult runBounded(const std::vector<std::string>& arguments)
    {
        RunningProgram program(BARROWQUINT_BINARY, start(), arguments, environment());
        return program.finish(kBound);
    }

    ProgramResult renameBounded(const std::string& machine, const std::string& database,
                                std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"rename", "-m", machine, "-f", images().string(), "-d", database};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runBounded(arguments);
    }

    static bool isSpecial(const std::filesystem::path& path)
    {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    }
};

TEST_F(HostileFolders, SpecialFilesNamedLikeImagesArePassedOverWithAReasonAndTheRunEnds)
{
    const struct {
        const char* machine;
        std::vector<std::string> extensions;  // each kind of special file gets one name per extension
        std::string realName;                 // an image beside them that is renamed, when not empty
        std::string realBytes;
        std::string realId;
        std::vector<std::string> options;
    } cases[] = {
        {"GBA", {".gba"}, "Real.gba", gbaImage("REAL", "BQRE", "01"), "BQRE", {}},
        // A cue sheet is read by the whole folder's sheet index, before any image.
        {"PS", {".bin", " sheet.cue"}, "", "", "SLPS01234", {"--crc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        resetFolders();
        if (!c.realName.empty()) writeBytes(images() / c.realName, c.realBytes);
        std::vector<std::string> specialNames;
        for (SpecialKind kind : specialKinds()) {
            for (const std::string& extension : c.extensions) {
                const std::string name = describe(kind) + extension;
                ASSERT_TRUE(makeSpecialFile(images() / name, kind)) << name;
                specialNames.push_back(name);
            }
        }
        const std::string database = writeDatabase({databaseLine(c.realId, "Title", c.machine)});

        const ProgramResult result = renameBounded(c.machine, database, c.options);

        ASSERT_EQ(result.signal, 0) << "the run had to be killed: " << result.err;
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const size_t renamed = c.realName.empty() ? 0 : 1;
        EXPECT_EQ(result.out, renameSummary({.renamed = renamed, .noId = specialNames.size()}) + "\n");
        if (renamed) {
            EXPECT_EQ(readBytes(images() / ("Title" + c.realName.substr(c.realName.rfind('.')))), c.realBytes);
        }
        const std::string log = startFile("log.txt");
        for (const std::string& name : specialNames) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(isSpecial(images() / name)) << "left where it was";
            const std::string path = (images() / name).string();
            EXPECT_NE(result.err.find("Not a regular file, passed over : " + path), std::string::npos) << result.err;
            EXPECT_NE(log.find(kNotAFileLog + imagesInCp932() + "/" + name + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(HostileFolders, SpecialFilesNamedLikeImagesAddNoDatabaseLines)
{
    for (SpecialKind kind : specialKinds())
        ASSERT_TRUE(makeSpecialFile(images() / (describe(kind) + std::string(".gba")), kind));
    writeBytes(images() / "Real.gba", gbaImage("REAL", "BQRE", "01"));

    const ProgramResult result = runBounded({"generate", "-m", "GBA", "-f", images().string(), "-d", "generated.txt"});

    ASSERT_EQ(result.signal, 0) << "the run had to be killed: " << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(startFile("generated.txt"), crlfLines({"BQRE," + imagesInCp932() + "/Real,,,,,,GBA,,"}));
}

TEST_F(HostileFolders, ASpecialFileAsDatabaseOrAddFileEndsAtOnceAsUnreadable)
{
    writeBytes(images() / "Real.gba", gbaImage("REAL", "BQRE", "01"));
    const std::string plain = writeDatabase({databaseLine("BQRE", "Title", "GBA")}, "plain.txt");
    for (SpecialKind kind : specialKinds()) {
        SCOPED_TRACE(describe(kind));
        const std::string special = (start() / "special db.txt").string();
        std::filesystem::remove(special);
        ASSERT_TRUE(makeSpecialFile(special, kind));
        const std::vector<std::vector<std::string>> commands = {
            {"rename", "-m", "GBA", "-f", images().string(), "-d", special},
            {"generate", "-m", "GBA", "-f", images().string(), "-d", special},
            {"merge", "-d", special, "--add", plain},
            {"merge", "-d", plain, "--add", special},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0] + " " + command[command.size() - 1]);
            const ProgramResult result = runBounded(command);
            ASSERT_EQ(result.signal, 0) << "the run had to be killed: " << result.err;
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_NE(result.err.find("Could not read the database : " + special), std::string::npos) << result.err;
            EXPECT_TRUE(isSpecial(special));
        }
        EXPECT_TRUE(std::filesystem::exists(images() / "Real.gba")) << "nothing renamed without a database";
        EXPECT_EQ(startFile("plain.txt"), crlfLines({databaseLine("BQRE", "Title", "GBA")}));
    }
}

TEST_F(HostileFolders, ALinkedFolderIsNeverEnteredNorRenamed)
{
    // Outside the chosen folder: a folder of images a link leads to, which must stay as it is.
    const std::filesystem::path outside = root() / "outside";
    std::filesystem::create_directories(outside / "deeper");
    std::filesystem::create_directories(images() / "inside");
    writeBytes(outside / "Far.gba", gbaImage("FAR", "BQFA", "01"));
    writeBytes(outside / "deeper" / "Deep.gba", gbaImage("DEEP", "BQDE", "01"));
    std::filesystem::create_directory_symlink(outside, images() / "escape");
    std::filesystem::create_directory_symlink(outside / "deeper", images() / "escape deeper");
    // Inside: a real folder, a link to it, and a link back up (a loop).
    writeBytes(images() / "inside" / "Near.gba", gbaImage("NEAR", "BQNE", "01"));
    std::filesystem::create_directory_symlink(images() / "inside", images() / "alias");
    std::filesystem::create_directory_symlink(images(), images() / "inside" / "loop");
    const Tree outsideBefore = treeOf(outside);
    const std::string database =
        writeDatabase({databaseLine("BQFA", "Far Title", "GBA"), databaseLine("BQDE", "Deep Title", "GBA"),
                       databaseLine("BQNE", "Near Title", "GBA")});

    const ProgramResult result = renameBounded("GBA", database, {"--subfolders", "--rename-folders"});

    ASSERT_EQ(result.signal, 0) << "the run had to be killed: " << result.err;
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The real folder inside is read once, through its own path, and renamed; no link is.
    EXPECT_EQ(result.out, renameSummary({.renamed = 1}) + "\n");
    EXPECT_EQ(readBytes(images() / "Near Title" / "Near Title.gba"), gbaImage("NEAR", "BQNE", "01"));
    EXPECT_EQ(treeOf(outside), outsideBefore);
    for (const char* link : {"escape", "escape deeper", "alias", "Near Title/loop"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(images() / link)) << link;
    }
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines({"BQNE"}));
}

}  // namespace
}  // namespace bq::test
