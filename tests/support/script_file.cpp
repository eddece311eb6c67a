/*
 * Writes shell scripts for tests to run, quotes text to go into them, and reads back the lines
 * they leave in a file.
 */
#include "support/script_file.h"

#include "support/file_bytes.h"

#include <sstream>

namespace bq::test {

void writeScript(const std::filesystem::path& file, std::string_view body)
{
    writeBytes(file, "#!/bin/sh\n" + std::string(body) + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped one and opens
    // them again: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    if (!std::filesystem::exists(file)) return lines;
    std::istringstream text(readBytes(file));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace bq::test
