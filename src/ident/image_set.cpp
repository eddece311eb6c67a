/*
 * Gathers the files that are renamed together and works out their rename, leaving the carrying out
 * to others. Both forms of gather() fill one ImageSet: first the files of the base name, then the
 * sheets among them, then the files those sheets name. The other methods are const and read only
 * what was gathered. plan() depends on its order: the moves come first, because the sheets are
 * rewritten by asking those moves for new names, and the old times come last, once it is known
 * which sheets change.
 */
#include "ident/image_set.h"

#include "ident/companion_files.h"
#include "ident/folder_sheets.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <set>

namespace bq {
namespace {

// A set of this base name never has its sheets rewritten: the name was kept free for the
// rewrite's temporary files, and sets of it were always renamed without them.
constexpr std::string_view kTemporaryBaseName = "BarrowquintTemporally";

// The comparison is exact, so a name that differs only in case is not found.
bool contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isSeparator(char c)
{
    return c == ' ' || c == '(' || c == '[' || c == '_' || c == '-' || c == '.';
}

// "Game (Track 2).bin" starts with the base name "Game" and a separator; "Gamer.bin" does not.
bool startsWithBaseName(std::string_view name, std::string_view base)
{
    // The strict size test keeps name[base.size()] in range and rules out a name equal to the
    // base. An empty base would otherwise match any name that begins with a separator.
    return !base.empty() && name.size() > base.size() && isSeparator(name[base.size()]) &&
           equalsIgnoringCase(name.substr(0, base.size()), base);
}

std::vector<std::string> sheetsNamedBy(const std::vector<std::string>& own, SheetKinds followed)
{
    std::vector<std::string> sheets;
    for (const std::string& name : own) {
        const auto kind = sheetKindOf(name);
        if (kind && followed.follows(*kind)) sheets.push_back(name);
    }
    return sheets;
}

std::optional<FileTimes> timesOf(FolderIndex& folders, const std::string& folder, const std::string& name)
{
    const int folderFd = folders.folderDescriptor(folder);
    // AT_FDCWD resolves names against the working directory, so the whole path is needed there; a
    // real folder descriptor takes the bare name.
    return fileTimesAt(folderFd, folderFd == AT_FDCWD ? childPath(folder, name) : name);
}

}  // namespace

ImageSet ImageSet::gather(std::string_view basePath, SheetKinds followed, FolderIndex& folders, FolderSheets& sheets)
{
    return gather(parentFolder(basePath), lastComponent(basePath), followed, folders, sheets);
}

ImageSet ImageSet::gather(const std::string& folder, std::string_view baseName, SheetKinds followed,
                          FolderIndex& folders, FolderSheets& sheets)
{
    ImageSet set;
    set.folder_ = folder;
    set.baseName_ = std::string(baseName);
    set.own_ = folders.filesWithBaseName(set.folder_, set.baseName_);
    // Returns before followed_, the sheets and the tracks are filled: such a set is its own files
    // alone.
    if (set.baseName_ == kTemporaryBaseName) return set;
    set.followed_ = followed;
    set.ownSheets_ = sheetsNamedBy(set.own_, followed);
    if (set.ownSheets_.empty()) return set;
    // A sheet may name thousands of files: each is looked up, never searched for.
    std::set<std::string, std::less<>> taken(set.own_.begin(), set.own_.end());
    // `taken` begins with the own files and grows with each track, so a file named by two sheets,
    // or already of the base name, is listed once. A name the folder does not hold is dropped.
    for (const std::string& sheetName : set.ownSheets_) {
        const FolderSheet* sheet = sheets.named(set.folder_, sheetName, folders);
        // The sheet stays in ownSheets_ even so, and plan() tries to read it again for itself.
        if (!sheet) continue;
        for (const std::string& file : sheet->files) {
            if (taken.contains(file) || !folders.holds(set.folder_, file)) continue;
            taken.insert(file);
            set.tracks_.push_back(file);
        }
    }
    return set;
}

std::string ImageSet::basePath() const
{
    return childPath(folder_, baseName_);
}

std::vector<std::string> ImageSet::files() const
{
    std::vector<std::string> all = own_;
    all.insert(all.end(), tracks_.begin(), tracks_.end());
    return all;
}

std::vector<std::string> ImageSet::pathsWithExtensions(const std::vector<std::string>& extensions) const
{
    std::vector<std::string> paths = pickByExtensions(folder_, own_, extensions);
    if (!paths.empty()) return paths;
    // tracks_ keeps the sheets' order; the sorted copy gives name order within each extension.
    std::vector<std::string> sortedTracks = tracks_;
    std::sort(sortedTracks.begin(), sortedTracks.end());
    return pickByExtensions(folder_, sortedTracks, extensions);
}

std::string ImageSet::playableName(std::string_view image) const
{
    // The order is the preference, as pickByExtensions finishes one extension before the next:
    // with Game.chd and Game.cue present, the front path is Game.cue.
    static const std::vector<std::string> kPlayable = {"cue", "gdi", "ccd", "mds", "cdi", "nrg", "chd"};
    const std::vector<std::string> paths = pickByExtensions(folder_, own_, kPlayable);
    if (!paths.empty()) return std::string(lastComponent(paths.front()));
    if (parentFolder(image) == folder_ && contains(own_, lastComponent(image)))
        return std::string(lastComponent(image));
    return {};
}

std::string ImageSet::newNameOf(const std::string& name, std::string_view newBase) const
{
    if (contains(own_, name)) return std::string(newBase) + std::string(extensionOf(name));
    // The base matches in any case and is cut off by length: for base "Game" and new base "Title",
    // "GAME_2.bin" loses four characters and becomes "Title_2.bin".
    if (startsWithBaseName(name, baseName_)) return std::string(newBase) + name.substr(baseName_.size());
    return name;
}

ImageSet::Planned ImageSet::plan(const PlanRequest& request, FolderIndex& folders, FolderSheets& sheets) const
{
    Planned planned;
    SetPlan& plan = planned.plan;
    plan.folder = folder_;
    plan.oldBase = baseName_;
    plan.newBase = request.newBase;
    plan.releaseTime = request.releaseTime;
    for (const std::string& name : files()) {
        std::string to = newNameOf(name, request.newBase);
        // A file that keeps its name makes no move, so a plan can be without moves and still date
        // files.
        if (to != name) plan.moves.push_back({name, std::move(to), std::nullopt});
    }
    // These are the names before the move; whoever dates the files afterwards maps them through
    // SetPlan::nameAfter.
    if (plan.releaseTime) plan.dated = files();

    // The set's own sheets, then any other sheet of the folder that names a file the set moves.
    std::vector<std::string> toRewrite = ownSheets_;
    for (const PlannedMove& move : plan.moves) {
        for (const FolderSheet* sheet : sheets.naming(folder_, move.from, folders)) {
            // One sheet may name many moved files and so turn up for each of them; the check
            // against toRewrite lets it in once.
            if (!followed_.follows(sheet->kind) || contains(toRewrite, sheet->name) || contains(own_, sheet->name) ||
                contains(tracks_, sheet->name))
                continue;
            toRewrite.push_back(sheet->name);
        }
    }
    // targetOf ignores case, so a sheet that writes "GAME.BIN" still gets the new name of
    // "Game.bin". It searches plan.moves, which must be complete by now.
    const NewNameOf newNameOf = [&](std::string_view name) { return plan.targetOf(name); };
    for (const std::string& sheetName : toRewrite) {
        if (plan.moves.empty()) break;
        const auto bytes = readFileBytes(childPath(folder_, sheetName), kMaxSheetSize);
        if (!bytes) {
            // An unreadable sheet does not stop the plan: it is reported, and the files still
            // move.
            planned.unreadableSheets.push_back(sheetName);
            continue;
        }
        const auto rewritten = rewriteSheet(*sheetKindOf(sheetName), *bytes, sheetName, newNameOf);
        if (!rewritten) {
            // The plan is returned half filled here, so a caller has to look at the refusal before
            // using it.
            planned.refusal = RenameStatus::InvalidName;
            return planned;
        }
        // Both versions are kept, under the sheet's old name, so that undo can tell whether the
        // sheet is still as the rename left it. A sheet whose bytes come out the same is not
        // written.
        if (*rewritten != *bytes) plan.rewrites.push_back({sheetName, *bytes, *rewritten});
    }

    // Rewriting a sheet changes its time too, so its old time is kept even when it is not among
    // the dated files.
    std::vector<std::string> timed = plan.dated;
    for (const SheetRewrite& rewrite : plan.rewrites) {
        if (!contains(timed, rewrite.name)) timed.push_back(rewrite.name);
    }
    if (!plan.moves.empty() || plan.releaseTime) {
        for (const std::string& name : timed) {
            // A file whose times cannot be read gets no entry, and a later restore passes over it.
            if (const auto times = timesOf(folders, folder_, name)) plan.timesBefore.push_back({name, *times});
        }
    }
    return planned;
}

std::vector<std::string> pickByExtensions(const std::string& folder, const std::vector<std::string>& names,
                                          const std::vector<std::string>& extensions)
{
    std::vector<std::string> paths;
    // A name that matches two of the extensions is listed twice: {"cue", "*"} gives Game.cue once
    // for each. A name without a full stop is matched whole, since npos + 1 is 0.
    for (const std::string& extension : extensions) {
        for (const std::string& name : names) {
            // A file of the set has exactly one extension: the part after its last full stop.
            if (matchesWildcard(std::string_view(name).substr(name.rfind('.') + 1), extension))
                paths.push_back(childPath(folder, name));
        }
    }
    return paths;
}

// The names come as the sheets give them: they are not looked up in the folder, and a file named
// by two sheets appears twice.
std::vector<std::string> trackFilesOfFolder(const std::string& folder, SheetKinds followed, FolderIndex& folders,
                                            FolderSheets& sheets)
{
    std::vector<std::string> tracks;
    for (const FolderSheet& sheet : sheets.of(folder, folders)) {
        if (!followed.follows(sheet.kind)) continue;
        const std::string_view sheetBase = std::string_view(sheet.name).substr(0, sheet.name.rfind('.'));
        for (const std::string& file : sheet.files) {
            const std::string_view fileBase = std::string_view(file).substr(0, file.rfind('.'));
            // Game.cue naming "Game.bin" adds nothing, as both have the base "Game"; "Game (Track
            // 2).bin" is added.
            if (!equalsIgnoringCase(fileBase, sheetBase)) tracks.push_back(file);
        }
    }
    return tracks;
}

}  // namespace bq
