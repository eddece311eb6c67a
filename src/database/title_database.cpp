/*
 * Indexes records by identifier, the first one winning, beside plain lists of identifiers and
 * comments.
 */
#include "database/title_database.h"

namespace bq {

void TitleDatabase::add(TitleRecord record)
{
    ids_.push_back(record.id);
    if (records_.find(record.id) != records_.end()) return;
    // Copied out first, because the record that holds the identifier is moved from below.
    std::string key = record.id;
    records_.emplace(std::move(key), std::move(record));
}

void TitleDatabase::addComment(std::string line)
{
    comments_.push_back(std::move(line));
}

const TitleRecord* TitleDatabase::find(std::string_view id) const
{
    const auto found = records_.find(id);
    return found == records_.end() ? nullptr : &found->second;
}

}  // namespace bq
