#pragma once

// Lines of log.txt that more than one job writes: a rename writes them as a set moves, a
// recovery when a kill came between the set's moves and its lines.

#include "platform/text_codec.h"

#include <string>
#include <string_view>

namespace bq {

// A set's lines go out together once its end is known, this one first.
inline std::string renameStartLogLine(std::string_view basePath)
{
    return "リネーム開始 : " + nameForCp932(basePath);
}

inline std::string renamedLogLine(std::string_view id, std::string_view newName)
{
    return "成功 - ID : " + std::string(id) + "  ファイルタイトル : " + std::string(newName);
}

}  // namespace bq
