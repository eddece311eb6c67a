#pragma once

#include "platform/text_codec.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace bq {

// The INI-like store behind the settings, preset and language files: a header line naming the
// kind and version of the file, then sections of key=value lines. Sections and keys are kept in
// CP932 byte order, so a saved file always lists them sorted. A plain value: not shared between
// threads while anything writes to it.
class ProfileFile {
public:
    using KeyMap = std::map<std::string, std::string, Cp932Less>;
    using SectionMap = std::map<std::string, KeyMap, Cp932Less>;

    ProfileFile() = default;
    explicit ProfileFile(std::string header) : header_(std::move(header)) {}

    const std::string& header() const { return header_; }
    void setHeader(std::string header) { header_ = std::move(header); }

    // Adds the file's entries to the table, replacing values of keys it already holds. False,
    // with nothing added, when the file cannot be read or its first line is not the header.
    bool load(const std::filesystem::path& file);
    // The same for the bytes of a file held in memory.
    bool loadText(std::string_view bytes);
    // Replaces the whole file with the header and the table. False when it cannot be written.
    bool save(const std::filesystem::path& file) const;

    // The stored value, or the empty text when the section or the key is absent.
    std::string value(std::string_view section, std::string_view key) const;
    // The stored value, created empty (with its section) when absent.
    std::string& entry(std::string_view section, std::string_view key);

    const SectionMap& sections() const { return sections_; }

private:
    class LineReader;

    std::string header_;
    SectionMap sections_;
};

}  // namespace bq
