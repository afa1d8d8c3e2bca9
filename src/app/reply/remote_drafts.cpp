#include "app/reply/remote_drafts.h"

#include <algorithm>

#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"

namespace kelv::app::reply {

namespace {

std::string address_text(const core::records::EmailAddress& a) {
  if (a.name && !a.name->empty()) return *a.name + " <" + a.addr + ">";
  return a.addr;
}

}  // namespace

std::string bare_message_id(std::string_view id) {
  std::string s(helpers::trim_whitespace(id));
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return s;
}

std::vector<RemoteDraft> remote_drafts(const std::vector<core::storage::ConversationMessage>& conversation,
                                       const std::set<std::string>& drafts_folders,
                                       const std::set<std::string>& own_copies) {
  std::vector<RemoteDraft> out;
  for (const auto& m : conversation) {
    if (!drafts_folders.contains(m.item.folder)) continue;
    const auto id = bare_message_id(m.item.messageId.value_or(""));
    if (!id.empty() && own_copies.contains(id)) continue;
    out.push_back({m.item.folder, m.item.uid, helpers::draft_preview(m.item.snippet.value_or(""))});
  }
  return out;
}

composer::ComposeDraft draft_of_message(const core::records::MailDetail& message, const std::string& account_id,
                                        const std::string& from_address) {
  auto draft = composer::new_draft(account_id, from_address);
  for (const auto& a : message.to) draft.to.push_back(address_text(a));
  for (const auto& a : message.cc) draft.cc.push_back(address_text(a));
  draft.cc_shown = !draft.cc.empty();
  draft.subject = message.subject.value_or("");
  draft.body = message.bodyText.value_or("");
  draft.initial_body = draft.body;
  draft.signature_enabled = false;
  if (message.messageId && !bare_message_id(*message.messageId).empty())
    draft.message_id = bare_message_id(*message.messageId);
  if (!message.references.empty()) {
    composer::DraftSource source;
    source.references = message.references;
    source.in_reply_to = message.references.back();
    source.account_id = account_id;
    draft.source = std::move(source);
  }
  return draft;
}

}  // namespace kelv::app::reply
