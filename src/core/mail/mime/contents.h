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

namespace kelv::core::mail::mime {

struct Bodies {
  std::optional<std::string> text;
  std::optional<std::string> html;
};
Bodies message_bodies(const ParsedMessage& m);

std::string mime_from_file_name(std::string_view name);
// The role a folder name suggests (English, French and German words).
FolderRole folder_role_by_name(std::string_view name);

// Digests (RFC 1153).
struct DigestEntry {
  std::vector<std::string> references;
  std::string body;
  std::optional<std::string> from;
  std::optional<std::string> date;
  std::optional<std::string> subject;
  std::optional<std::string> message_id;
};
inline constexpr std::size_t kMaxDigestMessages = 1000;
std::vector<std::size_t> digest_message_parts(const ParsedMessage& m);
std::string digest_text(const std::optional<std::string>& preamble, const std::vector<DigestEntry>& entries);
std::string digest_body_text(std::string_view text);
std::string fold_header_value(std::string_view text);
std::optional<std::string> bracket_bare_id(std::string_view text);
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

// A file name that is safe to create: the last path segment, without
// control characters; "attachment" when nothing usable is left.
std::string safe_file_name(std::string_view name);

}  // namespace kelv::core::mail::mime
