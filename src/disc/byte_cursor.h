#pragma once

// Sequential reads of fixed-size integers from a ByteSource. A read that would pass the end of
// the source fails instead of yielding zeros, so that a truncated description ends its parse
// rather than being read as a run of empty fields.

#include "disc/byte_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bq {

class ByteCursor {
public:
    ByteCursor(const ByteSource& source, std::uint64_t position) : source_(source), position_(position) {}

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return position_ < source_.size() ? source_.size() - position_ : 0; }

    // False (and the cursor unmoved) when fewer than count bytes remain.
    bool skip(std::uint64_t count)
    {
        if (count > remaining()) return false;
        position_ += count;
        return true;
    }

    // Moves on whatever lies there, as a seek would; a later read past the end fails.
    void advance(std::uint64_t count) { position_ = count > UINT64_MAX - position_ ? UINT64_MAX : position_ + count; }

    template <size_t N>
    std::optional<std::array<std::uint8_t, N>> bytes()
    {
        std::array<std::uint8_t, N> out{};
        if (N > remaining() || !source_.readExactly(position_, out)) return std::nullopt;
        position_ += N;
        return out;
    }

    // True and the cursor past the text when the next bytes equal it.
    bool expect(std::string_view text);

    std::optional<std::uint8_t> u8() { return unsignedValue<1>(false); }
    std::optional<std::uint16_t> u16le() { return narrow<std::uint16_t>(unsignedValue<2>(false)); }
    std::optional<std::uint32_t> u32le() { return narrow<std::uint32_t>(unsignedValue<4>(false)); }
    std::optional<std::uint16_t> u16be() { return narrow<std::uint16_t>(unsignedValue<2>(true)); }
    std::optional<std::uint32_t> u32be() { return narrow<std::uint32_t>(unsignedValue<4>(true)); }
    std::optional<std::uint64_t> u64be() { return unsignedValue<8>(true); }

private:
    template <size_t N>
    std::optional<std::uint64_t> unsignedValue(bool bigEndian)
    {
        const auto raw = bytes<N>();
        if (!raw) return std::nullopt;
        std::uint64_t value = 0;
        for (size_t i = 0; i < N; ++i) {
            const std::uint64_t byte = (*raw)[bigEndian ? i : N - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

    template <typename T>
    static std::optional<T> narrow(std::optional<std::uint64_t> value)
    {
        if (!value) return std::nullopt;
        return static_cast<T>(*value);
    }

    const ByteSource& source_;
    std::uint64_t position_;
};

inline bool ByteCursor::expect(std::string_view text)
{
    std::array<std::uint8_t, 8> buffer{};
    if (text.size() > buffer.size() || text.size() > remaining()) return false;
    const std::span<std::uint8_t> out(buffer.data(), text.size());
    if (!source_.readExactly(position_, out)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (buffer[i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    position_ += text.size();
    return true;
}

}  // namespace bq
