// Cached messages as the rest of the program sees them: a row of a message
// list, a whole message for the reader, and the unread server messages not
// yet in the cache that the folder synchronisation remembers
// (settings "uncached_unseen:<...>").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/calendar.h"
#include "core/records/codec.h"
#include "core/records/mail.h"
#include "core/records/meta.h"
#include "core/records/security.h"

namespace kelv::core::records {

// Written into value trees only. A row leaves out its trailing members from
// `category` on when they are absent, empty, 0 or false.
struct MailListItem {
  std::uint32_t uid = 0;
  std::string folder;
  std::optional<std::string> messageId;
  std::optional<std::string> fromName;
  std::optional<std::string> fromAddr;
  std::optional<std::string> subject;
  std::optional<std::string> snippet;
  std::optional<std::int64_t> receivedAt;
  bool seen = false;
  bool flagged = false;
  bool hasAttachments = false;
  std::optional<std::string> category;
  std::vector<std::string> labels;
  std::optional<std::string> kind;
  std::optional<std::string> inReplyTo;
  std::vector<std::string> references;
  std::optional<std::string> threadId;
  std::uint32_t threadSize = 0;
  bool answered = false;
  bool forwarded = false;
  std::optional<std::string> priority;
  std::optional<std::int64_t> expires;
  // The To recipients, for the rows of the Sent and Drafts folders, which
  // name them instead of the user. Not part of the value-tree form.
  std::vector<EmailAddress> to;
  bool operator==(const MailListItem&) const = default;
};

template <>
struct RecordInfo<MailListItem> {
  static constexpr std::string_view name = "MailListItem";
  static constexpr auto fields = std::tuple{
      field("uid", &MailListItem::uid),
      field("folder", &MailListItem::folder),
      field("messageId", &MailListItem::messageId, Read::Optional),
      field("fromName", &MailListItem::fromName, Read::Optional),
      field("fromAddr", &MailListItem::fromAddr, Read::Optional),
      field("subject", &MailListItem::subject, Read::Optional),
      field("snippet", &MailListItem::snippet, Read::Optional),
      field("receivedAt", &MailListItem::receivedAt, Read::Optional),
      field("seen", &MailListItem::seen),
      field("flagged", &MailListItem::flagged),
      field("hasAttachments", &MailListItem::hasAttachments),
      field("category", &MailListItem::category, Read::Default, Write::OmitEmpty),
      field("labels", &MailListItem::labels, Read::Default, Write::OmitEmpty),
      field("kind", &MailListItem::kind, Read::Default, Write::OmitEmpty),
      field("inReplyTo", &MailListItem::inReplyTo, Read::Default, Write::OmitEmpty),
      field("references", &MailListItem::references, Read::Default, Write::OmitEmpty),
      field("threadId", &MailListItem::threadId, Read::Default, Write::OmitEmpty),
      field("threadSize", &MailListItem::threadSize, Read::Default, Write::OmitEmpty),
      field("answered", &MailListItem::answered, Read::Default, Write::OmitEmpty),
      field("forwarded", &MailListItem::forwarded, Read::Default, Write::OmitEmpty),
      field("priority", &MailListItem::priority, Read::Default, Write::OmitEmpty),
      field("expires", &MailListItem::expires, Read::Default, Write::OmitEmpty)};
};

// The reaction a message carries: its emoji and the Message-ID it reacts to.
struct MessageReaction {
  std::vector<std::string> emoji;
  std::optional<std::string> target;
  bool operator==(const MessageReaction&) const = default;
};

template <>
struct RecordInfo<MessageReaction> {
  static constexpr std::string_view name = "MessageReaction";
  static constexpr auto fields = std::tuple{
      field("emoji", &MessageReaction::emoji),
      field("target", &MessageReaction::target, Read::Optional)};
};

// Written into value trees only.
struct MailDetail {
  std::uint32_t uid = 0;
  std::string folder;
  std::optional<std::string> messageId;
  std::vector<std::string> references;
  std::optional<EmailAddress> from;
  std::vector<EmailAddress> to;
  std::vector<EmailAddress> cc;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> bodyText;
  std::optional<std::string> bodyHtml;
  std::vector<Attachment> attachments;
  bool seen = false;
  bool flagged = false;
  // Where the sender asks a read receipt to go; absent when none is asked.
  std::optional<std::string> receiptTo;
  bool mdnSent = false;
  std::optional<CalendarInvite> calendar;
  // A calendar file that would have been the invitation, refused by the
  // limits before it was read (only when no invitation was read).
  std::optional<CalendarRefused> calendarRefused;
  std::optional<MessageReaction> reaction;
  MailMeta meta;
  MailSecurity security;
  bool operator==(const MailDetail&) const = default;
};

template <>
struct RecordInfo<MailDetail> {
  static constexpr std::string_view name = "MailDetail";
  static constexpr auto fields = std::tuple{
      field("uid", &MailDetail::uid),
      field("folder", &MailDetail::folder),
      field("messageId", &MailDetail::messageId, Read::Optional),
      field("references", &MailDetail::references),
      field("from", &MailDetail::from, Read::Optional),
      field("to", &MailDetail::to),
      field("cc", &MailDetail::cc),
      field("subject", &MailDetail::subject, Read::Optional),
      field("date", &MailDetail::date, Read::Optional),
      field("bodyText", &MailDetail::bodyText, Read::Optional),
      field("bodyHtml", &MailDetail::bodyHtml, Read::Optional),
      field("attachments", &MailDetail::attachments),
      field("seen", &MailDetail::seen),
      field("flagged", &MailDetail::flagged),
      field("receiptTo", &MailDetail::receiptTo, Read::Optional),
      field("mdnSent", &MailDetail::mdnSent),
      field("calendar", &MailDetail::calendar, Read::Default, Write::OmitEmpty),
      field("calendarRefused", &MailDetail::calendarRefused, Read::Default, Write::OmitEmpty),
      field("reaction", &MailDetail::reaction, Read::Default, Write::OmitEmpty),
      field("meta", &MailDetail::meta),
      field("security", &MailDetail::security)};
};

struct Uncached {
  std::uint32_t uid = 0;
  bool hidden = false;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::vector<std::string> references;
  bool operator==(const Uncached&) const = default;
};

template <>
struct RecordInfo<Uncached> {
  static constexpr std::string_view name = "Uncached";
  static constexpr auto fields = std::tuple{
      field("uid", &Uncached::uid),
      field("hidden", &Uncached::hidden),
      field("message_id", &Uncached::message_id, Read::Optional),
      field("in_reply_to", &Uncached::in_reply_to, Read::Optional),
      field("references", &Uncached::references, Read::Default)};
};

}  // namespace kelv::core::records
