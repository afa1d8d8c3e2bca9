/*
 * Builds the core's send and save records from a draft, and a draft from a stored record. The two
 * directions differ on the signature: it is added to the body when sending but left out of the
 * saved one, so a draft taken up again does not carry it twice. A draft that answers no message
 * needs ensure_message_id before draft_key or reply_draft_of, or its key is empty. The remaining
 * functions compare recipients and text without changing the draft.
 */
#include "app/composer/compose_draft.h"

#include "app/composer/body_texts.h"
#include "app/composer/recipient_texts.h"

#include "app/helpers/trim.h"
#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace {

bool blank(std::string_view s) { return base::text::trim_unicode_space(s).empty(); }

// Text still in the input counts as one more recipient, so a message sent before the entry was
// confirmed does not lose it. It works on a copy, and the draft keeps both the entries and the
// typed text.
std::vector<std::string> with_typed(std::vector<std::string> entries, std::string_view typed) {
  const auto t = base::text::trim_unicode_space(typed);
  if (!t.empty()) entries.emplace_back(t);
  return entries;
}

}  // namespace

ComposeDraft new_draft(std::string account_id, std::string from_address) {
  ComposeDraft d;
  d.account_id = std::move(account_id);
  d.from_address = std::move(from_address);
  return d;
}

std::optional<core::records::Scheme> source_scheme(const ComposeDraft& draft) {
  if (!draft.source) return std::nullopt;
  // The numbers are those documented at source_encryption; any value but 0 and 1 gives no scheme.
  switch (draft.source->source_encryption) {
    case 0: return core::records::Scheme::Smime;
    case 1: return core::records::Scheme::Openpgp;
    default: return std::nullopt;
  }
}

bool draft_stays_local(const ComposeDraft& draft) { return source_scheme(draft).has_value(); }

std::string body_with_signature(const ComposeDraft& draft) {
  // When disabled, the body is returned byte for byte; appending a signature trims its end.
  if (!draft.signature_enabled) return draft.body;
  return append_signature(draft.body, draft.signature);
}

core::records::NewEmail new_email_of(const ComposeDraft& draft) {
  core::records::NewEmail m;
  m.to = with_typed(draft.to, draft.to_text);
  m.cc = with_typed(draft.cc, draft.cc_text);
  m.bcc = with_typed(draft.bcc, draft.bcc_text);
  m.subject = draft.subject;
  m.bodyText = body_with_signature(draft);
  for (const auto& a : draft.attachments) m.attachments.push_back({a.name, a.mime, a.path});
  // A forward can have a source too, but only a reply may carry the thread's headers.
  if (draft.source && draft.source->kind == 0) {
    m.inReplyTo = draft.source->in_reply_to;
    m.references = draft.source->references;
  }
  m.requestReadReceipt = draft.request_read_receipt;
  m.requestDeliveryNotification = draft.request_delivery_notification;
  return m;
}

std::optional<core::records::ForwardRef> forward_ref_of(const ComposeDraft& draft) {
  // The original is named by account, folder and uid; its text is not copied into the reference.
  if (!draft.forward) return std::nullopt;
  return core::records::ForwardRef{draft.forward->account_id, draft.forward->folder, draft.forward->uid,
                                   draft.forward->as_attachment};
}

void ensure_message_id(ComposeDraft& draft) {
  // An existing ID is kept, because for a new message the draft's key is derived from it: a fresh
  // one at each save would store a fresh copy.
  if (!draft.message_id.empty()) return;
  draft.message_id = std::string(helpers::trim_angle_brackets(core::mail::mime::message_id_domain(draft.from_address)));
}

std::string draft_key(const ComposeDraft& draft) {
  // The key it was stored under wins, so later saves keep addressing the same copy. Otherwise the
  // ID is reduced to one form: "<A1.B2>" becomes "a1.b2".
  if (draft.saved_copy) return draft.saved_copy->key;
  if (draft.source && draft.source->kind == 0 && draft.source->in_reply_to) {
    return base::text::lower_full(helpers::trim_angle_brackets(*draft.source->in_reply_to));
  }
  return base::text::lower_full(helpers::trim_angle_brackets(draft.message_id));
}

