// Folders, addresses and attachments: the records stored in the folder cache
// and in the address and attachment columns of the message cache, and
// carried inside message details.
//
// The stored texts are also read by SQL (json_each over `to_json`, LIKE on
// `attachments_json`): member names, the array shape and the unescaped "/"
// are part of the stored format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

enum class FolderRole : std::uint8_t { Inbox, Sent, Drafts, Trash, Spam, Archive, Other };

template <>
struct EnumInfo<FolderRole> {
  static constexpr std::string_view name = "FolderRole";
  static constexpr std::array<std::string_view, 7> names{"inbox", "sent", "drafts", "trash",
                                                          "spam", "archive", "other"};
};

struct Folder {
  std::string name;
  std::string displayName;
  std::uint32_t unread = 0;
  std::uint32_t total = 0;
  FolderRole role = FolderRole::Inbox;
  bool selectable = true;
  bool operator==(const Folder&) const = default;
};

template <>
struct RecordInfo<Folder> {
  static constexpr std::string_view name = "Folder";
  static constexpr auto fields = std::tuple{
      field("name", &Folder::name),
      field("displayName", &Folder::displayName),
      field("unread", &Folder::unread),
      field("total", &Folder::total),
      field("role", &Folder::role),
      field("selectable", &Folder::selectable, Read::Default)};
};

struct EmailAddress {
  std::optional<std::string> name;
  std::string addr;
  bool operator==(const EmailAddress&) const = default;
};

template <>
struct RecordInfo<EmailAddress> {
  static constexpr std::string_view name = "EmailAddress";
  static constexpr auto fields = std::tuple{
      field("name", &EmailAddress::name, Read::Optional),
      field("addr", &EmailAddress::addr)};
};

struct Attachment;

struct AttachedMessage {
  std::optional<EmailAddress> from;
  std::vector<EmailAddress> to;
  std::vector<EmailAddress> cc;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> bodyText;
  std::optional<std::string> bodyHtml;
  std::vector<Attachment> attachments;
  bool operator==(const AttachedMessage&) const;
};

struct Attachment {
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  std::optional<std::string> contentId;
  std::optional<std::string> contentBase64;
  // For an attached message, its parsed form.
  std::optional<AttachedMessage> message;
  bool operator==(const Attachment&) const = default;
};

// An image the message body shows in place: it has a content id and an
// "image/" type (ASCII case ignored). The list does not count it as an
// attachment, and the cache keeps its content.
inline bool is_inline_image(const Attachment& a) {
  if (!a.contentId) return false;
  constexpr std::string_view kImage = "image/";
  if (a.mime.size() < kImage.size()) return false;
  for (std::size_t i = 0; i < kImage.size(); ++i) {
    char c = a.mime[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kImage[i]) return false;
  }
  return true;
}

inline bool AttachedMessage::operator==(const AttachedMessage& o) const {
  return from == o.from && to == o.to && cc == o.cc && subject == o.subject && date == o.date &&
         bodyText == o.bodyText && bodyHtml == o.bodyHtml && attachments == o.attachments;
}

template <>
struct RecordInfo<AttachedMessage> {
  static constexpr std::string_view name = "AttachedMessage";
  static constexpr auto fields = std::tuple{
      field("from", &AttachedMessage::from, Read::Optional),
      field("to", &AttachedMessage::to, Read::Default),
      field("cc", &AttachedMessage::cc, Read::Default),
      field("subject", &AttachedMessage::subject, Read::Optional),
      field("date", &AttachedMessage::date, Read::Optional),
      field("bodyText", &AttachedMessage::bodyText, Read::Optional),
      field("bodyHtml", &AttachedMessage::bodyHtml, Read::Optional),
      field("attachments", &AttachedMessage::attachments, Read::Default)};
};

template <>
struct RecordInfo<Attachment> {
  static constexpr std::string_view name = "Attachment";
  static constexpr auto fields = std::tuple{
      field("name", &Attachment::name),
      field("mime", &Attachment::mime),
      field("size", &Attachment::size),
      field("contentId", &Attachment::contentId, Read::Default),
      field("contentBase64", &Attachment::contentBase64, Read::Optional),
      field("message", &Attachment::message, Read::Default, Write::OmitEmpty)};
};

}  // namespace kelv::core::records
