#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class FolderIndex;

// Which cue sheets of a folder name which data files, read once per folder for a job, so that a
// data file that moves without the sheet naming it (a track file of a sheet of another name)
// leaves no sheet naming it by its old name. Not shared between threads.
class CueSheetIndex {
public:
    // The cue sheets of the folder, by file name, that name the data file, without regard to case.
    std::vector<std::string> sheetsNaming(const std::string& folder, std::string_view dataName, FolderIndex& folders);

    // A file of the folder moved; a sheet's entry follows it.
    void recordMove(const std::string& folder, const std::string& oldName, const std::string& newName);
    // The sheet was rewritten: what it names is read again.
    void recordRewrite(const std::string& folder, const std::string& sheetName);

private:
    using SheetFiles = std::map<std::string, std::vector<std::string>>;  // sheet -> fold keys of its data files

    SheetFiles& sheetsOf(const std::string& folder, FolderIndex& folders);

    std::map<std::string, SheetFiles> folders_;
};

}  // namespace bq
