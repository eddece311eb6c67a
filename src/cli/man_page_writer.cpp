/*
 * Builds each manual page as one string: the title header first, then the sections appended in the
 * order they are to be read. The two page methods take options and descriptions from the CLI11
 * definitions and the prose from manualText(), whose key is the command's name, or empty for the
 * program's own page. Plain text goes through roffText() exactly once, directly or inside bold()
 * and italic(), while the macros around it are written raw. The methods only return text; saving
 * it under pageName() is left to the caller.
 */
#include "cli/man_page_writer.h"

#include "cli/manual_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>

namespace bq {
namespace {

// The code point of the UTF-8 sequence at text[at], and its length; a stray byte stands for itself.
std::pair<std::uint32_t, size_t> codePointAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte gives the length: 0xC3 means 2, 0xE2 means 3. A continuation byte (0x80 to
    // 0xBF) cannot start a sequence and counts as 1.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, so nothing past the end is
    // read.
    if (length == 1 || at + length > text.size()) return {lead, 1};
    // Keeps the lead's payload bits: for length 2 the mask is 0x1F, so C3 A9 gives 3, then (3 <<
    // 6) | 0x29 = 0xE9.
    std::uint32_t point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    return {point, length};
}

// Tells an option's dash from a hyphen by the byte before it. '-' is in the list so that the
// second dash of "--quiet" counts too, while the one in "read-only" does not.
bool startsWord(char previous)
{
    return previous == ' ' || previous == '(' || previous == '[' || previous == '|' || previous == ',' ||
           previous == '/' || previous == '-';
}

// "barrowquint-rename"; the program's own name for the overview.
std::string pageTitle(const std::string& command)
{
    return std::string(CommandLine::kProgram) + (command.empty() ? "" : "-" + command);
}

// Takes unescaped text: escaping twice would print the backslashes. It ends by returning to roman,
// not to the font before, so these calls cannot be nested.
std::string bold(std::string_view text)
{
    return "\\fB" + roffText(text) + "\\fR";
}
std::string italic(std::string_view text)
{
    return "\\fI" + roffText(text) + "\\fR";
}

// "-m, --machine MACHINE" in the fonts a manual uses.
std::string optionLabel(const CLI::Option& option)
{
    // A purely positional argument has no dashed name to show, so its value name stands alone.
    if (option.get_positional() && !option.nonpositional()) return italic(option.get_type_name());
    std::string label;
    for (const std::string& name : option.get_snames()) label += (label.empty() ? "" : ", ") + bold("-" + name);
    for (const std::string& name : option.get_lnames()) label += (label.empty() ? "" : ", ") + bold("--" + name);
    if (takesValue(option)) label += " " + italic(option.get_type_name());
    return label;
}

std::string namesOf(const std::set<CLI::Option*>& options)
{
    std::string names;
    // get_name() already carries its dashes, unlike the names in optionLabel().
    for (const CLI::Option* other : options) names += (names.empty() ? "" : ", ") + bold(other->get_name());
    return names;
}

// The option's help text, then what its definition says beyond it.
std::string optionBody(const CLI::Option& option)
{
    // The full stop is added here, so descriptions are written without one.
    std::string body = roffText(option.get_description()) + ".";
    if (!option.get_default_str().empty()) body += " Default: " + roffText(option.get_default_str()) + ".";
    if (option.get_required()) body += " Required.";
    if (!option.get_needs().empty()) body += " Needs " + namesOf(option.get_needs()) + ".";
    if (!option.get_excludes().empty()) body += " Not with " + namesOf(option.get_excludes()) + ".";
    return body;
}

std::string paragraphs(const std::vector<ManualParagraph>& list)
{
    std::string text;
    for (const ManualParagraph& paragraph : list) {
        // .TP takes the next line as the tag and what follows as the indented body, so the term
        // needs a line to itself.
        text += paragraph.term.empty() ? ".PP\n" : ".TP\n" + bold(paragraph.term) + "\n";
        text += roffText(paragraph.text) + "\n";
    }
    return text;
}

std::string sections(const std::vector<ManualSection>& list)
{
    std::string text;
    for (const ManualSection& section : list) text += ".SH " + section.title + "\n" + paragraphs(section.paragraphs);
    return text;
}

}  // namespace

std::string roffText(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto [point, length] = codePointAt(text, at);
        if (point == '\n') {
            out += '\n';
        } else if (point == '\\') {
            out += "\\e";
        } else if (point == '-' && (at == 0 || startsWord(text[at - 1]))) {
            // Looks back in the input, not in the output, where the byte before may belong to an
            // escape.
            out += "\\-";
        } else if ((point == '.' || point == '\'') && (out.empty() || out.back() == '\n')) {
            // A line starting with a dot or a quote would be read as a request; the zero-width \&
            // makes it text. Empty output counts as a line start, since the caller may put the
            // result there.
            out += "\\&";
            out += static_cast<char>(point);
        } else if (point < 0x80) {
            out += static_cast<char>(point);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(point));
            out += escape;
        }
        // Steps over the whole sequence; the length is at least 1, so the loop ends.
        at += length;
    }
    return out;
}

