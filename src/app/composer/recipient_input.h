// What a recipient field does with the text in its input after an edit:
// recipients to turn into chips, the text left in the input, or nothing
// committed (the text stays typed and suggestions are asked for it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::composer {

struct TypedText {
  // Recipient texts to commit, trimmed, in order; empty when the text stays.
  std::vector<std::string> commits;
  // What stays in the input.
  std::string remainder;
  // True when something was recognised (even if every piece was blank).
  bool committed = false;
  bool operator==(const TypedText&) const = default;
};

// A line feed, or a "," or ";" outside double quotes, cuts the text: every
// piece but the last is committed as one recipient, trimmed, and the last,
// trimmed, stays. Without one, a valid address followed by a blank, several
// plausible addresses separated by blanks, or a pasted "Name <address>" is
// committed whole.
TypedText interpret_typed_text(std::string_view text);

}  // namespace kelv::app::composer
