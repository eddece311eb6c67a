#pragma once

#include "ident/folder_sheets.h"
#include "ident/id_reader.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"

#include <string_view>

namespace bq {

// Identifies the set of a base path as a job does: the set gathered first, following the sheets
// the reader's machine follows.
inline Identification identifySet(IdReader& reader, std::string_view basePath, FolderIndex& folders)
{
    FolderSheets sheets;
    const ImageSet set = ImageSet::gather(basePath, followedSheets(reader.machine().renameKind), folders, sheets);
    return reader.identify(set);
}

inline Identification identifySet(IdReader&& reader, std::string_view basePath, FolderIndex& folders)
{
    return identifySet(reader, basePath, folders);
}

}  // namespace bq
