#pragma once

#include <string>
#include <string_view>

namespace bq {

// The code points of a name with Unicode simple case folding: the key of case-insensitive
// lookups. Each byte that is not UTF-8 keeps a key of its own, so different names never fold
// together.
std::u32string foldCase(std::string_view name);

// The same as bytes: two keys are equal exactly when the names are equal without regard to
// case, and a name's key starts with the key of each of its prefixes. An ASCII name needs no
// table: its key is its lower-case form.
std::string foldKey(std::string_view name);
// The same appended to key, whose memory a caller keeps from lookup to lookup.
void appendFoldKey(std::string& key, std::string_view name);

// Compares names as a case-insensitive file system would: Unicode simple case folding. Equal
// exactly when the fold keys are, without making them.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when the name matches the pattern without regard to case; "*" in the pattern stands
// for any run of characters, every other character for itself.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// True when the name is baseName, a full stop and one extension without a further dot, without
// regard to case: the name of a file of that set. The base name is taken literally, whatever
// characters it holds; an empty one names no set.
bool hasBaseName(std::string_view name, std::string_view baseName);

}  // namespace bq
