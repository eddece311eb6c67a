#include "disc/ccd_ini_file.h"

#include "disc/control_text.h"
#include "platform/text_file.h"

namespace bq {
namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

bool skipped(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return true;  // empty or blanks only (the line feed with them)
    return line[first] == ';';
}

// "[name]" up to the first "]"; without one the name runs to the end, its line feed included,
// so that such a header never matches the name it was meant to have.
std::string sectionName(const LinePiece& piece)
{
    const std::string_view rest = piece.text.substr(1);
    const size_t close = rest.find(']');
    if (close != std::string_view::npos) return upper(rest.substr(0, close));
    return upper(rest) + (piece.endsWithLineFeed ? "\n" : "");
}

// A key line adds nothing when its "=" stands in column 0 or 1, or when it has none.
std::optional<CcdIniFile::Key> keyOf(std::string_view line)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals < 2) return std::nullopt;
    std::string_view value = line.substr(equals + 1);
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        value = value.substr(0, value.find(quote));
    }
    return CcdIniFile::Key{upper(line.substr(0, equals)), std::string(value)};
}

}  // namespace

std::optional<CcdIniFile> CcdIniFile::parse(std::string_view text)
{
    CcdIniFile file;
    bool ok = true;
    forEachLinePiece(text, [&](const LinePiece& piece) {
        if (!ok || skipped(piece.text)) return;
        if (piece.text.front() == '[') {
            file.sections_.push_back(Section{sectionName(piece), {}});
        } else if (file.sections_.empty()) {
            ok = false;
        } else if (auto key = keyOf(piece.text)) {
            file.sections_.back().keys.push_back(std::move(*key));
        }
    });
    if (!ok) return std::nullopt;
    return file;
}

std::optional<CcdIniFile> CcdIniFile::load(const std::string& path, size_t maxSize)
{
    const auto text = readFileBytes(path, maxSize);
    if (!text) return std::nullopt;
    return parse(*text);
}

const CcdIniFile::Section* CcdIniFile::findSection(std::string_view name) const
{
    const std::string wanted = upper(name);
    for (const Section& section : sections_)
        if (section.name == wanted) return &section;
    return nullptr;
}

const CcdIniFile::Key* CcdIniFile::findKey(const Section& section, std::string_view name)
{
    const std::string wanted = upper(name);
    for (const Key& key : section.keys)
        if (key.name == wanted) return &key;
    return nullptr;
}

std::string CcdIniFile::value(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(section);
    if (!found) return {};
    const Key* value = findKey(*found, key);
    return value ? value->value : std::string();
}

}  // namespace bq
