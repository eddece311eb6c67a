#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bq {

struct StartFolderChoice {
    std::filesystem::path folder;
    std::string error;  // why there is none; empty when the folder is fine
};

// The folder that holds the settings, presets, lists and logs: the one given, else the working
// directory. Started from an application menu the working directory is the home folder (or the
// root), which must not fill with program files: the program's data folder is used then,
// $XDG_DATA_HOME/barrowquint or ~/.local/share/barrowquint, made when missing.
StartFolderChoice chooseStartFolder(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& workingDirectory, const std::filesystem::path& home,
                                    const std::string& xdgDataHome);

// The same from the process's working directory and environment.
StartFolderChoice chooseStartFolder(const std::optional<std::filesystem::path>& given);

}  // namespace bq
