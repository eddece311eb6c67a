#pragma once

// The INI-style text of a CloneCD control file, read the way CloneCD's own readers read it
// (not the profile file format): section and key names upper-cased, values as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class CcdIniFile {
public:
    struct Key {
        std::string name;  // upper-cased, spaces kept
        std::string value;
    };
    struct Section {
        std::string name;  // upper-cased
        std::vector<Key> keys;
    };

    // None when a key line comes before any section.
    static std::optional<CcdIniFile> parse(std::string_view text);
    // None also when the file cannot be read or exceeds maxSize bytes.
    static std::optional<CcdIniFile> load(const std::string& path, size_t maxSize);

    // The first section or key whose name equals the wanted one upper-cased; null when none does.
    const Section* findSection(std::string_view name) const;
    static const Key* findKey(const Section& section, std::string_view name);
    // The value, or the empty text when the section or the key is missing.
    std::string value(std::string_view section, std::string_view key) const;

    const std::vector<Section>& sections() const { return sections_; }

private:
    std::vector<Section> sections_;
};

}  // namespace bq
