#pragma once

#include "naming/name_template.h"

#include <string>
#include <string_view>

namespace bq {

// Brings a title to the widths the template's options ask for: every character first to full
// width, then each class whose option is off back to half width. The nine characters a file
// name cannot hold in half width stay full width. Everything from the first "Disc" on is kept
// as it is, so that disc numbers stay recognisable. Stateless.
std::string convertTitle(std::string_view title, const NameTemplate& options);

}  // namespace bq
