#include "jobs/list_job.h"
#include "jobs/rename_job.h"
#include "platform/file_system.h"
#include "support/archive_builder.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace bq {
namespace {

using test::TempFolder;

// A front end that shows a run's records, as the window does, so that the run keeps them.
class RecordsHost : public test::RecordingHost {
public:
    using RecordingHost::RecordingHost;
    bool showsRecords() const override { return true; }
};

JobSettings settingsFor(JobHost& host, JobState& state, std::string_view database)
{
    JobSettings settings;
    settings.owner = &host;
    settings.jobState = &state;
    settings.machineIndex = static_cast<std::int32_t>(MachineKind::Gba) - 1;
    settings.text(TextSlot::Folder) = "images";
    settings.text(TextSlot::Database) = std::string(database);
    settings.text(TextSlot::NameTemplate) = "%n";
    settings.setChecked(CheckSlot::IncludeArchives, true);
    return settings;
}

// The generated lines' first column by their second, the set's base path.
std::map<std::string, std::string> generatedIds(const std::filesystem::path& database)
{
    std::map<std::string, std::string> ids;
    std::istringstream lines(test::readBytes(database));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        const size_t next = line.find(',', comma + 1);
        ids[line.substr(comma + 1, next - comma - 1)] = line.substr(0, comma);
    }
    return ids;
}

// Generating lines and renaming read each set through the same step: every set of the folder
// gives both jobs the same first identifier, or none to either. A preview that would give one
// set the name of another's lone file (a.gba named "b" beside b.sav) must not make the rename
// meet the renamed image again under that set.
TEST(SetPipeline, GenerateAndRenameFindTheSameFirstIdentifierForEverySet)
{
    TempFolder folder;
    const std::filesystem::path images = folder / "images";
    std::filesystem::create_directory(images);
    test::writeBytes(images / "a.gba", test::gbaImage("ALPHA", "AAAJ", "01"));
    test::writeBytes(images / "b.sav", "save");
    test::writeBytes(images / "c.gba", test::gbaImage("CHARLIE", "CCCJ", "01"));
    test::writeBytes(images / "c.sav", "save");
    test::writeBytes(images / "GAME.gba", test::gbaImage("UPPER", "GMUJ", "01"));
    test::writeBytes(images / "game.gba", test::gbaImage("LOWER", "GMLJ", "01"));
    test::writeBytes(images / "readme.txt", "read me");
    test::writeBytes(images / "short.gba", "too short for a header");
    test::writeArchive(images / "zz.zip", test::ArchiveFormat::Zip,
                       {test::fileItem("zz.gba", test::gbaImage("ZULU", "ZZZJ", "01"))});
    test::writeBytes(folder / "db.txt", "AAAJ,b,,,,,,GBA,,\r\nCCCJ,Charlie,,,,,,GBA,,\r\n");

    RecordsHost host{folder.path()};
    JobState generateState;
    EXPECT_EQ(runListJob(settingsFor(host, generateState, "generated.txt"), generateState), JobOutcome::Completed);
    const std::map<std::string, std::string> generated = generatedIds(folder / "generated.txt");

    JobState renameState;
    JobSettings preview = settingsFor(host, renameState, "db.txt");
    preview.dryRun = true;
    EXPECT_EQ(runRenameJob(preview, renameState), JobOutcome::Completed);
    ASSERT_TRUE(renameState.lastRun.has_value());

    EXPECT_EQ(generateState.files, renameState.files);
    const std::vector<ReportRecord>& records = renameState.lastRun->sets.records();
    ASSERT_EQ(records.size(), renameState.files.size());
    size_t identified = 0;
    for (const ReportRecord& record : records) {
        const std::string basePath = childPath(record.folder, record.oldName);
        SCOPED_TRACE(basePath);
        const auto line = generated.find(basePath);
        if (line == generated.end()) {
            EXPECT_TRUE(record.ids.empty());
            continue;
        }
        ASSERT_FALSE(record.ids.empty());
        EXPECT_EQ(record.ids.front(), line->second);
        ++identified;
    }
    EXPECT_EQ(identified, generated.size());
    const std::map<std::string, std::string> expected = {
        {"a", "AAAJ"}, {"c", "CCCJ"}, {"GAME", "GMUJ"}, {"game", "GMLJ"}, {"zz", "ZZZJ"}};
    for (const auto& [base, id] : expected) {
        const auto line = generated.find((images / base).string());
        ASSERT_NE(line, generated.end()) << base;
        EXPECT_EQ(line->second, id);
    }
    EXPECT_EQ(generated.count((images / "b").string()), 0u);
}

// A front end that, as the run turns to renaming one set, puts a file under the name the set is
// about to take: the name was free when the folder was listed and is taken at the move.
class NameTakingHost : public test::RecordingHost {
public:
    NameTakingHost(const std::filesystem::path& start, std::string renaming, std::filesystem::path taken)
        : RecordingHost(start), renaming_(std::move(renaming)), taken_(std::move(taken))
    {
    }

    void setStatusText(std::string_view text) override
    {
        if (text == renaming_) test::writeBytes(taken_, "someone else's file");
        RecordingHost::setStatusText(text);
    }

private:
    std::string renaming_;
    std::filesystem::path taken_;
};

// The listing is the run's only look at the new name of a one-file set: a file put there after
// it is refused by the move itself, and both files keep their bytes.
TEST(SetPipeline, ANameTakenAfterTheListingKeepsBothFiles)
{
    TempFolder folder;
    const std::filesystem::path images = folder / "images";
    std::filesystem::create_directory(images);
    const std::string image = test::gbaImage("ALPHA", "AAAJ", "01");
    test::writeBytes(images / "a.gba", image);
    test::writeBytes(folder / "db.txt", "AAAJ,Title,,,,,,GBA,,\r\n");
    NameTakingHost host{folder.path(), "State/RENAME : " + (images / "a").string(), images / "Title.gba"};
    JobState state;
    EXPECT_EQ(runRenameJob(settingsFor(host, state, "db.txt"), state), JobOutcome::Completed);

    EXPECT_EQ(test::readBytes(images / "a.gba"), image);
    EXPECT_EQ(test::readBytes(images / "Title.gba"), "someone else's file");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(images)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"Title.gba", "a.gba"}));
    bool saidTaken = false;
    for (const test::ReportLine& line : host.reports)
        saidTaken = saidTaken || line.text.starts_with("Report/NAME_TAKEN");
    EXPECT_TRUE(saidTaken);
}

}  // namespace
}  // namespace bq
