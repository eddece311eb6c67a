// Renaming an entry's whole set of files, and keeping its companion files true to the result.

#include "disc/gdi_list.h"
#include "ident/companion_files.h"
#include "ident/cue_sheet_index.h"
#include "ident/id_reader.h"
#include "ident/rename_recorder.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace bq {
namespace {

// Companion files are small; anything larger under such a name is not one.
constexpr size_t kMaxCompanionSize = 16 * 1024 * 1024;
// A set of this base name never has its cue sheet or .mds table rewritten: the name is kept
// free for rewrite files, as it always was.
constexpr std::string_view kTemporaryBaseName = "BarrowquintTemporally";
// The longest file name, in bytes, that the file systems here accept.
constexpr size_t kMaxNameBytes = NAME_MAX;

// A name that would leave the folder or name nothing is refused.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Old file name -> new file name, for the moves that succeeded.
using Moves = std::map<std::string, std::string>;

// A file of the set and the name it is to take.
struct PlannedMove {
    std::string from;
    std::string to;
};
using Plan = std::vector<PlannedMove>;

std::string targetName(std::string_view newName, const std::string& name)
{
    return std::string(newName) + std::string(extensionOf(name));
}

RenameStatus statusOf(const std::error_code& error)
{
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) return RenameStatus::NameTaken;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
        return RenameStatus::PermissionDenied;
    if (error == std::errc::filename_too_long) return RenameStatus::NameTooLong;
    return RenameStatus::Failed;
}

// Every new name is checked before the first file moves, so that a name taken by another file
// keeps the whole set where it is. A name that is the file itself (a change of case on a
// system blind to case) is no taken name.
bool anyTargetTaken(int folderFd, const std::string& folder, const Plan& plan)
{
    const auto lookUp = [&](const std::string& name, struct stat& status) {
        const std::string path = folderFd == AT_FDCWD ? childPath(folder, name) : name;
        return ::fstatat(folderFd, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    };
    return std::any_of(plan.begin(), plan.end(), [&](const PlannedMove& move) {
        struct stat targetStatus {};
        struct stat ownStatus {};
        if (move.to == move.from || !lookUp(move.to, targetStatus)) return false;
        return !lookUp(move.from, ownStatus) || ownStatus.st_dev != targetStatus.st_dev ||
               ownStatus.st_ino != targetStatus.st_ino;
    });
}

// Two files of one set must not be given one name (X.gba and x.gba would both become Y.gba).
bool targetsCollide(const Plan& plan)
{
    std::set<std::string> targets;
    return std::any_of(plan.begin(), plan.end(), [&](const PlannedMove& move) { return !targets.insert(move.to).second; });
}

// A preview's taken names are those of the job's listing, which its earlier previewed moves
// changed as real ones would have changed the folder.
bool anyTargetListed(FolderIndex& folders, const std::string& folder, const Plan& plan)
{
    return std::any_of(plan.begin(), plan.end(),
                       [&](const PlannedMove& move) { return move.to != move.from && folders.holds(folder, move.to); });
}

// Records the moves a real run would make in the job's listing alone. A folder the run may not
// change fails as the first move would; anything else a move could meet is not foreseen.
RenameResult previewMoves(const std::string& folder, const Plan& plan, FolderIndex& folders, Moves& moves)
{
    const bool movesAny = std::any_of(plan.begin(), plan.end(), [](const PlannedMove& move) { return move.to != move.from; });
    if (!movesAny) return {RenameStatus::AlreadyNamed, {}, {}};
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const std::error_code error(errno, std::generic_category());
        return {statusOf(error), error, {}};
    }
    for (const PlannedMove& move : plan) {
        if (move.to == move.from) continue;
        folders.recordMove(folder, move.from, move.to);
        moves.emplace(move.from, move.to);
    }
    return {RenameStatus::Moved, {}, {}};
}

// Moves one file of the folder through the folder's descriptor, by name alone when it has one.
std::error_code moveInFolder(const std::string& folder, const std::string& from, const std::string& to,
                             FolderIndex& folders)
{
    const int folderFd = folders.folderDescriptor(folder);
    if (folderFd == AT_FDCWD) return moveNoReplaceAt(folderFd, childPath(folder, from), childPath(folder, to));
    return moveNoReplaceAt(folderFd, from, to);
}

