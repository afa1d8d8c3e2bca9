// One subscriber's copy of a newsletter, and the copy the sender keeps:
// the text with its French footer (the list and the subscriber's own
// unsubscribe link), the list headers, the list's sender name and Reply-To.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/mail/mime/writer.h"
#include "core/records/account.h"

namespace kelv::core::lists {

// What the sender reads of the list object (string fields; any other type
// counts as absent).
struct NewsletterList {
  std::string name;
  std::optional<std::string> list_id;  // the List-Id value
  std::optional<std::string> command_address;
  std::optional<std::string> sender_name;
  std::optional<std::string> reply_to;  // replyTo, else senderAddress
  std::optional<std::string> sender_address;
};
// `fallback_name` when the object has no `name`.
NewsletterList newsletter_list_of(const nlohmann::json& list, std::string_view fallback_name);

struct Subscriber {
  std::string id, email, unsubscribe_url;
  std::optional<std::string> name;
};
// None when the subscriber lacks `id`, `email` or `unsubscribeUrl`.
std::optional<Subscriber> subscriber_of(const nlohmann::json& item);

// The body, its trailing white space removed, then the footer.
std::string newsletter_subscriber_text(std::string_view body, std::string_view list_name,
                                        std::string_view unsubscribe_url);

struct NewsletterCopy {
  records::NewEmail mail;
  mail::mime::OutgoingOptions options;
  // The addresses the copy is sent to, as the lists service gives them (the
  // subscriber's own); the sender's own copy, kept but never sent, has none.
  std::vector<std::string> envelope_to;
};
NewsletterCopy newsletter_copy(const records::Account& account, const NewsletterList& list,
                               const Subscriber& subscriber, std::string_view subject, std::string_view body);

// Built with a fresh Message-ID; refused when a header value would carry
// a line break or another control character. A copy with envelope
// addresses is sent to exactly those, from the account's address: one that
// is not a bare address refuses the copy rather than being guessed at.
Result<mail::mime::BuiltMessage> build_newsletter_message(const records::Account& account,
                                                          const NewsletterCopy& copy);

// The sender's own copy: to the list's subscribers by name, reporting how
// many were sent to.
records::NewEmail newsletter_sent_copy(const records::Account& account, const NewsletterList& list,
                                       std::string_view subject, std::string_view body, std::int64_t sent, int lang);

}  // namespace kelv::core::lists
