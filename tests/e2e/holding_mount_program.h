#pragma once

// A stand-in for a disc-emulation program that holds a run on one image: mounting copies the
// disc's files (kept in discs/IMAGE-NAME) into the drive, and the held image's mount first
// leaves a marker and waits (at most a minute, as long as a run waits for it) for a release file.

#include "support/script_file.h"

#include <filesystem>
#include <string>

namespace bq::test {

struct HoldingMount {
    std::filesystem::path drive;
    std::filesystem::path discs;
    std::string heldImageName;
    std::filesystem::path heldMarker;
    std::filesystem::path releaseFile;
};

inline void writeHoldingMountProgram(const std::filesystem::path& program, const HoldingMount& mount)
{
    writeScript(program, "drive=" + shellQuoted(mount.drive.string()) + "\n" +
                             "discs=" + shellQuoted(mount.discs.string()) + "\n" +
                             "rm -rf \"$drive\"/*\n"
                             "[ \"$1\" = -mount ] || exit 0\n"
                             "image=${2#0,}; name=${image##*/}\n"
                             "if [ \"$name\" = " +
                             shellQuoted(mount.heldImageName) +
                             " ]; then\n"
                             "  : > " +
                             shellQuoted(mount.heldMarker.string()) +
                             "\n"
                             "  i=0\n"
                             "  while [ ! -e " +
                             shellQuoted(mount.releaseFile.string()) +
                             " ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                             "fi\n"
                             "cp -r \"$discs/$name\"/. \"$drive\"/\n");
}

}  // namespace bq::test
