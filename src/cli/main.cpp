// Command-line front end. The jobs arrive later; until then it tells what it is.

#include "jobs/machine_kind.h"

#include <cstdio>
#include <string_view>

namespace {

void printUsage()
{
    std::printf(
        "barrowquint 0.1.0: gives console game images their proper titles\n\n"
        "usage: barrowquint [--version] [--help]\n\n"
        "machines:");
    for (const bq::MachineInfo& row : bq::machineTable())
        std::printf(" %.*s", static_cast<int>(row.label.size()), row.label.data());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--version") {
        std::printf("barrowquint 0.1.0\n");
        return 0;
    }
    printUsage();
    return argc > 1 && std::string_view(argv[1]) != "--help" ? 2 : 0;
}
