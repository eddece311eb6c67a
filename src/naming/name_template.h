#pragma once

#include "database/title_record.h"
#include "platform/folder_listing.h"

#include <span>
#include <string>
#include <string_view>

namespace bq {

// A name template and the width options of the title. Built once per job; immutable.
struct NameTemplate {
    std::string pattern;  // text with % placeholders
    bool fullWidthKatakana = false;
    bool fullWidthDigits = false;
    bool fullWidthLetters = false;
    bool fullWidthSymbols = false;
    bool fullWidthSpaces = false;
};

// The template owned and missing lists name their titles with.
NameTemplate listTemplate();

// The new base name of an image: the placeholders %i %n %l %s %p %g %D %d %m %r %e replaced, in
// this order, by the record's columns, each value with "\" and "/" made full width so that a
// name never reaches into another folder. A value inserted by one placeholder is searched by
// the later ones, never by its own. %e lists the files of basePath; an empty basePath gives
// an empty %e.
std::string expandTemplate(const TitleRecord& record, const NameTemplate& nameTemplate, std::string_view basePath);

// The same with the entries of the image's folder already listed.
std::string expandTemplate(const TitleRecord& record, const NameTemplate& nameTemplate, std::string_view basePath,
                           std::span<const FolderEntry> folderEntries);

// What is wrong with a template before any name is made of it.
enum class TemplateProblem {
    None,
    Empty,               // every name would be empty
    UnknownPlaceholder,  // a "%" and a letter that is no placeholder, which would stay in the names
};

struct TemplateCheck {
    TemplateProblem problem = TemplateProblem::None;
    std::string placeholder;  // the unknown one, "%" and its letter
};

// Checks a template as expandTemplate reads it: "%" and a placeholder letter is replaced, "%D"
// takes the character after it as its separator (at the very end it stands alone), and a "%"
// before anything but a letter ("%%", "100%", "% ") is kept as it is.
TemplateCheck checkTemplate(std::string_view pattern);

// The date with a separator between year, month and day (YYMMDD or YYYYMMDD); a separator
// "/" or a date of another length gives the date as stored.
std::string formatDate(std::string_view date, std::string_view separator);

// The extensions of the files named basePath + ".*" (without regard to case), joined by "+",
// in listing order.
std::string extensionList(std::string_view basePath);
std::string extensionList(std::string_view basePath, std::span<const FolderEntry> folderEntries);

}  // namespace bq
