// PS2 discs read through an external disc-emulation program: a script stands in for it, logs
// the arguments it gets, and "mounts" an image by copying that disc's files into the drive folder.

#include "e2e/cli_fixture.h"
#include "support/iso_builder.h"
#include "support/script_file.h"

namespace bq::test {
namespace {

class VirtualDriveProgram : public CliTest {
protected:
    VirtualDriveProgram()
    {
        std::filesystem::create_directories(drive());
        std::filesystem::create_directories(discs());
        std::filesystem::create_directories(tools());
    }

    std::filesystem::path drive() const { return root() / "drive"; }
    std::filesystem::path discs() const { return root() / "disc contents"; }  // each disc's files, by image name
    std::filesystem::path tools() const { return root() / "mount tools"; }
    std::filesystem::path argumentLog() const { return root() / "arguments.log"; }

    // The program: every argument on a line of the log; -mount 0,IMAGE fills the drive with the
    // files kept for IMAGE's name, -unmount 0 empties it.
    std::filesystem::path writeMountProgram(std::string_view extraBody = "")
    {
        const std::filesystem::path program = tools() / "fake mounter";
        writeScript(
            program,
            std::string(extraBody) + "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                shellQuoted(argumentLog().string()) + "; done\n" + "drive=" + shellQuoted(drive().string()) + "\n" +
                "discs=" + shellQuoted(discs().string()) + "\n" +
                "rm -rf \"$drive\"/*\n"
                "if [ \"$1\" = -mount ]; then image=${2#0,}; cp -r \"$discs/${image##*/}\"/. \"$drive\"/; fi\n");
        return program;
    }

    // The files a mounted disc shows; the image itself is any file: the program alone reads it.
    void keepDisc(const std::string& imageName, const Tree& files)
    {
        writeTree(discs() / imageName, files);
        writeBytes(images() / imageName, "image bytes the program alone reads");
    }

    ProgramResult runWithProgram(const std::string& program, const std::string& database)
    {
        return runRename("PS2", database, {"--virtual-drive-program", program, "--virtual-drive", drive().string()});
    }
};

TEST_F(VirtualDriveProgram, EachDiscIsMountedReadAndUnmountedWithItsArgumentsAsTheyAre)
{
    // Quotes, a semicolon and a command substitution in an image name stay one argument.
    const std::string oddName = "It's \"odd\"; $(touch pwned).iso";
    keepDisc("Plain.iso", {{"system.cnf", {"BOOT2 = cdrom0:\\SLUS_201.23;1\r\nVER = 1.00\r\n"}}});
    keepDisc(oddName, {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\SLPS_250.01;1\r\n"}}});
    const std::string database = writeDatabase(
        {databaseLine("SLUS20123", "First Title", "PS2"), databaseLine("SLPS25001", "Second Title", "PS2")});

    const ProgramResult result = runWithProgram(writeMountProgram().string(), database);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, renameSummary({.renamed = 2}) + "\n");
    EXPECT_TRUE(std::filesystem::exists(images() / "First Title.iso"));
    EXPECT_TRUE(std::filesystem::exists(images() / "Second Title.iso"));
    EXPECT_FALSE(std::filesystem::exists(images() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(start() / "pwned"));
    // Files are named in listing order, so the two mounts come in name order of the images.
    const std::vector<std::string> expected = {"-mount", "0," + (images() / oddName).string(),     "-unmount", "0",
                                               "-mount", "0," + (images() / "Plain.iso").string(), "-unmount", "0"};
    std::vector<std::string> logged = readLines(argumentLog());
    EXPECT_EQ(logged, expected);
}

TEST_F(VirtualDriveProgram, AProgramThatCannotStartFailsEachEntryAndTheJobGoesOn)
{
    keepDisc("A.iso", {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\SLUS_201.23;1\r\n"}}});
    keepDisc("B.iso", {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\SLUS_201.24;1\r\n"}}});
    const std::string database = writeDatabase({databaseLine("SLUS20123", "First Title", "PS2")});
    const struct {
        const char* what;
        std::string program;
    } cases[] = {
        {"missing", (tools() / "no such program").string()},
        {"a folder", tools().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult result = runWithProgram(c.program, database);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, renameSummary({.noId = 2}) + "\n");
        EXPECT_TRUE(std::filesystem::exists(images() / "A.iso"));
        EXPECT_TRUE(std::filesystem::exists(images() / "B.iso"));
    }
}

TEST_F(VirtualDriveProgram, WithoutAProgramTheBuiltInDriveReadsTheImage)
{
    const std::filesystem::path tree = root() / "tree";
    writeTree(tree, {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\SLUS_201.23;1\r\n"}}});
    ASSERT_EQ(makeIso(tree, images() / "Disc.iso").exitStatus, 0);
    const std::string database = writeDatabase({databaseLine("SLUS20123", "First Title", "PS2")});

    const ProgramResult result = runRename("PS2", database);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, renameSummary({.renamed = 1}) + "\n");
    EXPECT_TRUE(std::filesystem::exists(images() / "First Title.iso"));
}

}  // namespace
}  // namespace bq::test
