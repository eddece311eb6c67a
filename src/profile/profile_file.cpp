#include "profile/profile_file.h"

#include "platform/line_reader.h"
#include "platform/text_file.h"

#include <vector>

namespace bq {
namespace {

// "[name]" selects a section; anything after the "]", even a space, makes it an ordinary line.
bool isSectionLine(std::string_view line)
{
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

}  // namespace

bool ProfileFile::load(const std::filesystem::path& file)
{
    // Lines are matched after conversion: a CP932 trail byte may look like "[" or "]".
    bool first = true;
    bool accepted = false;
    std::string section;
    forEachLine(file, [&](std::string_view rawLine) {
        const std::string line = cp932ToUtf8(rawLine);
        if (first) {
            first = false;
            accepted = line == header_;
            return;
        }
        if (!accepted || line.empty()) return;
        if (isSectionLine(line)) {
            section = line.substr(1, line.size() - 2);
            return;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        entry(section, std::string_view(line).substr(0, equals)) = line.substr(equals + 1);
    });
    // A read error ends the file early; what came before it stays, as with a shorter file.
    return accepted;
}

bool ProfileFile::save(const std::filesystem::path& file) const
{
    std::vector<std::string> lines{header_};
    for (const auto& [section, keys] : sections_) {
        lines.push_back("[" + section + "]");
        for (const auto& [key, value] : keys) lines.push_back(key + "=" + value);
    }
    return replaceCp932Lines(file, lines);
}

std::string ProfileFile::value(std::string_view section, std::string_view key) const
{
    const auto foundSection = sections_.find(section);
    if (foundSection == sections_.end()) return {};
    const auto foundKey = foundSection->second.find(key);
    return foundKey == foundSection->second.end() ? std::string() : foundKey->second;
}

std::string& ProfileFile::entry(std::string_view section, std::string_view key)
{
    auto foundSection = sections_.find(section);
    if (foundSection == sections_.end()) foundSection = sections_.emplace(std::string(section), KeyMap()).first;
    KeyMap& keys = foundSection->second;
    auto foundKey = keys.find(key);
    if (foundKey == keys.end()) foundKey = keys.emplace(std::string(key), std::string()).first;
    return foundKey->second;
}

}  // namespace bq
