// The message being written in the composer, as the user-interface thread
// holds it from the moment a composer opens until it is sent, discarded or
// closed, and the records built from it for the core: the message to send
// and the draft to save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/account.h"
#include "core/records/outcomes.h"
#include "core/records/reply_draft.h"
#include "core/records/security.h"
#include "shim/lifetimebound.h"

namespace kelv::app::composer {

struct DraftAttachment {
  std::string name;
  std::string mime;
  std::string path;
  std::uint64_t size = 0;
  bool operator==(const DraftAttachment&) const = default;
};

// The message a draft answers (kind 0) or forwards (kind 1).
struct DraftSource {
  std::vector<std::string> references;
  std::optional<std::string> in_reply_to;
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  // The generated reply text, kept only when the source arrived encrypted.
  std::optional<std::string> protected_quote;
  // The redirected reply address and the sender address.
  std::optional<std::pair<std::string, std::string>> reply_notice;
  std::uint8_t kind = 0;
  // 0 S/MIME, 1 OpenPGP, 2 not encrypted.
  std::uint8_t source_encryption = 2;
  bool operator==(const DraftSource&) const = default;
};

struct ForwardSource {
  std::string account_id;
  std::string folder;
  std::string forward_text;
  std::string eml_name;
  std::uint64_t attachment_count = 0;
  std::uint32_t uid = 0;
  bool as_attachment = false;
  bool operator==(const ForwardSource&) const = default;
};

// The identity of the saved copy: the stored draft's key and Message-ID.
struct SavedDraftRef {
  std::string key;
  std::string copy_id;
  bool operator==(const SavedDraftRef&) const = default;
};

inline constexpr std::uint8_t kNotEncrypted = 2;

struct ComposeDraft {
  std::string account_id;
  std::string from_address;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body;
  std::string initial_body;
  std::vector<DraftAttachment> attachments;
  std::string inline_quote;
  std::optional<std::string> signature;
  std::optional<DraftSource> source;
  std::optional<ForwardSource> forward;
  std::optional<SavedDraftRef> saved_copy;
  // The Message-ID the saved copies carry, made before the first save.
  std::string message_id;
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> reply_sets;
  bool signature_enabled = true;
  bool quote_removed = false;
  bool dsn_available = false;
  bool inline_reply = false;
  bool reply_all = false;
  std::string to_text, cc_text, bcc_text;
  bool cc_shown = false, bcc_shown = false;
  bool request_read_receipt = false;
  bool request_delivery_notification = false;
  // A note of the draft that the reply in place shows above its editor.
  std::string inline_note;
  bool operator==(const ComposeDraft&) const = default;

  std::vector<std::string>& field(int index) { return index == 0 ? to : index == 1 ? cc : bcc; }
  const std::vector<std::string>& field(int index) const KELV_LIFETIMEBOUND { return index == 0 ? to : index == 1 ? cc : bcc; }
};

ComposeDraft new_draft(std::string account_id, std::string from_address);

// The scheme the answered message was encrypted with, if any.
std::optional<core::records::Scheme> source_scheme(const ComposeDraft& draft);

// The body as sent: the typed body and, when enabled, the signature.
std::string body_with_signature(const ComposeDraft& draft);

// The message for the core's send command.
core::records::NewEmail new_email_of(const ComposeDraft& draft);
std::optional<core::records::ForwardRef> forward_ref_of(const ComposeDraft& draft);

// Gives the draft a Message-ID (without angle brackets) at its sender's
// domain when it has none yet.
void ensure_message_id(ComposeDraft& draft);

// The key a saved copy is stored under: the answered message's Message-ID
// (without brackets, lower-case), else the draft's own Message-ID.
std::string draft_key(const ComposeDraft& draft);
// Whether the draft's saved copies stay on this device: a reply to (or a
// forward of) an encrypted message never goes to the server's Drafts folder.
bool draft_stays_local(const ComposeDraft& draft);
// The record the core's draft commands store.
core::records::ReplyDraft reply_draft_of(const ComposeDraft& draft);
// A stored draft taken up again in the composer.
ComposeDraft draft_from_saved(std::string account_id, std::string from_address, const core::records::ReplyDraft& saved);
// A reply whose recipients are neither of the two sets it could start with
// (the sender's, everyone's), by address, or that has copy recipients.
bool recipients_edited(const ComposeDraft& d);
// Whether a reply draft taken up again goes to everyone: its To list is
// the reply-all list and that list differs from the plain reply's.
bool restored_reply_all(const std::vector<std::string>& to, const std::vector<std::string>& reply,
                        const std::vector<std::string>& reply_all);

// Whether `body` (the composer's live text) is still, byte for byte, the
// body the draft was created with.
bool body_unchanged(const ComposeDraft& draft, std::string_view body);
// Whether a new message holds nothing worth keeping: no subject, body or
// recipient (entries or typed text).
bool draft_is_empty(const ComposeDraft& draft);
// Whether any recipient field holds a recipient or typed text.
bool has_recipient(const ComposeDraft& draft);
// Whether the draft may turn into an event invitation: not a forward (the
// forwarded message would be dropped) and not a reply to encrypted mail
// (the invitation and its personal message go out unencrypted).
bool may_become_invitation(const ComposeDraft& draft);

}  // namespace kelv::app::composer
