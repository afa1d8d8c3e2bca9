// An emoji reaction (RFC 9078) sent to the author of a message: a
// multipart/mixed mail whose first part carries the emoji with the
// disposition "reaction" and whose second part is a readable text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/mail/compose/outgoing_parts.h"
#include "core/records/message.h"

namespace kelv::core::mail::compose {

struct ReactionMail {
  std::string message_id;  // with angle brackets
  std::string to;          // the original sender's address
  std::string text;        // the whole message, CR LF line ends
};

// At least one emoji code point and at most 16 characters.
bool reaction_is_valid(std::string_view text);

// Every "<" and ">" removed, trimmed, lower-cased: the form in which
// message identifiers are compared.
std::string normalize_id_key(std::string_view text);

// Fails (plain-message kind) on 0 or more than 5 reactions or an invalid
// one, an unusable sender address, or a message without a usable
// Message-ID, checked in that order. `lang` is the language of the mail's
// human part.
Result<ReactionMail> build_reaction_mail(std::string_view account_email, const std::optional<std::string>& display_name,
                                         const records::MailDetail& message, const std::vector<std::string>& reactions,
                                         const LocalTime& sent_at, int lang, const IdSource& ids = random_ids());

}  // namespace kelv::core::mail::compose
