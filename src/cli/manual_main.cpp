// A build-time tool: writes the manual pages and the shell completions into a folder, from the
// very definitions the program parses. Usage: barrowquint_manual FOLDER

#include "cli/command_line.h"
#include "cli/completion_writer.h"
#include "cli/man_page_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (file) return true;
    std::fprintf(stderr, "barrowquint_manual: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: barrowquint_manual FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "barrowquint_manual: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    // The pages of commands no longer defined must not be installed with the rest.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".1") || name.ends_with(".1.gz")) std::filesystem::remove(entry.path());
    }

    const bq::CommandLine commandLine;
    const bq::ManPageWriter pages(commandLine, bq::CommandLine::version());
    bool written = writeFile(folder / bq::ManPageWriter::pageName(""), pages.overviewPage());
    for (const CLI::App* command : commandLine.commands()) {
        written = writeFile(folder / bq::ManPageWriter::pageName(command->get_name()), pages.commandPage(*command)) &&
                  written;
    }
    written = writeFile(folder / "barrowquint.bash", bq::bashCompletion(commandLine)) && written;
    written = writeFile(folder / "_barrowquint", bq::zshCompletion(commandLine)) && written;
    return written ? 0 : 1;
}
