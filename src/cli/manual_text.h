#pragma once

// The manual's prose that no option definition holds: what the program does, its exit status,
// files and environment, and each command's rules. Plain text; the page writer escapes it.

#include <string>
#include <string_view>
#include <vector>

namespace bq {

struct ManualParagraph {
    std::string term;  // the label of a tagged paragraph (an exit status, a file); empty for plain text
    std::string text;
};

struct ManualSection {
    std::string title;  // as the page shows it, "EXIT STATUS"
    std::vector<ManualParagraph> paragraphs;
};

struct ManualText {
    std::string summary;                       // the NAME line's few words; empty: the command's description
    std::vector<ManualParagraph> description;  // after the definitions' own description
    std::vector<ManualSection> sections;       // after the options
};

// For "" the overview page, barrowquint(1); else the page of that command.
ManualText manualText(std::string_view command);

}  // namespace bq
