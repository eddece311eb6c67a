/*
 * Packs each record's key and line into one arena, so joining two batches moves blocks and copies
 * only views.
 */
#include "database/record_lines.h"

namespace bq {

void RecordLines::add(const TitleRecord& record)
{
    const std::string_view key = text_.keep(record.id);
    lines_.push_back({key, text_.keep(record.toLine())});
}

void RecordLines::append(RecordLines&& other)
{
    // Moved blocks keep their addresses, so the other's views stay valid here.
    text_.append(std::move(other.text_));
    if (lines_.empty()) {
        lines_ = std::move(other.lines_);
    } else {
        lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
    }
    other.lines_.clear();
}

}  // namespace bq
