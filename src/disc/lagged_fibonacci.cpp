#include "disc/lagged_fibonacci.h"

namespace bq {
namespace {

constexpr size_t kSeedWords = LaggedFibonacci::kSeedSize / 4;
constexpr size_t kShortLag = 32;
// The generator is run this many times over its buffer before its first byte counts.
constexpr int kWarmUps = 4;

// The discs take each word's bytes from these shifts; the second is 18, not 16.
constexpr std::array<unsigned, 4> kByteShifts = {24, 18, 8, 0};

}  // namespace

LaggedFibonacci::LaggedFibonacci(std::span<const std::uint8_t, kSeedSize> seed)
{
    for (size_t i = 0; i < kSeedWords; ++i)
        words_[i] = std::uint32_t(seed[4 * i]) << 24 | std::uint32_t(seed[4 * i + 1]) << 16 |
                    std::uint32_t(seed[4 * i + 2]) << 8 | std::uint32_t(seed[4 * i + 3]);
    for (size_t i = kSeedWords; i < kWords; ++i)
        words_[i] = (words_[i - 17] << 23) ^ (words_[i - 16] >> 9) ^ words_[i - 1];
    for (int i = 0; i < kWarmUps; ++i) advance();
}

void LaggedFibonacci::advance()
{
    for (size_t i = 0; i < kShortLag; ++i) words_[i] ^= words_[i + kWords - kShortLag];
    for (size_t i = kShortLag; i < kWords; ++i) words_[i] ^= words_[i - kShortLag];
}

void LaggedFibonacci::skip(std::uint64_t bytes)
{
    std::uint64_t target = position_ + bytes;
    // The buffer is refilled only when a byte past it is wanted, as generate does.
    while (target > kBytes) {
        advance();
        target -= kBytes;
    }
    position_ = static_cast<size_t>(target);
}

void LaggedFibonacci::generate(std::span<std::uint8_t> out)
{
    for (std::uint8_t& byte : out) {
        if (position_ == kBytes) {
            advance();
            position_ = 0;
        }
        byte = static_cast<std::uint8_t>(words_[position_ / 4] >> kByteShifts[position_ % 4]);
        ++position_;
    }
}

}  // namespace bq