core::records::ReplyDraft reply_draft_of(const ComposeDraft& draft) {
  core::records::ReplyDraft r;
  r.key = draft_key(draft);
  r.messageId = std::string(helpers::trim_angle_brackets(draft.message_id));
  r.to = with_typed(draft.to, draft.to_text);
  r.cc = with_typed(draft.cc, draft.cc_text);
  r.subject = draft.subject;
  // The body as typed, without the signature that new_email_of adds.
  r.body = draft.body;
  if (draft.source && draft.source->kind == 0) {
    r.inReplyTo = draft.source->in_reply_to;
    r.references = draft.source->references;
  }
  r.encrypted = source_scheme(draft);
  r.localOnly = draft_stays_local(draft);
  return r;
}

ComposeDraft draft_from_saved(std::string account_id, std::string from_address, const core::records::ReplyDraft& saved) {
  auto d = new_draft(std::move(account_id), std::move(from_address));
  d.to = saved.to;
  d.cc = saved.cc;
  d.cc_shown = !saved.cc.empty();
  d.subject = saved.subject;
  d.body = saved.body;
  // The restored text becomes the reference for body_unchanged, so the draft counts as unedited
  // until the user types.
  d.initial_body = saved.body;
  d.message_id = saved.messageId;
  // From here on draft_key returns the stored key.
  d.saved_copy = SavedDraftRef{saved.key, saved.messageId};
  // The thread it answers and its encryption choice, either one alone.
  if (saved.inReplyTo || saved.encrypted) {
    // The kind stays 0, a reply, even when only the encryption choice was saved. Folder and uid
    // stay at their defaults, as the record gives none.
    DraftSource s;
    s.in_reply_to = saved.inReplyTo;
    s.references = saved.references;
    s.account_id = d.account_id;
    // Must mirror the numbers source_scheme reads; without a saved scheme the default 2 remains.
    if (saved.encrypted) s.source_encryption = *saved.encrypted == core::records::Scheme::Smime ? 0 : 1;
    d.source = std::move(s);
  }
  return d;
}

bool restored_reply_all(const std::vector<std::string>& to, const std::vector<std::string>& reply,
                        const std::vector<std::string>& reply_all) {
  const auto keys = [](const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(recipient_address(r));
    return out;
  };
  const auto all = keys(reply_all);
  // Addresses are compared in order. With reply {a} and reply-all {a, b}, a To of {a, b} gives
  // true; when both sets are equal the answer is false, as nothing tells them apart.
  return all != keys(reply) && all == keys(to);
}

bool recipients_edited(const ComposeDraft& d) {
  // Without the two starting sets there is nothing to compare with.
  if (!d.reply_sets) return false;
  if (!d.cc.empty() || !d.bcc.empty()) return true;
  // The same texts have the same addresses, and a list of another length
  // other ones: the addresses are read only when neither tells (a reply
  // to a hundred thousand is checked at every change of its view).
  const auto& [reply, reply_all] = *d.reply_sets;
  if (d.to == reply || d.to == reply_all) return false;
  // With sets of 1 and 4 entries, a To of 3 is edited, whatever its addresses.
  if (d.to.size() != reply.size() && d.to.size() != reply_all.size()) return true;
  const auto keys = [](const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(recipient_address(r));
    return out;
  };
  const auto to = keys(d.to);
  // Order counts here: {b, a} differs from {a, b}.
  return to != keys(reply) && to != keys(reply_all);
}

bool has_recipient(const ComposeDraft& d) {
  return !d.to.empty() || !d.cc.empty() || !d.bcc.empty() || !blank(d.to_text) || !blank(d.cc_text) ||
         !blank(d.bcc_text);
}

bool may_become_invitation(const ComposeDraft& d) {
  // Any value but 2 refuses, so an unknown number counts as encrypted here although source_scheme
  // gives no scheme for it.
  return !d.forward && (!d.source || d.source->source_encryption == kNotEncrypted);
}

bool body_unchanged(const ComposeDraft& draft, std::string_view body) { return body == draft.initial_body; }

// White space alone counts as nothing, while text typed in a recipient field is enough to make the
// draft worth keeping.
bool draft_is_empty(const ComposeDraft& d) { return blank(d.subject) && blank(d.body) && !has_recipient(d); }

}  // namespace kelv::app::composer
