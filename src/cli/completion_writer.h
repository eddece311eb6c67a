#pragma once

// Writes the shell completions from the command line's definitions: subcommands, each one's
// options, and for an option's value the files, folders, commands or choices it takes.

#include "cli/command_line.h"

#include <string>

namespace bq {

// A bash script defining _barrowquint, registered with complete -F; it needs nothing but bash.
std::string bashCompletion(const CommandLine& commandLine);

// A zsh #compdef file for compinit, completing with _arguments.
std::string zshCompletion(const CommandLine& commandLine);

}  // namespace bq
