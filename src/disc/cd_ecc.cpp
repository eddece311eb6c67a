#include "disc/cd_ecc.h"

#include <algorithm>
#include <array>

namespace bq {
namespace {

constexpr size_t kParityBase = kCdSyncBytes;  // both codes cover the sector from its header on
constexpr size_t kPParity = 0x81c;
constexpr size_t kQParity = 0x8c8;
constexpr size_t kPVectors = 86;
constexpr size_t kQVectors = 52;

struct GaloisTables {
    std::array<std::uint8_t, 256> times2{};   // x · 2 in GF(2^8) modulo x^8+x^4+x^3+x^2+1
    std::array<std::uint8_t, 256> divide3{};  // y such that y · 3 = x
};

constexpr GaloisTables makeTables()
{
    GaloisTables tables;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t doubled = (i << 1) ^ ((i & 0x80) ? 0x11d : 0);
        tables.times2[i] = static_cast<std::uint8_t>(doubled);
        tables.divide3[i ^ doubled] = static_cast<std::uint8_t>(i);
    }
    return tables;
}

constexpr GaloisTables kTables = makeTables();

// One code over the parity area's bytes read as two interleaved planes: vectors of length
// `length` starting at (vector / 2) · majorStep + vector % 2, stepping by minorStep, wrapping
// inside the area. Each vector gains two parity bytes, written `vectors` apart.
void computeParity(const std::uint8_t* area, size_t vectors, size_t length, size_t majorStep, size_t minorStep,
                   std::uint8_t* parity)
{
    const size_t size = vectors * length;
    for (size_t vector = 0; vector < vectors; ++vector) {
        size_t index = (vector >> 1) * majorStep + (vector & 1);
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        for (size_t i = 0; i < length; ++i) {
            const std::uint8_t value = area[index];
            index += minorStep;
            if (index >= size) index -= size;
            a = kTables.times2[a ^ value];
            b ^= value;
        }
        a = kTables.divide3[kTables.times2[a] ^ b];
        parity[vector] = a;
        parity[vector + vectors] = a ^ b;
    }
}

void computeBoth(const std::uint8_t* sector, std::uint8_t* p, std::uint8_t* q)
{
    std::array<std::uint8_t, kQParity - kParityBase> area{};
    std::copy(sector + kParityBase, sector + kPParity, area.begin());
    // A mode-2 sector's parity is computed as if its address were zero (chdman checks and
    // rebuilds it so too).
    if (sector[kCdModeByte] == 2) std::fill(area.begin(), area.begin() + kCdHeaderBytes, std::uint8_t{0});
    computeParity(area.data(), kPVectors, 24, 2, kPVectors, p);
    // Q covers the P parity as well.
    std::copy(p, p + 2 * kPVectors, area.begin() + (kPParity - kParityBase));
    computeParity(area.data(), kQVectors, 43, kPVectors, 88, q);
}

}  // namespace

void writeCdEcc(std::span<std::uint8_t, kCdRawSectorBytes> sector)
{
    computeBoth(sector.data(), sector.data() + kPParity, sector.data() + kQParity);
}

}  // namespace bq
