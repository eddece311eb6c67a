#pragma once

// Records on their way into a database, each held as no more than the merge needs of it: its key
// (the whole first column) and its finished line in UTF-8. The line is encoded to the database's
// encoding only when the database is written, as the merge decides that encoding last. A DAT of
// 200,000 games held as TitleRecords would take nine strings a game. Move-only.

#include "database/text_arena.h"
#include "database/title_record.h"

#include <cstddef>
#include <deque>
#include <string_view>

namespace bq {

class RecordLines {
public:
    struct Line {
        std::string_view key;
        std::string_view text;
    };
    using const_iterator = std::deque<Line>::const_iterator;

    void add(const TitleRecord& record);
    // The other's lines after these, in their order.
    void append(RecordLines&& other);

    bool empty() const { return lines_.empty(); }
    size_t size() const { return lines_.size(); }
    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }

private:
    TextArena text_;
    std::deque<Line> lines_;  // a deque grows without moving what it holds, or holding it twice
};

}  // namespace bq
