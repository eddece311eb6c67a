#pragma once

// Shared ground of the tests that kill a rename at random moments: the rename started either
// as it is or with files moving by link and unlink, and the loop of killed runs.

#include "e2e/cli_fixture.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace bq::test {

// The parameter says whether files move by link and unlink (true) or by renameat2.
class KilledRunTest : public CliTest, public ::testing::WithParamInterface<bool> {
protected:
    bool linkFallback() const { return GetParam(); }

    // Makes the folders as they are before a run, afresh.
    virtual void prepare() = 0;
    // Starts the run that is killed.
    virtual std::unique_ptr<RunningProgram> startRun() = 0;

    // A rename of the image folder with titles.txt, through a program on which renameat2 fails
    // when files are to move by link and unlink.
    std::unique_ptr<RunningProgram> startRename(const std::string& machine, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments{"rename", "-m", machine, "-f", images().string(), "-d", "titles.txt"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::filesystem::path program = BARROWQUINT_BINARY;
        if (linkFallback()) {
            arguments.insert(arguments.begin(), program.string());
            program = WITHOUT_RENAMEAT2_BINARY;
        }
        return std::make_unique<RunningProgram>(program, start(), arguments, environment());
    }

    // Prepares, starts and kills a run the given number of times, each after a random delay up
    // to as long as a whole run took, then calls afterKill. Every failure is traced with the seed
    // and the kill's delay, which tell where in a run the kill landed.
    void killAtRandom(int kills, std::chrono::steady_clock::duration wholeRun, const std::function<void()>& afterKill)
    {
        killAtRandom(kills, wholeRun, [&](const ProgramResult&) { afterKill(); });
    }

    // The same, handing afterKill what the killed run had written before the kill.
    void killAtRandom(int kills, std::chrono::steady_clock::duration wholeRun,
                      const std::function<void(const ProgramResult& killed)>& afterKill)
    {
        const unsigned seed = std::random_device{}();
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::int64_t> delay(
            0, std::chrono::duration_cast<std::chrono::microseconds>(wholeRun).count());
        for (int kill = 0; kill < kills; ++kill) {
            prepare();
            const std::chrono::microseconds after(delay(random));
            SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(kill) + " after " +
                         std::to_string(after.count()) + " us");
            ProgramResult killed;
            {
                const std::unique_ptr<RunningProgram> program = startRun();
                std::this_thread::sleep_for(after);
                program->sendSignal(SIGKILL);
                killed = program->finish();
            }
            afterKill(killed);
        }
    }
};

// Names the two instances of a KilledRunTest suite after how files move.
inline std::string moveKindName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "LinkThenUnlink" : "Renameat2";
}

}  // namespace bq::test
