/*
 * Builds the header values and encoded bodies that the reaction and receipt builders paste into
 * their mails. Dates, addresses and encoded words come from the mime helpers, and this code
 * decides where the results are joined, folded or wrapped. Nothing is kept between calls;
 * randomness enters through the IdSource passed in.
 */
#include "core/mail/compose/outgoing_parts.h"

#include "core/mail/mime/address.h"
#include "core/mail/mime/date.h"
#include "core/mail/mime/encode.h"
#include "base/text/base64.h"
#include "base/text/small_text.h"

namespace kelv::core::mail::compose {

IdSource random_ids() {
  return {[] { return mime::random_uuid_hex(false); }, [] { return mime::random_uuid_hex(true); }};
}

std::string rfc2822_date(const LocalTime& t) { return mime::format_rfc5322(t.unix_seconds, t.offset_minutes); }

std::string base64_wrapped(std::string_view bytes) { return base::text::crlf_wrap(base::text::base64_encode(bytes), 76); }

std::string composed_message_id(std::string_view address, const IdSource& ids) {
  return "<" + ids.hex32() + "@" + mime::message_id_domain_of(address) + ">";
}

namespace {

std::string join_folded(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += "\r\n ";
    out += words[i];
  }
  return out;
}

}  // namespace

std::string sender_mailbox(std::string_view address, const std::optional<std::string>& display_name) {
  mime::Mailbox m;
  m.addr = std::string(address);
  if (display_name && !mime::trim_unicode(*display_name).empty()) m.name = *display_name;
  auto tokens = mime::mailbox_header_tokens(m);
  // Encoded words fold between them; a quoted name and the address stay on
  // one line.
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += tokens[i].starts_with("=?") && tokens[i - 1].starts_with("=?") ? "\r\n " : " ";
    out += tokens[i];
  }
  return out;
}

std::string encoded_header_value(std::string_view text) {
  // Length counts too: 901 printable ASCII characters are encoded as well, which gives the line
  // places to fold.
  if (mime::is_printable_ascii(text) && text.size() <= 900) return std::string(text);
  return join_folded(mime::encoded_words(text));
}

std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      // Steps over the LF of the pair, which would otherwise be written as a second line end.
      ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kelv::core::mail::compose
