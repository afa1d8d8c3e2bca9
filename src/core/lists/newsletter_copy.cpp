/*
 * Prepares the texts and messages of a newsletter; nothing here sends or stores them. The list and
 * subscriber objects are first read into plain structs, newsletter_copy combines these with the
 * subject and body, and build_newsletter_message turns the result into the finished message with
 * its envelope. The sender's own copy takes a separate way through newsletter_sent_copy and names
 * no subscriber.
 */
#include "core/lists/newsletter_copy.h"

#include "core/mail/security/address.h"
#include "core/mail/smtp/envelope.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/values.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::lists {

namespace {

using base::text::json_str_field;

// Trailing white space in the Unicode sense (form feeds and no-break
// spaces too) goes, so the footer always starts after one empty line.
std::string_view trim_end(std::string_view s) {
  // The trim works on both ends, but only its end is used, so leading space stays: for "  Hi \n"
  // the kept part starts at offset 2 with length 2, and the first 4 bytes, "  Hi", are returned.
  // An empty result is handled first because its pointer need not lie inside `s`.
  const std::string_view kept = base::text::trim_unicode_space(s);
  if (kept.empty()) return {};
  return s.substr(0, static_cast<std::size_t>(kept.data() - s.data()) + kept.size());
}

// The bytes are read as unsigned: where char is signed, the UTF-8 bytes of an accented letter
// would be negative and count as control characters. Tabs are refused too.
bool has_control(std::string_view v) {
  for (unsigned char c : v) {
    if (c < 32 || c == 127) return true;
  }
  return false;
}

}  // namespace

NewsletterList newsletter_list_of(const nlohmann::json& list, std::string_view fallback_name) {
  NewsletterList out;
  out.name = json_str_field(list, "name").value_or(std::string(fallback_name));
  out.list_id = json_str_field(list, "listId");
  out.command_address = json_str_field(list, "commandAddress");
  out.sender_name = json_str_field(list, "senderName");
  out.sender_address = json_str_field(list, "senderAddress");
  out.reply_to = json_str_field(list, "replyTo");
  if (!out.reply_to) out.reply_to = out.sender_address;
  return out;
}

std::optional<Subscriber> subscriber_of(const nlohmann::json& item) {
  auto id = json_str_field(item, "id");
  auto email = json_str_field(item, "email");
  auto link = json_str_field(item, "unsubscribeUrl");
  if (!id || !email || !link) return std::nullopt;
  return Subscriber{std::move(*id), std::move(*email), std::move(*link), json_str_field(item, "name")};
}

// The footer is French whatever the interface language, unlike the report in newsletter_sent_copy,
// which follows `lang`.
std::string newsletter_subscriber_text(std::string_view body, std::string_view list_name,
                                        std::string_view unsubscribe_url) {
  std::string out(trim_end(body));
  out += "\n\n\u2014\n";
  out += "Vous recevez « " + std::string(list_name) + " » parce que vous y êtes inscrit.\n";
  out += "Pour ne plus le recevoir : " + std::string(unsubscribe_url) + "\n";
  return out;
}

NewsletterCopy newsletter_copy(const records::Account& account, const NewsletterList& list,
                               const Subscriber& subscriber, std::string_view subject, std::string_view body) {
  NewsletterCopy copy;
  copy.mail.to = {mail::security::format_name_address(subscriber.email, subscriber.name)};
  copy.mail.subject = std::string(subject);
  copy.mail.bodyText = newsletter_subscriber_text(body, list.name, subscriber.unsubscribe_url);
  copy.options.sender_name = list.sender_name;
  // A reply address that differs from the account's own only in ASCII letter case sets no
  // Reply-To.
  if (list.reply_to && base::text::ascii_lower(*list.reply_to) != base::text::ascii_lower(account.email)) {
    copy.options.reply_to = list.reply_to;
  }
  copy.options.extra_headers =
      base::text::newsletter_list_headers(list.list_id.value_or(""), subscriber.unsubscribe_url, list.command_address);
  // The envelope takes the bare address, while the To header above may also carry the subscriber's
  // name.
  copy.envelope_to = {subscriber.email};
  return copy;
}

Result<mail::mime::BuiltMessage> build_newsletter_message(const records::Account& account,
                                                          const NewsletterCopy& copy) {
  // These values include text from the lists service, and a line break in one would begin a new
  // header line, so they are checked before the message is built.
  for (const auto& [name, value] : copy.options.extra_headers) {
    if (has_control(value)) return fail(CoreError::invalid("en-tête " + name + " : caractère de contrôle"));
  }
  if (copy.options.reply_to && has_control(*copy.options.reply_to)) {
    return fail(CoreError::invalid("en-tête Reply-To : caractère de contrôle"));
  }
  auto built = mail::mime::generate_message_id(account, copy.mail, &copy.options, {});
  // Two cases leave here: a failed build, and a copy without envelope addresses, which keeps the
  // message just as it was built.
  if (!built || copy.envelope_to.empty()) return built;
  auto envelope = mail::smtp::build_envelope(account.email, copy.envelope_to);
  if (!envelope) return fail(std::move(envelope.error()));
  // build_envelope can succeed without giving an envelope; the one already in the message then
  // stays.
  if (auto& smtp_envelope = *envelope) built->envelope = std::move(*smtp_envelope);
  return built;
}

records::NewEmail newsletter_sent_copy(const records::Account& account, const NewsletterList& list,
                                       std::string_view subject, std::string_view body, std::int64_t sent, int lang) {
  const int l = lang >= 0 ? lang : lang::ui_lang();
  const std::string who = base::texts::format(base::texts::CoreText::Lists_subscribers_of, l, list.name);
  const std::string report = base::texts::format(base::texts::CoreText::Lists_newsletter_sent_to_subscribers, l, sent, list.name);
  records::NewEmail m;
  // Without a sender address on the list, the copy is addressed to the account itself; the display
  // name is the sentence naming the list's subscribers.
  m.to = {mail::security::format_name_address(list.sender_address.value_or(account.email), who)};
  m.subject = std::string(subject);
  m.bodyText = std::string(trim_end(body)) + "\n\n\u2014\n" + report + "\n";
  return m;
}

}  // namespace kelv::core::lists
