#pragma once

#include "ident/image_set.h"
#include "ident/set_sheet.h"

#include <string>
#include <vector>

namespace bq {

class FolderIndex;
class FolderSheets;

// Every file of the folder (and, when asked, of its subfolders, entered depth first where they
// stand in name order) in the set of files it belongs to, gathered once, each set named by its
// absolute path without extension: game.cue and game.bin (or X.BIN and x.cue) give one
// candidate, GAME.gba and game.gba two. A
// dot in a folder's name is never taken for an extension. The data files a sheet of the
// followed kinds names belong to the sheet's set, and start no candidate of their own. Folders
// are listed through the job's index, once each. A subfolder that is a symbolic link is never
// entered, wherever it points.
std::vector<ImageSet> listCandidates(const std::string& folder, bool includeSubfolders, SheetKinds followed,
                                     FolderIndex& folders, FolderSheets& sheets);

// The absolute, normal form of a folder path, without a trailing separator.
std::string absoluteFolder(const std::string& folder);

}  // namespace bq
