#pragma once

// Copies of many small texts packed into a few large blocks, for text held whole until a file is
// written: a std::string each would cost an allocation and a 32-byte header per text, more than
// a short database line itself. Move-only; not shared between threads.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace bq {

class TextArena {
public:
    // A copy of the text, valid as long as the arena or the one its blocks were appended to.
    std::string_view keep(std::string_view text);

    // Takes the other arena's blocks: the views it handed out stay valid, now owned here.
    void append(TextArena&& other);

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };

    std::vector<Block> blocks_;
};

}  // namespace bq
