#pragma once

// Writes the manual pages, in roff with the man macros, from the command line's definitions and
// the hand-written prose beside them.

#include "cli/command_line.h"

#include <string>
#include <string_view>

namespace bq {

// Text as roff shows it literally: backslashes, a leading dot or quote, option dashes and every
// character beyond ASCII (as \[uXXXX], so the page needs no input encoding) are escaped.
std::string roffText(std::string_view text);

// Reads the definitions it is given; holds nothing of its own.
class ManPageWriter {
public:
    ManPageWriter(const CommandLine& commandLine, std::string version);

    // barrowquint(1): the overview, the commands, exit status, files and environment.
    std::string overviewPage() const;
    // barrowquint-<command>(1): synopsis, description and options.
    std::string commandPage(const CLI::App& command) const;
    // The page's file name, "barrowquint-rename.1"; the overview's for an empty name.
    static std::string pageName(const std::string& command);

private:
    std::string header(const std::string& title) const;
    std::string optionsSection(const CLI::App& command) const;
    std::string synopsis(const CLI::App& command) const;
    std::string seeAlso(const std::string& except) const;

    const CommandLine& commandLine_;
    std::string version_;
};

}  // namespace bq