// Keeps a reference to the command line, which must outlive the writer, but its own copy of the
// version.
ManPageWriter::ManPageWriter(const CommandLine& commandLine, std::string version)
    : commandLine_(commandLine), version_(std::move(version))
{
}

std::string ManPageWriter::pageName(const std::string& command)
{
    return pageTitle(command) + ".1";
}

std::string ManPageWriter::header(const std::string& title) const
{
    std::string upper = title;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without hyphenation a file or option name is never split across lines.
    return ".TH " + roffText(upper) + " 1 \"\" \"" + roffText(version_) + "\" \"User Commands\"\n.nh\n";
}

std::string ManPageWriter::overviewPage() const
{
    const CLI::App& app = commandLine_.app();
    const ManualText text = manualText("");
    std::string page = header(pageTitle(""));
    page += ".SH NAME\n" + roffText(std::string(CommandLine::kProgram) + " - " + text.summary) + "\n";
    page += ".SH SYNOPSIS\n" + bold(CommandLine::kProgram) + " " + italic("COMMAND") + " [" + italic("OPTIONS") +
            "]\n.br\n" + bold(CommandLine::kProgram) + " " + bold("--help") + " | " + bold("--version") + "\n";
    // No full stop is added to the program's description, unlike a command's in commandPage().
    page += ".SH DESCRIPTION\n" + roffText(app.get_description()) + "\n" + paragraphs(text.description);
    page += ".SH COMMANDS\n";
    for (const CLI::App* command : commandLine_.commands()) {
        page += ".TP\n" + bold(command->get_name()) + "\n" + roffText(command->get_description()) + "; see " +
                bold(pageTitle(command->get_name())) + "(1).\n";
    }
    page += optionsSection(app);
    page += sections(text.sections);
    page += seeAlso("");
    return page;
}

std::string ManPageWriter::commandPage(const CLI::App& command) const
{
    const std::string& name = command.get_name();
    const ManualText text = manualText(name);
    std::string page = header(pageTitle(name));
    // The dash between name and summary follows a space, so roffText() writes it as \-, while the
    // one inside "barrowquint-rename" stays plain.
    page += ".SH NAME\n" +
            roffText(pageTitle(name) + " - " + (text.summary.empty() ? command.get_description() : text.summary)) +
            "\n";
    page += synopsis(command);
    page += ".SH DESCRIPTION\n" + roffText(command.get_description()) + ".\n" + paragraphs(text.description);
    page += optionsSection(command);
    if (!command.get_footer().empty()) page += ".SH FILES\n" + roffText(command.get_footer()) + "\n";
    page += sections(text.sections);
    page += seeAlso(name);
    return page;
}

std::string ManPageWriter::synopsis(const CLI::App& command) const
{
    std::string line = bold(std::string(CommandLine::kProgram) + " " + command.get_name());
    for (const CLI::Option* option : command.get_options()) {
        // Required options are spelled out before [OPTIONS], by their short name if they have one.
        // A nonpositional option has at least one name, so without a short one there is a long one
        // to take.
        if (option->get_required() && option->nonpositional()) {
            line += " " +
                    bold(option->get_snames().empty() ? "--" + option->get_lnames().front()
                                                      : "-" + option->get_snames().front()) +
                    " " + italic(option->get_type_name());
        }
    }
    line += " [" + italic("OPTIONS") + "]";
    // Positionals come last, in brackets when they may be left out.
    for (const CLI::Option* option : command.get_options()) {
        if (!option->nonpositional()) {
            const std::string positional = italic(option->get_type_name());
            line += option->get_required() ? " " + positional : " [" + positional + "]";
        }
    }
    return ".SH SYNOPSIS\n" + line + "\n";
}

std::string ManPageWriter::optionsSection(const CLI::App& command) const
{
    std::string text = ".SH OPTIONS\n";
    for (const CLI::Option* option : command.get_options()) {
        text += ".TP\n" + optionLabel(*option) + "\n" + optionBody(*option) + "\n";
    }
    return text;
}

std::string ManPageWriter::seeAlso(const std::string& except) const
{
    std::vector<std::string> names;
    // An empty name means the overview page, which must not refer to itself; a command's page
    // lists the program first.
    if (!except.empty()) names.emplace_back(CommandLine::kProgram);
    for (const CLI::App* command : commandLine_.commands()) {
        if (command->get_name() != except) names.push_back(pageTitle(command->get_name()));
    }
    std::string text = ".SH SEE ALSO\n";
    for (size_t i = 0; i < names.size(); ++i) text += bold(names[i]) + "(1)" + (i + 1 < names.size() ? ",\n" : "\n");
    return text;
}

}  // namespace bq
