/*
 * Recognises a container by the first four bytes of the file and hands the file to the matching
 * image class. An unmatched file gives a null pointer, while a matching file that fails to open
 * gives the opener's refusal.
 */
#include "disc/gamecube_container.h"

#include "disc/ciso_image.h"
#include "disc/gcz_image.h"
#include "disc/wia_image.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace bq {
namespace {

using ContainerOpener = ParseResult<std::unique_ptr<ByteSource>> (*)(const ByteSource&);

struct ContainerKind {
    std::string_view magic;
    ContainerOpener open;
};

template <class Image>
ParseResult<std::unique_ptr<ByteSource>> openAs(const ByteSource& file)
{
    auto opened = Image::open(file);
    if (!opened) return opened.refusal();
    // The move turns a pointer to Image into one to ByteSource, so that every instance has the one
    // signature the table stores.
    return std::unique_ptr<ByteSource>(std::move(*opened));
}

constexpr std::array<ContainerKind, 5> kContainers{{
    {std::string_view("CISO", 4), &openAs<CisoImage>},
    {std::string_view("\x01\xC0\x0B\xB1", 4), &openAs<GczImage>},
    {std::string_view("WIA\x01", 4), &openAs<WiaImage>},
    {std::string_view("RVZ\x01", 4), &openAs<WiaImage>},
}};

}  // namespace

ParseResult<std::unique_ptr<ByteSource>> openGameCubeContainer(const ByteSource& file)
{
    std::array<std::uint8_t, 4> magic{};
    // A file shorter than four bytes counts as no container rather than as an error.
    if (!file.readExactly(0, magic)) return std::unique_ptr<ByteSource>();
    const std::string_view start(reinterpret_cast<const char*>(magic.data()), magic.size());
    const auto kind = std::find_if(kContainers.begin(), kContainers.end(),
                                   [&](const ContainerKind& container) { return container.magic == start; });
    if (kind == kContainers.end()) return std::unique_ptr<ByteSource>();
    return kind->open(file);
}

}  // namespace bq
