// What the reader shows of a received message: its text and HTML bodies and
// its attachments, with TNEF containers opened, digests laid out as text
// (RFC 1153) and attached messages summarised down to three levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/mime/records.h"
#include "base/text/digest.h"
#include "base/text/neighbour_helpers.h"

namespace kelv::core::mail::mime {

struct Bodies {
  std::optional<std::string> text;
  std::optional<std::string> html;
};
Bodies message_bodies(const ParsedMessage& m);

// The role a folder name suggests, as a record value.
FolderRole folder_role_by_name(std::string_view name);

// Digests (RFC 1153): the messages of multipart/digest parts, at most
// base::text::kMaxDigestParts of them, and one entry per message.
using base::text::DigestEntry;
std::vector<std::size_t> digest_message_parts(const ParsedMessage& m);
// The last 50 bracketed ids of References (or of In-Reply-To without them).
std::vector<std::string> references_tail(const ParsedMessage& m);
DigestEntry digest_entry_of(const ParsedMessage& m);

struct BodyContents {
  std::vector<Attachment> attachments;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

inline constexpr std::uint32_t kMaxAttachedDepth = 3;

BodyContents extract_contents(const ParsedMessage& m, bool include_content);
Attachment attachment_record(std::string name, std::string mime, std::optional<std::string> content_id,
                             std::string_view bytes, bool include_content,
                             std::optional<AttachedMessage> message);
std::pair<std::string, std::string> part_name_and_mime(const Part& p);
std::optional<std::string> part_content_id(const Part& p);
std::optional<AttachedMessage> attached_message_of_part(const Part& p, std::uint32_t depth);
AttachedMessage attached_message_summary(const ParsedMessage& m, std::uint32_t depth);
Attachment nested_attachment_record(const Part& p, std::uint32_t depth);
std::optional<EmailAddress> email_address_of(const AddressItem& a);

// A file name that is safe to create and to show (the text library's).
using base::text::safe_file_name;

}  // namespace kelv::core::mail::mime