// Sets a file's times by name through the folder's descriptor, as moves go; best effort.
void timesInFolder(const std::string& folder, const std::string& name, std::int64_t time, FolderIndex& folders)
{
    const int folderFd = folders.folderDescriptor(folder);
    setFileTimesAt(folderFd, folderFd == AT_FDCWD ? childPath(folder, name) : name, time);
}

// Puts back what moved before a later file of the set failed.
void undoMoves(const std::string& folder, const Moves& moves, FolderIndex& folders)
{
    for (const auto& [from, to] : moves) {
        if (!moveInFolder(folder, to, from, folders)) folders.recordMove(folder, to, from);
    }
}

// Moves every file of the set, or none: a failure puts back the files moved before it.
RenameResult moveSet(const std::string& folder, const Plan& plan, std::string_view newName, FolderIndex& folders,
                     Moves& moves, bool dryRun)
{
    if (!isPlainName(newName)) return {RenameStatus::InvalidName, {}, {}};
    if (plan.empty()) return {RenameStatus::NoFiles, {}, {}};
    for (const PlannedMove& move : plan) {
        if (move.to.size() > kMaxNameBytes) return {RenameStatus::NameTooLong, {}, {}};
    }
    if (targetsCollide(plan)) return {RenameStatus::NameTaken, {}, {}};
    const bool taken = dryRun ? anyTargetListed(folders, folder, plan)
                              : anyTargetTaken(folders.folderDescriptor(folder), folder, plan);
    if (taken) return {RenameStatus::NameTaken, {}, {}};
    if (dryRun) return previewMoves(folder, plan, folders, moves);
    for (const PlannedMove& move : plan) {
        if (move.to == move.from) continue;
        if (const std::error_code error = moveInFolder(folder, move.from, move.to, folders)) {
            undoMoves(folder, moves, folders);
            moves.clear();
            return {statusOf(error), error, {}};
        }
        folders.recordMove(folder, move.from, move.to);
        moves.emplace(move.from, move.to);
    }
    return {moves.empty() ? RenameStatus::AlreadyNamed : RenameStatus::Moved, {}, {}};
}

// Where a data file named in a companion went, when the moves took it along.
std::optional<std::string> movedTarget(const Moves& moves, std::string_view oldName)
{
    for (const auto& [from, to] : moves) {
        if (equalsIgnoringCase(from, oldName)) return to;
    }
    return std::nullopt;
}

std::string currentName(const Moves& moves, const std::string& name)
{
    const auto moved = moves.find(name);
    return moved == moves.end() ? name : moved->second;
}

// The cue sheet names its data files as they are after the moves: a FILE line changes only
// when its file moved; one the moves left alone keeps its name. False when the sheet could
// not be read or rewritten.
bool updateCueSheet(const std::string& cuePath, const Moves& moves)
{
    const auto bytes = readFileBytes(cuePath, kMaxCompanionSize);
    if (!bytes) return false;
    bool changed = false;
    const std::string renamed = renameCueDataFiles(*bytes, parseCueSheetFiles(*bytes),
                                                   [&](std::string_view name) -> std::optional<std::string> {
                                                       auto target = movedTarget(moves, name);
                                                       if (!target || *target == name) return std::nullopt;
                                                       changed = true;
                                                       return target;
                                                   });
    return !changed || replaceFileBytes(cuePath, renamed);
}

// The .mds table is rewritten only when every file it names moved to its new name. False when
// the table could not be read or rewritten.
bool updateMdsTable(const std::string& mdsPath, std::string_view oldBase, const Moves& moves)
{
    const auto bytes = readFileBytes(mdsPath, kMaxCompanionSize);
    if (!bytes) return false;
    const auto table = parseMdsNameTable(*bytes);
    if (!table || table->names.empty()) return true;
    std::vector<std::string> newNames;
    for (const std::string& name : table->names) {
        // "*.mdf" stands for the .mds file's own base name.
        const std::string referenced = name.front() == '*' ? std::string(oldBase) + name.substr(1) : name;
        const auto target = movedTarget(moves, referenced);
        if (!target) return true;
        newNames.push_back(*target);
    }
    return replaceFileBytes(mdsPath, renameMdsDataFiles(*bytes, newNames, table->cp932));
}

