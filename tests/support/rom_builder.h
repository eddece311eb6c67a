#pragma once

#include "support/crc_oracle.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Synthetic images of the cartridge machines: the fields each machine's reader reads, the rest
// zero bytes or noise. No commercial data.

// GBA: 12-byte title at 0xA0, 4-byte game code and 2-byte maker code at 0xAC, then the fixed
// 0x96; texts shorter than their field are padded with zero bytes.
std::string gbaImage(std::string_view title, std::string_view gameCode, std::string_view makerCode, size_t size = 1024);
// N64 in the .v64 layout: the 4-character code at 0x3B..0x3E in the console's byte order, then
// every 16-bit word swapped.
std::string n64V64Image(std::string_view code, size_t size = 1024);
// The same image in the console's own byte order (.z64, .n64).
std::string n64Z64Image(std::string_view code, size_t size = 1024);
// Famicom Disk System: the 3-character code at 0x20.
std::string fdsImage(std::string_view code, size_t size = 1024);

// An image whose identifier is a checksum, with that identifier worked out here by zlib.
struct CrcImage {
    std::string bytes;
    std::string id;  // 8 upper-case hex digits
};

// Super Famicom .smc: a 512-byte copier header of its own noise, the identifier the CRC-32 of
// the bytes after it.
CrcImage sfcSmcImage(unsigned seed, size_t romSize = 4096);
// Super Famicom dumped without a copier header (.sfc, or a bare .smc): the identifier the CRC-32
// of the whole file, the same as for that ROM behind a copier header.
CrcImage sfcBareImage(unsigned seed, size_t romSize = 4096);
// Famicom .nes: a 16-byte file header, the identifier the CRC-32 of the bytes after it.
CrcImage fcNesImage(unsigned seed, size_t romSize = 4096);
// WonderSwan .ws: the identifier the CRC-32 of the whole file.
CrcImage wsImage(unsigned seed, size_t size = 4096);
// A Neo Geo ROM file (an m1 file is identified by the CRC-32 of all its bytes).
CrcImage neoGeoRom(unsigned seed, size_t size = 2048);

// What a finished program left.
struct ProgramResult {
    int exitStatus = -1;  // -1 when a signal ended it
    int signal = 0;       // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// A program started in a working folder without a shell: arguments go through verbatim, so
// paths with spaces and Japanese characters need no quoting. Its output is collected while
// it runs, so that a full pipe never stalls it. A program still running at destruction is
// killed.
class RunningProgram {
public:
    // environment holds NAME=VALUE entries that replace or add to this process's environment.
    RunningProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                   const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Collects output until condition() holds; false when it still does not hold after the
    // program closed its output, or when the bound passes first.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::minutes(5));
    void sendSignal(int signal) const;
    pid_t pid() const { return pid_; }
    // True once the program has ended (reaps it).
    bool ended();
    // Collects the rest of the output and waits for the end; a program that outlives the
    // bound is killed.
    ProgramResult finish(std::chrono::milliseconds bound = std::chrono::minutes(10));

    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    // Reads what is ready on either pipe, waiting at most timeoutMs; false once both are closed.
    bool collect(int timeoutMs);
    void reaped(int status);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int outFd_ = -1;
    int errFd_ = -1;
    ProgramResult result_;
};

// The program of that name in a folder of PATH; none when there is none.
std::optional<std::filesystem::path> programOnPath(const std::string& name);

// Runs the program to its end.
ProgramResult runProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

}  // namespace bq::test
