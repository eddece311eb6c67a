#pragma once

// The generator of the filler bytes in the unused space of GameCube and Wii discs: a lagged
// Fibonacci generator (xor, lags 32 and 521) whose 68-byte seed an RVZ file stores in place of
// the bytes, so that they are made again when read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bq {

class LaggedFibonacci {
public:
    static constexpr size_t kSeedSize = 68;

    // Ready to give the bytes that start a 32 KiB block of the disc; the seed is 17 big-endian words.
    explicit LaggedFibonacci(std::span<const std::uint8_t, kSeedSize> seed);

    // Passes over bytes, as if they had been generated.
    void skip(std::uint64_t bytes);
    void generate(std::span<std::uint8_t> out);

private:
    static constexpr size_t kWords = 521;
    static constexpr size_t kBytes = kWords * 4;

    void advance();

    std::array<std::uint32_t, kWords> words_{};
    size_t position_ = 0;  // the next byte of the buffer to give, kBytes once it is spent
};

}  // namespace bq
