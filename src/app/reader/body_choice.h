// What the reader paints for a loaded message: its own HTML made safe; a
// plain text with quoted parts or a signature laid out as HTML, the quotes
// as blockquotes; or, for plain text without either, nothing: the text is
// shown as selectable text instead of a painted page.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/message.h"
#include "mailview/quotes/quote_text.h"
#include "mailview/render/requests.h"

namespace kelv::app::reader {

// Reply or forward by the subject's prefix, else neither.
mailview::quotes::SubjectKind subject_kind_of(const std::optional<std::string>& subject);

// The blocks as HTML: own text in <div>, quotes in a gmail_quote
// blockquote, the signature in a gmail_signature div; "&", "<" and ">"
// escaped, each line a block of its own with its white space kept, an empty
// line as high as a line of text. Text written for a fixed-width font is
// set in monospace.
std::string quoted_text_html(const std::vector<mailview::quotes::QuotePart>& parts, bool fixed_width = false);

struct BodyChoice {
  // The page to paint; none when the text is shown as it is.
  std::optional<std::string> html;
  // The same page with its remote addresses left in place (for the
  // reader's remote-content choice); empty when the page has none.
  std::string html_unblocked;
  // The text shown when nothing is painted; empty for an empty message.
  std::string plain_text;
  // That text was written for a fixed-width font (a patch, aligned columns).
  bool fixed_width = false;
};
BodyChoice choose_body(const core::records::MailDetail& detail);
// The text as the view shows it: line breaks without their carriage
// returns.
QString shown_text_of(std::string_view text);
// What stands for a page that could not be laid out: the message's own text
// part, else the text of its HTML.
std::string given_up_page_text(const core::records::MailDetail& detail);

// The texts a painted page shows around a forwarded message and a folded
// signature, in the user's language, as the `Reader` global gives them.
struct PageTexts {
  // "Forwarded by \u0001": the name takes the place of the marker.
  std::string forwarded_by;
  std::string forwarded_message;
  std::string subject_label;
  std::string to_label;
  std::string cc_label;
  std::string signature_label;
  // The window's language, for what the page draws of its own.
  int language = 0;
};
// What the render thread needs beside the HTML: the texts, the sender who
// forwarded, and whether the subject says reply or forward. The folds are
// the caller's.
mailview::render::RenderOptions page_options(const PageTexts& texts, const core::records::MailDetail& detail);

// The subject over the opened message: without its reply or forward
// prefixes (a list tag stays in front), runs of white space made single
// spaces; and the prefix it had: 0 none, 1 reply, 2 forward.
struct ShownSubject {
  std::string text;
  int reply_kind = 0;
};
ShownSubject shown_subject(std::string_view subject);

}  // namespace kelv::app::reader
