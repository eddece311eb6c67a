#pragma once

// Small /bin/sh scripts that stand in for external programs.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Writes "#!/bin/sh" and the body to the file and makes it executable.
void writeScript(const std::filesystem::path& file, std::string_view body);

// The text in single quotes, as the script takes it literally.
std::string shellQuoted(std::string_view text);

// The lines of a file a script wrote, without their line feeds; none when it does not exist.
std::vector<std::string> readLines(const std::filesystem::path& file);

}  // namespace bq::test
