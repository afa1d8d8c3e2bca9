// Reply drafts of the open conversation saved on other devices: the draft
// messages of the conversation lying in the account's drafts folders that
// this device did not save, each with a preview line, and the composer's
// draft made from one of them when the user resumes it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/composer/compose_draft.h"
#include "core/records/message.h"
#include "core/storage/cache/conversation_queries.h"

namespace kelv::app::reply {

struct RemoteDraft {
  std::string folder;
  std::uint32_t uid = 0;
  std::string preview;
  bool operator==(const RemoteDraft&) const = default;
};

// A Message-ID trimmed and without its angle brackets.
std::string bare_message_id(std::string_view id);

// The conversation's messages held in one of `drafts_folders`, in order,
// without those whose Message-ID is among `own_copies` (the copies this
// device saved, bare); the preview is the snippet's first own line.
std::vector<RemoteDraft> remote_drafts(const std::vector<core::storage::ConversationMessage>& conversation,
                                       const std::set<std::string>& drafts_folders,
                                       const std::set<std::string>& own_copies);

// The composer's draft taking up a draft message: its recipients, subject
// and text, its Message-ID (so that a save replaces that copy), and the
// thread it answers.
composer::ComposeDraft draft_of_message(const core::records::MailDetail& message, const std::string& account_id,
                                        const std::string& from_address);

}  // namespace kelv::app::reply
