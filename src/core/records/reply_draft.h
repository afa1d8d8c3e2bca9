// A reply the user has started under a message, kept so it can be taken up
// again (column `data` of `reply_drafts`; the draft commands' input; the web
// bridge's list of drafts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"
#include "core/records/security.h"

namespace kelv::core::records {

struct ReplyDraft {
  // Message-ID of the message answered, without angle brackets.
  std::string key;
  // Message-ID of the reply being written.
  std::string messageId;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::optional<std::string> inReplyTo;
  std::vector<std::string> references;
  std::string body;
  std::int64_t updatedAt = 0;
  // Kept on this device only (a reply to an encrypted message).
  bool localOnly = false;
  // The scheme of the encrypted message being answered.
  std::optional<Scheme> encrypted;
  bool operator==(const ReplyDraft&) const = default;
};

template <>
struct RecordInfo<ReplyDraft> {
  static constexpr std::string_view name = "ReplyDraft";
  static constexpr auto fields = std::tuple{
      field("key", &ReplyDraft::key),
      field("messageId", &ReplyDraft::messageId),
      field("to", &ReplyDraft::to),
      field("cc", &ReplyDraft::cc, Read::Default),
      field("subject", &ReplyDraft::subject),
      field("inReplyTo", &ReplyDraft::inReplyTo, Read::Optional),
      field("references", &ReplyDraft::references, Read::Default),
      field("body", &ReplyDraft::body),
      field("updatedAt", &ReplyDraft::updatedAt, Read::Default),
      field("localOnly", &ReplyDraft::localOnly, Read::Default, Write::OmitEmpty),
      field("encrypted", &ReplyDraft::encrypted, Read::Default, Write::OmitEmpty)};
};

}  // namespace kelv::core::records
