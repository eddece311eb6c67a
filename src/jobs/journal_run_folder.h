#pragma once

// The image folder a journal's run worked in, opened and checked to be that folder before a
// recovery or an undo acts on the journal's word: its path must name the folder it named then
// (a journal of an earlier version, which kept no identity, must name no link), and every
// folder the journal's records name is reached from it without following a link.

#include "platform/unique_fd.h"

#include <optional>
#include <string>

namespace bq {

struct JournalContents;

class JournalRunFolder {
public:
    // None, with the reason, when the folder is gone or is another folder now.
    static std::optional<JournalRunFolder> open(const JournalContents& contents, std::string& why);

    // A folder the journal names (by whole path), which must lie inside the run's folder;
    // empty, with the reason, when it does not or cannot be reached without a link.
    UniqueFd openInside(const std::string& folder, std::string& why) const;
    const std::string& path() const { return path_; }

private:
    JournalRunFolder(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    UniqueFd fd_;
};

}  // namespace bq
