// Small translated lists and lookups of the main window: the link
// resolution error sentence and the keyboard-shortcut help rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"

namespace kelv::app::texts {

// The sentence for an error code of the link-resolution service, matched
// exactly; the empty code gets the generic sentence, a code without a
// sentence is shown as it came. The link dialog passes the "?" it stores
// for an answer without a code as the empty code.
std::string resolve_error_text(Lang lang, std::string_view code);

struct ShortcutRow {
  std::string label;
  std::vector<std::string> keys;  // alternatives, shown side by side
  friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

// The sixteen rows of the shortcut help, in order.
std::vector<ShortcutRow> keyboard_shortcut_list(Lang lang);

}  // namespace kelv::app::texts
