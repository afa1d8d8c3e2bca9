/*
 * Finds the draft messages of a conversation that this device did not save, and turns a stored
 * draft message into the composer's draft. A listed draft carries the place of the message it
 * answers; resumed_draft builds the composer's draft through draft_of_message, puts the text of
 * the fetched source over it and settles whether the Message-ID stays. link_answered_message comes
 * after that, since it adds the answered place to the source the draft already has. The functions
 * share no state: what they need comes in as arguments.
 */
#include "app/reply/remote_drafts.h"

#include <algorithm>

#include "app/composer/body_texts.h"
#include "app/helpers/script_text.h"
#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"
#include "app/reader/reader_entries.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "core/mail/imap/detail.h"
#include "base/text/header_text.h"

namespace kelv::app::reply {

namespace {

// An empty name counts as none, so the text is "a@b" and not " <a@b>".
std::string address_text(const core::records::EmailAddress& a) {
  if (a.name && !a.name->empty()) return *a.name + " <" + a.addr + ">";
  return a.addr;
}

// "a, b and c" in the interface language.
std::string listed(texts::Lang lang, const std::vector<std::string>& parts) {
  // French is the fallback: a language other than English or German joins with "et".
  return helpers::natural_list_text(parts, lang == texts::Lang::En ? "and" : lang == texts::Lang::De ? "und" : "et");
}

}  // namespace

std::vector<int> unkept_by_composer(const std::vector<core::records::DraftExtra>& losses) {
  std::vector<int> out;
  for (auto loss : losses) {
    // The codes left decide more than the notice: a check that reports nothing but Cc recipients
    // gives an empty list, which resumed_draft takes as a whole draft whose Message-ID may stay.
    if (loss == core::records::DraftExtra::CcRecipients) continue;
    out.push_back(static_cast<int>(loss));
  }
  return out;
}

std::string resumed_draft_notice(int language, bool fetched, const std::vector<int>& unkept) {
  const auto lang = texts::language_of(language);
  // A failed fetch goes first: without the server's copy an empty `unkept` would otherwise read as
  // a draft taken up whole and give no notice.
  if (!fetched) return texts::unverified_draft_text(lang);
  if (unkept.empty()) return {};
  std::vector<std::string> parts;
  for (int code : unkept) parts.push_back(texts::draft_content_label(lang, code));
  return texts::draft_loss_text(lang, listed(lang, parts));
}

composer::ComposeDraft resumed_draft(const core::records::MailDetail& message, const std::optional<std::string>& raw,
                                     const std::optional<std::vector<int>>& unkept, const std::string& account_id,
                                     const std::string& from_address) {
  // The stored message's text is the starting point and stays when there is no source, the source
  // does not parse or its text is blank.
  auto draft = draft_of_message(message, account_id, from_address);
  if (raw) {
    auto source = core::mail::imap::parse_email_detail(message.uid, message.folder, *raw, true, false);
    if (source) {
      const auto& text = source->bodyText;
      // Without the blank check, a source whose text is only white space would wipe the body
      // already taken from the stored message.
      if (text && !helpers::trim_whitespace(*text).empty()) {
        // The source's lines end as mail lines do; the editor's with "\n".
        draft.body = composer::unify_line_ends(*text);
        // Both texts move together, so the draft still starts with a body equal to its initial
        // one, as draft_of_message left it.
        draft.initial_body = draft.body;
      }
    }
  }
  // Only a draft verified to be taken up whole keeps its Message-ID, so
  // that saving replaces the stored copy; any other (not verified, not
  // whole, or without an id) loses it and gets a new one in the sender's
  // domain when it is first saved, and the original stays.
  const auto id = helpers::given_text_or_sender_domain(
      draft.message_id.empty() ? std::nullopt : std::optional<std::string_view>(draft.message_id), unkept.has_value(),
      unkept ? unkept->size() : 0, from_address);
  // An unknown check passes a count of 0, the same as a whole draft; the has_value flag passed
  // beside it is what tells the two apart.
  if (id.second) draft.message_id.clear();
  return draft;
}

std::string bare_message_id(std::string_view id) { return std::string(helpers::trim_angle_brackets(id)); }

std::vector<RemoteDraft> remote_drafts(const std::vector<core::storage::ConversationMessage>& conversation,
                                       std::string_view folder, std::uint32_t uid,
                                       const std::set<std::string>& drafts_folders,
                                       const std::set<std::string>& own_copies) {
  std::vector<RemoteDraft> out;
  const auto apart =
      reader::split_conversation_drafts(conversation, folder, uid, {drafts_folders.begin(), drafts_folders.end()});
  for (const auto& m : apart.drafts_only) {
    const auto id = bare_message_id(m.item.messageId.value_or(""));
    // A draft without a Message-ID cannot be matched with this device's copies, so it stays in the
    // list.
    if (!id.empty() && own_copies.contains(id)) continue;
    RemoteDraft d{m.item.folder, m.item.uid, helpers::draft_preview(m.item.snippet.value_or("")), {}, 0};
    std::string answered = bare_message_id(m.item.inReplyTo.value_or(""));
    // With no usable In-Reply-To, references a, b, c make c the answered message.
    if (answered.empty() && !m.item.references.empty()) answered = bare_message_id(m.item.references.back());
    // An empty id must not enter the search: it would equal that of a conversation message without
    // a Message-ID and link the draft to the wrong one.
    if (!answered.empty()) {
      for (const auto& other : conversation) {
        // Copies in drafts folders are passed over, so the link does not lead to another draft.
        if (drafts_folders.contains(other.item.folder)) continue;
        if (bare_message_id(other.item.messageId.value_or("")) != answered) continue;
        d.answered_folder = other.item.folder;
        d.answered_uid = other.item.uid;
        // The first match in conversation order wins when the answered message lies in several
        // folders.
        break;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

void link_answered_message(composer::ComposeDraft& draft, const RemoteDraft& remote, const std::string& account_id) {
  if (remote.answered_uid == 0 || remote.answered_folder.empty()) return;
  // A source made from the draft's references keeps them and its in_reply_to; only the place and
  // kind are written over. A new one knows just the account and that place.
  if (!draft.source) {
    draft.source.emplace();
    draft.source->account_id = account_id;
  }
  draft.source->folder = remote.answered_folder;
  draft.source->uid = remote.answered_uid;
  draft.source->kind = 0;
}

composer::ComposeDraft draft_of_message(const core::records::MailDetail& message, const std::string& account_id,
                                        const std::string& from_address) {
  auto draft = composer::new_draft(account_id, from_address);
  for (const auto& a : message.to) draft.to.push_back(address_text(a));
  for (const auto& a : message.cc) draft.cc.push_back(address_text(a));
  draft.cc_shown = !draft.cc.empty();
  draft.subject = message.subject.value_or("");
  draft.body = composer::unify_line_ends(message.bodyText.value_or(""));
  draft.initial_body = draft.body;
  draft.signature_enabled = false;
  // An id that is nothing but brackets, such as "<>", counts as none and leaves the Message-ID as
  // new_draft set it.
  if (message.messageId && !bare_message_id(*message.messageId).empty())
    draft.message_id = bare_message_id(*message.messageId);
  if (!message.references.empty()) {
    // The last reference is the message answered; the ones before it stay
    // the draft's references (the writer adds the answered one after them).
    composer::DraftSource source;
    // References a, b, c give a, b here and c as in_reply_to; a single reference gives an empty
    // list. The check above keeps end() - 1 valid.
    source.references.assign(message.references.begin(), message.references.end() - 1);
    source.in_reply_to = bare_message_id(message.references.back());
    source.account_id = account_id;
    draft.source = std::move(source);
  }
  return draft;
}

}  // namespace kelv::app::reply
