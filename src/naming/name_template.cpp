/*
 * Turns a pattern such as "%n (%l)" into a name by replacing one placeholder after another in a
 * single string, so the order of the replacements shapes the result. Each value passes through
 * prepare before it goes in, while the pattern's own text is kept as written. checkTemplate reads
 * a pattern without a record and must agree with expandTemplate on the placeholder letters and on
 * what "%D" takes. The folder listing serves "%e" alone.
 */
#include "naming/name_template.h"

#include "naming/width_conversion.h"
#include "platform/file_system.h"
#include "platform/wildcard.h"

#include <algorithm>

namespace bq {
namespace {

// A value must never reach into another folder: its separators become full width.
std::string prepare(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') {
            out += "＼";
        } else if (c == '/') {
            out += "／";
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces every occurrence, searching on after each inserted value, never inside it. The value
// is made only when the placeholder occurs: most templates use two or three of the eleven.
template <typename MakeValue>
void replaceWith(std::string& text, std::string_view placeholder, MakeValue makeValue)
{
    size_t at = text.find(placeholder);
    if (at == std::string::npos) return;
    const std::string value = prepare(makeValue());
    // Without the step over the value, a title that holds "%n" would be replaced by itself without
    // end.
    for (; at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view rawValue)
{
    replaceWith(text, placeholder, [rawValue] { return rawValue; });
}

size_t utf8SequenceLength(std::string_view text, size_t at)
{
    // at must be below the size of text. The lead byte gives the length, 0xE5 for instance 3; a
    // stray continuation byte counts as 1, and a sequence cut off at the end is clipped.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size() - at);
}

// "%D" takes the character after it as the separator; at the very end it gives the date as stored.
void replaceDates(std::string& text, std::string_view date)
{
    constexpr std::string_view placeholder = "%D";
    for (size_t at = text.find(placeholder); at != std::string::npos;) {
        const size_t separatorAt = at + placeholder.size();
        // With the date 990131, "(%D.)" becomes "(99.01.31)": the dot goes with the placeholder,
        // the bracket stays. The separator is taken away even when the date's length leaves no
        // place for it.
        const size_t separatorLength = separatorAt < text.size() ? utf8SequenceLength(text, separatorAt) : 0;
        const std::string separator = text.substr(separatorAt, separatorLength);
        const std::string value = prepare(separatorLength ? formatDate(date, separator) : std::string(date));
        text.replace(at, placeholder.size() + separatorLength, value);
        at = text.find(placeholder, at + value.size());
    }
}

// The entries of the folder holding basePath; none when it cannot be read.
std::vector<FolderEntry> entriesBeside(std::string_view basePath)
{
    const std::string folder = parentFolder(basePath);
    auto entries = listFolder(folder.empty() ? std::string(".") : folder);
    return entries ? std::move(*entries) : std::vector<FolderEntry>();
}

}  // namespace

TemplateCheck checkTemplate(std::string_view pattern)
{
    // "D" has its own branch below. A placeholder added to expandTemplate must be added here too,
    // or templates using it are refused.
    constexpr std::string_view kPlaceholderLetters = "inlspgrdme";
    if (pattern.empty()) return {TemplateProblem::Empty, {}};
    for (size_t at = pattern.find('%'); at != std::string_view::npos; at = pattern.find('%', at)) {
        const size_t letterAt = at + 1;
        const char letter = letterAt < pattern.size() ? pattern[letterAt] : '\0';
        const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        if (!isLetter) {
            // Only the "%" is passed: in "%%n" the second one still starts a placeholder, as it
            // does for expandTemplate.
            ++at;  // a "%" kept as it is
        } else if (letter == 'D') {
            // The separator is skipped unread: in "%D%x" the second "%" belongs to the date, so
            // "%x" is not reported.
            at = letterAt + 1 < pattern.size() ? letterAt + 1 + utf8SequenceLength(pattern, letterAt + 1)
                                               : pattern.size();
        } else if (kPlaceholderLetters.find(letter) != std::string_view::npos) {
            at = letterAt + 1;
        } else {
            return {TemplateProblem::UnknownPlaceholder, std::string(pattern.substr(at, 2))};
        }
    }
    return {};
}

NameTemplate listTemplate()
{
    NameTemplate nameTemplate;
    nameTemplate.pattern = "%n (%l)";
    nameTemplate.fullWidthKatakana = true;
    return nameTemplate;
}

std::string formatDate(std::string_view date, std::string_view separator)
{
    if (separator == "/") return std::string(date);
    const std::string sep(separator);
    // Lengths are in bytes and digits are not checked: with "-", 990131 gives "99-01-31" and
    // 19990131 gives "1999-01-31".
    if (date.size() == 6) {
        return std::string(date.substr(0, 2)) + sep + std::string(date.substr(2, 2)) + sep +
               std::string(date.substr(4, 2));
    }
    if (date.size() == 8) {
        return std::string(date.substr(0, 4)) + sep + std::string(date.substr(4, 2)) + sep +
               std::string(date.substr(6, 2));
    }
    return std::string(date);
}

std::string extensionList(std::string_view basePath, std::span<const FolderEntry> folderEntries)
{
    const std::string_view baseName = lastComponent(basePath);
    std::string list;
    for (const FolderEntry& entry : folderEntries) {
        if (entry.isFolder || !hasBaseName(entry.name, baseName)) continue;
        if (!list.empty()) list += '+';
        // Game.cue and Game.bin, listed in that order, give "cue+bin".
        list += entry.name.substr(entry.name.rfind('.') + 1);
    }
    return list;
}

std::string extensionList(std::string_view basePath)
{
    return extensionList(basePath, entriesBeside(basePath));
}

std::string expandTemplate(const TitleRecord& record, const NameTemplate& nameTemplate, std::string_view basePath,
                           std::span<const FolderEntry> folderEntries)
{
    std::string text = nameTemplate.pattern;
    // Moving a line here changes names: an id that holds "%n" has it replaced by the title, while
    // a columnL that holds "%i" keeps it.
    replaceAll(text, "%i", record.id);
    replaceWith(text, "%n", [&] { return convertTitle(record.title, nameTemplate); });
    replaceAll(text, "%l", record.columnL);
    replaceAll(text, "%s", record.columnS);
    replaceAll(text, "%p", record.columnP);
    replaceAll(text, "%g", record.columnG);
    replaceDates(text, record.releaseDate);
    replaceAll(text, "%d", record.releaseDate);
    replaceAll(text, "%m", record.machineCode);
    replaceAll(text, "%r", record.columnR);
    replaceWith(text, "%e", [&] { return basePath.empty() ? std::string() : extensionList(basePath, folderEntries); });
    return text;
}

std::string expandTemplate(const TitleRecord& record, const NameTemplate& nameTemplate, std::string_view basePath)
{
    // The folder is listed even when the pattern has no "%e"; a caller naming many images of one
    // folder can list it once and use the other overload.
    const std::vector<FolderEntry> entries = basePath.empty() ? std::vector<FolderEntry>() : entriesBeside(basePath);
    return expandTemplate(record, nameTemplate, basePath, entries);
}

}  // namespace bq
