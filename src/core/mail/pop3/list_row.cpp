#include "core/mail/pop3/list_row.h"

#include "base/text/index_text.h"
#include "base/text/unicode.h"
#include "core/mail/category/heuristic_category.h"
#include "core/records/secured_parts.h"

namespace kelv::core::mail::pop3 {

namespace {

// Words split at white space, joined with one space, cut to the first
// kSnippetChars characters.
std::optional<std::string> snippet_of(std::string_view source) {
  std::string out;
  std::size_t chars = 0;
  bool gap = false;
  std::size_t pos = 0;
  while (pos < source.size() && chars < kSnippetChars) {
    const std::size_t start = pos;
    const char32_t cp = base::text::next_code_point(source, pos);
    if (base::text::is_white_space(cp)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) {
      out.push_back(' ');
      if (++chars == kSnippetChars) break;
    }
    gap = false;
    if (cp == U'\uFFFD' && source.substr(start, pos - start) != "\xEF\xBF\xBD")
      out.append("\xEF\xBF\xBD");  // a malformed byte stays visible, as valid UTF-8
    else
      out.append(source.substr(start, pos - start));
    ++chars;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

records::MailListItem list_item_from_detail(const records::MailDetail& d) {
  records::MailListItem item;
  item.uid = d.uid;
  item.folder = d.folder;
  item.messageId = d.messageId;
  item.subject = d.subject;
  item.seen = d.seen;
  item.flagged = d.flagged;
  item.receivedAt = d.date;
  if (d.from) {
    item.fromName = d.from->name;
    item.fromAddr = d.from->addr;
  }
  item.to = d.to;
  // An inline-encrypted body previews the words before its armour, if
  // any, never the ciphertext.
  if (d.bodyText)
    item.snippet = snippet_of(records::text_before_armoured_message(*d.bodyText));
  else if (d.bodyHtml)
    item.snippet = snippet_of(records::text_before_armoured_message(base::text::html_to_index_text(*d.bodyHtml)));
  if (d.reaction)
    item.kind = "reaction";
  else if (d.calendar && d.calendar->method == "REPLY" && !d.calendar->comment)
    item.kind = "calendar-reply";
  category::CategoryInput in;
  if (item.fromAddr) in.sender = *item.fromAddr;
  if (item.subject) in.subject = *item.subject;
  item.category = std::string(category::category_name(category::heuristic_category(in)));
  // Neither an image the text shows nor a part of a secured message's
  // envelope is a file of its sender.
  for (std::size_t i = 0; i < d.attachments.size(); ++i)
    if (!records::is_inline_image(d.attachments[i]) && !records::is_security_attachment(d, i)) {
      item.hasAttachments = true;
      break;
    }
  return item;
}

}  // namespace kelv::core::mail::pop3
