// Renaming an entry's whole set of files, and keeping its companion files true to the result.

#include "ident/companion_files.h"
#include "ident/id_reader.h"
#include "jobs/program_constants.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace bq {
namespace {

// Companion files are small; anything larger under such a name is not one.
constexpr size_t kMaxCompanionSize = 16 * 1024 * 1024;

// A name that would leave the folder or name nothing is refused.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Old file name -> new file name, for the moves that succeeded.
using Moves = std::map<std::string, std::string>;

struct SetMoves {
    bool anyMoved = false;
    Moves moves;
};

std::string targetName(std::string_view newName, const std::string& name)
{
    return std::string(newName) + std::string(extensionOf(name));
}

// A set moves together or not at all: when a file of another set already has one of the new
// names, none moves, so that no file (a save, a cue sheet) ends up beside another set's image.
bool targetsAreFree(const std::string& folder, const std::vector<std::string>& names, std::string_view newName)
{
    return std::none_of(names.begin(), names.end(), [&](const std::string& name) {
        const std::string target = targetName(newName, name);
        struct stat status {};
        return target != name && ::lstat(childPath(folder, target).c_str(), &status) == 0;
    });
}

SetMoves moveSet(const std::string& folder, const std::vector<std::string>& names, std::string_view newName,
                 FolderIndex& folders)
{
    SetMoves result;
    if (!targetsAreFree(folder, names, newName)) return result;
    for (const std::string& name : names) {
        const std::string target = targetName(newName, name);
        if (target == name) {
            result.anyMoved = true;  // already so named: nothing to move
            continue;
        }
        if (moveNoReplace(childPath(folder, name), childPath(folder, target))) continue;  // failures are skipped
        folders.recordMove(folder, name, target);
        result.moves.emplace(name, target);
        result.anyMoved = true;
    }
    return result;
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
// when its file moved; one the moves left alone keeps its name.
void updateCueSheet(const std::string& folder, const std::string& cueName, const Moves& moves)
{
    const std::string cuePath = childPath(folder, currentName(moves, cueName));
    const auto bytes = readFileBytes(cuePath, kMaxCompanionSize);
    if (!bytes) return;
    bool changed = false;
    const std::string renamed = renameCueDataFiles(*bytes, parseCueSheetFiles(*bytes),
                                                   [&](std::string_view name) -> std::optional<std::string> {
                                                       auto target = movedTarget(moves, name);
                                                       if (!target || *target == name) return std::nullopt;
                                                       changed = true;
                                                       return target;
                                                   });
    if (changed) replaceFileBytes(cuePath, renamed);
}

// The .mds table is rewritten only when every file it names moved to its new name.
void updateMdsTable(const std::string& folder, const std::string& mdsName, std::string_view oldBase, const Moves& moves)
{
    const std::string mdsPath = childPath(folder, currentName(moves, mdsName));
    const auto bytes = readFileBytes(mdsPath, kMaxCompanionSize);
    if (!bytes) return;
    const auto table = parseMdsNameTable(*bytes);
    if (!table || table->names.empty()) return;
    std::vector<std::string> newNames;
    for (const std::string& name : table->names) {
        // "*.mdf" stands for the .mds file's own base name.
        const std::string referenced = name.front() == '*' ? std::string(oldBase) + name.substr(1) : name;
        const auto target = movedTarget(moves, referenced);
        if (!target) return;
        newNames.push_back(*target);
    }
    replaceFileBytes(mdsPath, renameMdsDataFiles(*bytes, newNames, table->cp932));
}

}  // namespace

bool IdReader::renameSet(const RenameRequest& request)
{
    return renameSetKeepingCompanions(request, false);
}

bool IdReader::renameWithCompanions(const RenameRequest& request)
{
    return renameSetKeepingCompanions(request, true);
}

bool IdReader::renameSetKeepingCompanions(const RenameRequest& request, bool companions)
{
    const std::string folder = parentFolder(basePath_);
    const std::string oldBase(lastComponent(basePath_));
    const std::vector<std::string> names = folders().filesWithBaseName(folder, oldBase);
    if (request.setTimestamp && request.releaseTime) {
        for (const std::string& name : names)
            setFileTimes(childPath(folder, name), *request.releaseTime);  // best effort
    }
    if (!isPlainName(request.newName)) return false;

    // A set named like the rewrite's temporary file keeps its companions untouched.
    const bool keepCompanions = companions && oldBase != kTemporaryBaseName;
    const auto companion = [&](const char* extension) -> std::string {
        if (!keepCompanions) return {};
        const auto found = findByExtensions(basePath_, {extension}, folders());
        return found.empty() ? std::string() : std::string(lastComponent(found.front()));
    };
    const std::string cueName = companion("cue");
    const std::string mdsName = companion("mds");

    const SetMoves result = moveSet(folder, names, request.newName, folders());
    if (!cueName.empty()) updateCueSheet(folder, cueName, result.moves);
    if (!mdsName.empty()) updateMdsTable(folder, mdsName, oldBase, result.moves);
    basePath_ = childPath(folder, request.newName);
    return result.anyMoved;
}

}  // namespace bq
