// The texts a reply or a forward opens with, from the source message: its
// plain text, the subject, the attribution line and quoted body with the
// caret, the forward block, and who a reply or a reply to all goes to.
// Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/message.h"

namespace kelv::app::composer {

struct QuotedReply {
  std::string text;
  // Byte offset of the caret in `text`.
  std::size_t cursor = 0;
  bool operator==(const QuotedReply&) const = default;
};

struct ForwardLabels {
  std::string title, from_label, date_label, subject_label, to_label, cc_label;
};

// The plain part, or the HTML part as text when the plain part lost the
// HTML part's line breaks or is missing; line ends as "\n".
std::string message_body_text(const core::records::MailDetail& message);
// "Re: " or "Fwd: ", then the list tag and the subject without earlier
// reply and forward prefixes.
std::string reply_subject(const std::optional<std::string>& subject, bool forward);
// "Name <address>", the address alone, or `fallback` without a sender.
std::string sender_display_text(const core::records::MailDetail& message, std::string_view fallback);
// The date in local time as the language writes it ("fr", "en", "de", else
// ISO-like); empty outside the calendar's range.
std::string attribution_date_text(std::int64_t seconds, std::string_view language);
std::string attribution_line(std::string_view language, std::string_view date, std::string_view sender);
// Each line quoted; the caret above the quote (top posting) or below it.
QuotedReply quoted_reply_text(std::string_view attribution, std::string_view body, bool top_posting);
// Each line of a text (cut at LF) with its quote markers taken off: white
// space and ">" dropped from its start as long as a ">" comes, then the line
// trimmed. One result per line, empty ones included.
std::vector<std::string> unquote_lines(std::string_view text);
// The title, then the From, Date, Subject and To lines and, when the message
// had copies, a Cc line; a blank line and the message's text.
std::string forward_text(const core::records::MailDetail& message, std::string_view fallback,
                         std::string_view date_text, const ForwardLabels& labels);
// Bare addresses, own addresses and repeats left out.
std::vector<std::string> reply_recipients(const core::records::MailDetail& message,
                                          const std::vector<std::string>& own);
std::vector<std::string> reply_all_recipients(const core::records::MailDetail& message,
                                              const std::vector<std::string>& own);

// The redirected reply address and the sender's: a recipient taken from the
// list address or a Reply-To, Mail-Reply-To or Mail-Followup-To header that
// lies in another registrable domain than the sender.
struct ReplyNotice {
  std::string recipient;
  std::string sender;
  bool operator==(const ReplyNotice&) const = default;
};
std::optional<ReplyNotice> reply_redirect_notice(const core::records::MailDetail& message,
                                                 const std::vector<std::string>& recipients);
// The domain of the address (or the domain given) up to and with the label
// under its public suffix; a domain that is a public suffix itself, whole.
std::string registrable_domain(std::string_view address);
// Whether any recipient text holds the address, in any letter case.
bool recipients_contain_address(std::string_view address, const std::vector<std::string>& recipients);

}  // namespace kelv::app::composer