// The files of the set, each to take the new name before its extension; and the track files a
// .gdi list of the set names whose names start with the set's base name, each to take the new
// name in place of that start ("Game (Track 1).bin" becomes "Title (Track 1).bin"). Tracks named
// otherwise ("track01.bin") stay as they are.
Plan plannedMoves(const std::string& folder, const std::vector<std::string>& names, std::string_view oldBase,
                  std::string_view newName)
{
    Plan plan;
    for (const std::string& name : names) plan.push_back({name, targetName(newName, name)});
    for (const std::string& listPath : pickByExtensions(folder, names, {"gdi"})) {
        const auto table = parseGdiListFile(listPath);
        if (!table) continue;
        for (const TrackEntry& track : table->tracks) {
            const std::string name(lastComponent(track.fileName));
            const bool planned = std::any_of(plan.begin(), plan.end(), [&](const PlannedMove& move) { return move.from == name; });
            if (planned || name.size() < oldBase.size() || !equalsIgnoringCase(name.substr(0, oldBase.size()), oldBase))
                continue;
            plan.push_back({name, std::string(newName) + name.substr(oldBase.size())});
        }
    }
    return plan;
}

// The .gdi list names its track files as they are after the moves; one the moves left alone
// keeps its name. False when the list could not be read or rewritten; a list that is no list
// is left as it is.
bool updateGdiList(const std::string& listPath, const Moves& moves)
{
    const auto bytes = readFileBytes(listPath, kMaxCompanionSize);
    if (!bytes) return false;
    const auto list = readGdiList(*bytes);
    if (!list) return true;
    bool changed = false;
    const auto renamed = renameGdiTrackFiles(*bytes, *list, [&](std::string_view name) -> std::optional<std::string> {
        auto target = movedTarget(moves, name);
        if (!target || *target == name) return std::nullopt;
        changed = true;
        return target;
    });
    if (!renamed) return false;
    return !changed || replaceFileBytes(listPath, *renamed);
}

bool isCompanionName(std::string_view name)
{
    const std::string extension = foldKey(extensionOf(name));
    return extension == foldKey(".cue") || extension == foldKey(".mds");
}

// Sheets of other sets that name a file the moves took along are rewritten to name it as it is
// now: the track files of a sheet of another name move as sets of their own.
void updateOtherCueSheets(CueSheetIndex& sheets, FolderIndex& folders, const std::string& folder, const Moves& moves,
                          const std::string& ownSheet, RenameResult& result)
{
    for (const auto& [from, to] : moves) {
        if (isCompanionName(from)) continue;
        for (const std::string& sheet : sheets.sheetsNaming(folder, from, folders)) {
            if (sheet == ownSheet) continue;  // rewritten already, or reported
            const std::string sheetPath = childPath(folder, sheet);
            if (!updateCueSheet(sheetPath, moves)) result.staleCompanions.push_back(sheetPath);
            sheets.recordRewrite(folder, sheet);
        }
    }
}

// What the rename of the set will change, read before anything changes: the moves, the old
// bytes of the sheets it will rewrite and the old times of every file whose times it sets.
SetRenamePlan planOf(const std::string& folder, const Plan& planned, const RenameRequest& request,
                     const std::vector<std::string>& companions, FolderIndex& folders)
{
    SetRenamePlan plan;
    plan.folder = folder;
    plan.releaseTime = request.setTimestamp ? request.releaseTime : std::nullopt;
    std::map<std::string, FileBefore> before;
    const int folderFd = folders.folderDescriptor(folder);
    const auto timesOf = [&](const std::string& name) {
        return fileTimesAt(folderFd, folderFd == AT_FDCWD ? childPath(folder, name) : name);
    };
    for (const PlannedMove& move : planned) {
        if (move.to != move.from) plan.moves.emplace_back(move.from, move.to);
        if (plan.releaseTime) before[move.from] = {move.from, std::nullopt, timesOf(move.from)};
    }
    for (const std::string& name : companions) {
        if (plan.moves.empty()) break;
        FileBefore& file = before[name];
        file.name = name;
        file.bytes = readFileBytes(childPath(folder, name), kMaxCompanionSize);
        if (!file.times) file.times = timesOf(name);
    }
    for (auto& [name, file] : before) plan.files.push_back(std::move(file));
    return plan;
}

// The sheets the rename will rewrite: its own, and those of other sets naming its moved files.
std::vector<std::string> sheetsToRewrite(CueSheetIndex* sheets, FolderIndex& folders, const std::string& folder,
                                         const std::vector<std::string>& names, const std::string& cueName,
                                         const std::string& mdsName)
{
    std::vector<std::string> found;
    if (!cueName.empty()) found.push_back(cueName);
    if (!mdsName.empty()) found.push_back(mdsName);
    if (!sheets) return found;
    for (const std::string& name : names) {
        if (isCompanionName(name)) continue;
        for (const std::string& sheet : sheets->sheetsNaming(folder, name, folders)) {
            if (std::find(found.begin(), found.end(), sheet) == found.end()) found.push_back(sheet);
        }
    }
    return found;
}

}  // namespace

