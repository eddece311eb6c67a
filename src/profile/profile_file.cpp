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

// Takes a file's lines one by one into the table, once the first has proved to be the header.
class ProfileFile::LineReader {
public:
    explicit LineReader(ProfileFile& profile) : profile_(profile) {}

    void take(std::string_view rawLine)
    {
        // Lines are matched after conversion: a CP932 trail byte may look like "[" or "]".
        const std::string line = cp932ToUtf8(rawLine);
        if (first_) {
            first_ = false;
            accepted_ = line == profile_.header_;
            return;
        }
        if (!accepted_ || line.empty()) return;
        if (isSectionLine(line)) {
            section_ = line.substr(1, line.size() - 2);
            return;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        profile_.entry(section_, std::string_view(line).substr(0, equals)) = line.substr(equals + 1);
    }

    bool accepted() const { return accepted_; }

private:
    ProfileFile& profile_;
    bool first_ = true;
    bool accepted_ = false;
    std::string section_;
};

bool ProfileFile::load(const std::filesystem::path& file)
{
    LineReader reader(*this);
    forEachLine(file, [&](std::string_view line) { reader.take(line); });
    // A read error ends the file early; what came before it stays, as with a shorter file.
    return reader.accepted();
}

bool ProfileFile::loadText(std::string_view bytes)
{
    LineReader reader(*this);
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        reader.take(line);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    }
    return reader.accepted();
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
