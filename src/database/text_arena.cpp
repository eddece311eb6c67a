#include "database/text_arena.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace bq {
namespace {

// Blocks grow from small, so that the many small DATs of a run cost little, to a size at which
// one block's unused end is lost in the whole.
constexpr size_t kFirstBlockBytes = 4 * 1024;
constexpr size_t kLargestBlockBytes = 1024 * 1024;

}  // namespace

std::string_view TextArena::keep(std::string_view text)
{
    if (text.empty()) return {};
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
        const size_t grown = blocks_.empty() ? kFirstBlockBytes : std::min(blocks_.back().size * 2, kLargestBlockBytes);
        const size_t size = std::max(grown, text.size());
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Block& block = blocks_.back();
    char* const copy = block.bytes.get() + block.used;
    std::memcpy(copy, text.data(), text.size());
    block.used += text.size();
    return {copy, text.size()};
}

void TextArena::append(TextArena&& other)
{
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    other.blocks_.clear();
}

}  // namespace bq
