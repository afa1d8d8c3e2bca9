// What the reader paints for a loaded message: its own HTML made safe; a
// plain text with quoted parts or a signature laid out as HTML, the quotes
// as blockquotes; or, for plain text without either, nothing: the text is
// shown as selectable text instead of a painted page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/message.h"
#include "mailview/quotes/quote_text.h"

namespace kelv::app::reader {

// Reply or forward by the subject's prefix, else neither.
mailview::quotes::SubjectKind subject_kind_of(const std::optional<std::string>& subject);

// The blocks as HTML: own text in <div>, quotes in a gmail_quote
// blockquote, the signature in a gmail_signature div; "&", "<" and ">"
// escaped and line breaks as <br>.
std::string quoted_text_html(const std::vector<mailview::quotes::QuotePart>& parts);

struct BodyChoice {
  // The page to paint; none when the text is shown as it is.
  std::optional<std::string> html;
  // The same page with its remote addresses left in place (for the
  // reader's remote-content choice); empty when the page has none.
  std::string html_unblocked;
  // The text shown when nothing is painted; empty for an empty message.
  std::string plain_text;
};
BodyChoice choose_body(const core::records::MailDetail& detail);

}  // namespace kelv::app::reader