bool rewriteCompanionForMoves(const std::string& folder, const std::string& name, std::string_view oldBase,
                              const std::map<std::string, std::string>& moves)
{
    const std::string path = childPath(folder, currentName(moves, name));
    if (foldKey(extensionOf(name)) == foldKey(".mds")) return updateMdsTable(path, oldBase, moves);
    if (foldKey(extensionOf(name)) == foldKey(".gdi")) return updateGdiList(path, moves);
    return updateCueSheet(path, moves);
}

RenameResult IdReader::renameSet(const RenameRequest& request, bool companions)
{
    const std::string folder = parentFolder(basePath_);
    const std::string oldBase(lastComponent(basePath_));
    const std::vector<std::string> names = setNames();
    const Plan planned = plannedMoves(folder, names, oldBase, request.newName);
    if (request.dryRun) {
        Moves previewed;
        const RenameResult result = moveSet(folder, planned, request.newName, folders(), previewed, true);
        if (result.moved()) basePath_ = childPath(folder, request.newName);
        return result;
    }

    // A set named like the rewrite's temporary file keeps its companions untouched.
    const bool keepCompanions = companions && oldBase != kTemporaryBaseName;
    const auto companion = [&](const char* extension) -> std::string {
        if (!keepCompanions) return {};
        const auto found = pickByExtensions(folder, names, {extension});
        return found.empty() ? std::string() : std::string(lastComponent(found.front()));
    };
    const std::string cueName = companion("cue");
    const std::string mdsName = companion("mds");
    CueSheetIndex* const sheets = companions ? context_.cueSheets : nullptr;

    std::vector<std::string> gdiLists;
    for (const std::string& path : pickByExtensions(folder, names, {"gdi"})) gdiLists.emplace_back(lastComponent(path));

    const RenameRecorder* const recorder = context_.recorder;
    std::optional<SetRenamePlan> plan;
    if (recorder) {
        std::vector<std::string> rewritten = sheetsToRewrite(sheets, folders(), folder, names, cueName, mdsName);
        rewritten.insert(rewritten.end(), gdiLists.begin(), gdiLists.end());
        plan = planOf(folder, planned, request, rewritten, folders());
        plan->oldBase = oldBase;
        if (plan->moves.empty() && !plan->releaseTime) plan.reset();  // nothing will change
    }
    if (plan && recorder->setBegins) recorder->setBegins(*plan);
    const auto ended = [&](SetEnd end) {
        if (plan && recorder->setEnds) recorder->setEnds(*plan, end);
    };

    if (request.setTimestamp && request.releaseTime) {
        for (const PlannedMove& move : planned) timesInFolder(folder, move.from, *request.releaseTime, folders());
    }
    Moves moves;
    RenameResult result = moveSet(folder, planned, request.newName, folders(), moves, false);
    if (!result.moved()) {
        ended(result.status == RenameStatus::AlreadyNamed ? SetEnd::Done : SetEnd::Undone);
        return result;
    }
    // A .gdi list belongs to its set whatever the machine's rename kind: its tracks moved with it.
    for (const std::string& list : gdiLists) {
        const std::string movedList = childPath(folder, currentName(moves, list));
        if (!updateGdiList(movedList, moves)) result.staleCompanions.push_back(movedList);
    }
    basePath_ = childPath(folder, request.newName);
    if (sheets) {
        for (const auto& [from, to] : moves) sheets->recordMove(folder, from, to);
    }
    if (!cueName.empty()) {
        const std::string cuePath = childPath(folder, currentName(moves, cueName));
        if (!updateCueSheet(cuePath, moves)) result.staleCompanions.push_back(cuePath);
        if (sheets) sheets->recordRewrite(folder, currentName(moves, cueName));
    }
    if (!mdsName.empty()) {
        const std::string mdsPath = childPath(folder, currentName(moves, mdsName));
        if (!updateMdsTable(mdsPath, oldBase, moves)) result.staleCompanions.push_back(mdsPath);
    }
    if (sheets) {
        const std::string ownSheet = cueName.empty() ? std::string() : currentName(moves, cueName);
        updateOtherCueSheets(*sheets, folders(), folder, moves, ownSheet, result);
    }
    ended(SetEnd::Done);
    return result;
}

}  // namespace bq
