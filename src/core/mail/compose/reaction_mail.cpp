/*
 * Turns a received message and a few emoji into a complete mail to its author. Everything that can
 * refuse the mail is checked first, so text is only assembled once the reactions, the recipient
 * and the target identifier have passed. The target then feeds both threading headers, and the
 * emoji go into two parts: alone in the first, and with a short quote of the original body in the
 * second.
 */
#include "core/mail/compose/reaction_mail.h"

#include "core/mail/mime/encode.h"
#include "core/mail/smtp/wire.h"
#include "base/text/header_text.h"
#include "base/text/neighbour_helpers.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"
#include "base/texts/core_texts.h"

namespace kelv::core::mail::compose {

bool reaction_is_valid(std::string_view text) { return base::text::is_emoji_token(text); }

// Brackets go before the trimming, so blanks just inside them disappear too: "< AbC@Host >"
// becomes "abc@host".
std::string normalize_id_key(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '<' && c != '>') s += c;
  return base::text::lower_full(base::text::trim_unicode_space(s));
}

namespace {

bool has_any(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// Keeps a subject whose text before the first colon is a known reply prefix, so prefixes don't
// pile up. "RE : budget" stays as it is, "Budget: re" becomes "Re: Budget: re", and a missing
// subject gives "Re: ".
std::string reply_subject(const std::optional<std::string>& subject) {
  const std::string s = subject.value_or("");
  auto colon = s.find(':');
  if (colon != std::string::npos) {
    std::string_view head = mime::trim_unicode(std::string_view(s).substr(0, colon));
    auto prefix = mime::ascii_lower(head);
    for (std::string_view p : {"re", "aw", "sv", "ref", "antw", "r\xc3\xa9" "f"})
      if (prefix == p) return s;
  }
  return "Re: " + s;
}

std::string quote_of(const std::optional<std::string>& body) {
  std::string joined;
  std::string_view b = body ? std::string_view(*body) : std::string_view();
  std::size_t pos = 0;
  // The bound includes the end of the text, so an empty body takes one round with an empty line
  // and leaves by the break.
  while (pos <= b.size()) {
    auto nl = b.find('\n', pos);
    std::string_view line = b.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    line = mime::trim_unicode(line);
    // Blank lines and lines already quoted are left out: "Hi", "> old", "", "Bye" become "Hi Bye".
    if (!line.empty() && line.front() != '>') {
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // The limit counts code points, not bytes, so the cut never lands inside a UTF-8 sequence. At
  // 120 the text is returned whole; at 121 the first 120 are kept and an ellipsis follows.
  auto cps = base::text::code_points(joined);
  if (cps.size() <= 120) return joined;
  std::size_t p = 0;
  for (int i = 0; i < 120; ++i) (void)base::text::next_code_point(joined, p);
  return joined.substr(0, p) + "\xe2\x80\xa6";
}

}  // namespace

Result<ReactionMail> build_reaction_mail(std::string_view account_email, const std::optional<std::string>& display_name,
                                         const records::MailDetail& message, const std::vector<std::string>& reactions,
                                         const LocalTime& sent_at, int lang, const IdSource& ids) {
  bool valid = !reactions.empty() && reactions.size() <= 5;
  for (const auto& r : reactions) valid = valid && reaction_is_valid(r);
  if (!valid) return fail(CoreError::message(base::texts::CoreText::Compose_invalid_reaction));

  std::string to;
  if (message.from) to = std::string(mime::trim_unicode(message.from->addr));
  // The address is written as it stands into "To: <...>", so a bracket or line break in it would
  // change the header.
  if (to.empty() || to.find('@') == std::string::npos || has_any(to, "<>\r\n") || !smtp::check_envelope_address(to))
    return fail(CoreError::message(base::texts::CoreText::Compose_unreadable_sender));

  std::string target = message.messageId ? base::text::strip_angle_brackets(*message.messageId) : std::string();
  if (target.empty() || has_any(target, "<>\r\n "))
    return fail(CoreError::message(base::texts::CoreText::Compose_message_without_an_id_cannot_react));

  std::string reaction_text;
  for (const auto& r : reactions) reaction_text += (reaction_text.empty() ? "" : " ") + r;

  std::vector<std::string> refs;
  // Identifiers holding a line break are dropped one by one, without refusing the mail; the others
  // keep their order.
  for (const auto& r : message.references) {
    auto s = base::text::strip_angle_brackets(r);
    if (s.find_first_of("\r\n") == std::string::npos) refs.push_back(std::move(s));
  }
  // The target closes the list unless it is already somewhere in it, in which case it keeps its
  // place. The comparison is exact, case included. References a and b with target c give "<a>",
  // "<b>", "<c>", each after the first on its own folded line.
  bool present = false;
  for (const auto& r : refs) present = present || r == target;
  if (!present) refs.push_back(target);
  std::string references;
  for (std::size_t i = 0; i < refs.size(); ++i) references += (i ? "\r\n <" : "<") + refs[i] + ">";

  const std::string quote = quote_of(message.bodyText);
  std::string human;
  // A body with nothing to quote leaves the emoji alone in the readable part.
  if (quote.empty()) {
    human = reaction_text + "\r\n";
  } else {
    human = reaction_text + base::texts::c_text(base::texts::CoreText::Compose_u000d_n_u000d_nin_reaction_to, lang) +
            quote + base::texts::c_text(base::texts::CoreText::Compose_u000d_n, lang);
  }

  ReactionMail m;
  // The identifier takes the first hex32 value and the boundary the second; a fixed test source
  // has to supply them in that order.
  m.message_id = composed_message_id(account_email, ids);
  m.to = to;
  const std::string boundary = "kelvaran-reaction-" + ids.hex32();
  // An alias of the result's text, so each append below lands in the mail that is returned.
  std::string& out = m.text;
  out += "From: " + sender_mailbox(account_email, display_name) + "\r\n";
  out += "To: <" + to + ">\r\n";
  out += "Subject: " + encoded_header_value(reply_subject(message.subject)) + "\r\n";
  out += "Date: " + rfc2822_date(sent_at) + "\r\n";
  out += "Message-ID: " + m.message_id + "\r\n";
  out += "In-Reply-To: <" + target + ">\r\nReferences: " + references + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  // The reaction part has to stay first, and its decoded body holds only the emoji and a line end.
  out += "--" + boundary +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: reaction\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n";
  out += base64_wrapped(reaction_text + "\r\n");
  out += "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64_wrapped(human);
  out += "\r\n--" + boundary + "--\r\n";
  return m;
}

}  // namespace kelv::core::mail::compose
