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
#include "core/commands/messages/draft_check.h"
#include "core/records/message.h"
#include "core/storage/cache/conversation_queries.h"

namespace kelv::app::reply {

struct RemoteDraft {
  std::string folder;
  std::uint32_t uid = 0;
  std::string preview;
  // Where the message it answers lies in the conversation (uid 0: not
  // found there).
  std::string answered_folder;
  std::uint32_t answered_uid = 0;
  bool operator==(const RemoteDraft&) const = default;
};

// A Message-ID in the form ids are compared in (trim_angle_brackets): white
// space trimmed and every leading '<' and trailing '>' removed, so that an
// id another program wrote "<<id>>" or "<id" still meets its message.
std::string bare_message_id(std::string_view id);

// The drafts-only messages of the conversation opened at `folder` and
// `uid` (split_conversation_drafts: every copy in one of `drafts_folders`,
// the opened message never), in order, without those whose Message-ID is
// among `own_copies` (the copies this device saved, bare); the preview is
// the snippet's first own line. Each keeps the place of the message it
// answers (by its In-Reply-To, else its last reference) when that message
// is in the conversation outside the drafts folders.
std::vector<RemoteDraft> remote_drafts(const std::vector<core::storage::ConversationMessage>& conversation,
                                       std::string_view folder, std::uint32_t uid,
                                       const std::set<std::string>& drafts_folders,
                                       const std::set<std::string>& own_copies);

// The composer's draft taking up a draft message: its recipients, subject
// and text, its Message-ID (so that a save replaces that copy), and the
// thread it answers.
composer::ComposeDraft draft_of_message(const core::records::MailDetail& message, const std::string& account_id,
                                        const std::string& from_address);

// What the composer's draft made from a server draft does not keep, from
// the server's check of that draft (server_draft_losses), as content codes:
// 0 its formatting, 1 its attachments, 3 its Bcc recipients, 4 alone when
// the copy could not be read. The composer keeps the draft's Cc recipients,
// so that loss does not count here.
std::vector<int> unkept_by_composer(const std::vector<core::records::DraftExtra>& losses);

// The notice over a draft taken up from another device: unverified when
// the server's copy could not be fetched, else the parts it loses; empty
// when the draft is taken up whole.
std::string resumed_draft_notice(int language, bool fetched, const std::vector<int>& unkept);

// The draft taken up answers the message at the draft's answered place:
// sending it marks that message answered.
void link_answered_message(composer::ComposeDraft& draft, const RemoteDraft& remote, const std::string& account_id);

// The composer's draft of a draft taken up again: its text comes from the
// server's copy (`raw`, none when it could not be fetched) when the copy has
// one. Only a draft verified to be taken up whole (`unkept` known and empty)
// keeps its Message-ID, so that saving it replaces the copy; otherwise the
// original stays in the drafts folder untouched and this one is a copy.
composer::ComposeDraft resumed_draft(const core::records::MailDetail& message, const std::optional<std::string>& raw,
                                     const std::optional<std::vector<int>>& unkept, const std::string& account_id,
                                     const std::string& from_address);

}  // namespace kelv::app::reply
