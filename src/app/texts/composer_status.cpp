/*
 * Turns a composer notice's number into the sentence to show, in two steps. send_status_text first
 * tries a switch, which takes the kinds that put values into their sentence or borrow a key from
 * the shared texts. Other kinds fall through to kFixed, a table indexed by the kind itself, so a
 * row's position is its number. draft_save_text stands apart and picks one of two finished
 * sentences.
 */
#include "app/texts/composer_status.h"

#include "app/texts/builders.h"
#include "app/texts/failure_texts.h"
#include "app/texts/catalogue.h"

#include <iterator>
#include <optional>

namespace kelv::app::texts {

namespace {

// Fixed sentences by kind; no key for a kind built elsewhere.
constexpr std::optional<TextKey> kFixed[37] = {
    std::nullopt,
    std::nullopt,
    TextKey::ComposerStatus_sent,
    TextKey::ComposerStatus_reply_sent,
    TextKey::ComposerStatus_sending_cancelled,
    std::nullopt,
    std::nullopt,
    TextKey::ComposerStatus_sent_copy_failed,
    TextKey::ComposerStatus_sent_no_sent_folder,
    std::nullopt,
    TextKey::ComposerStatus_draft_deleted,
    TextKey::ComposerStatus_draft_deleted_here_only,
    TextKey::ComposerStatus_quote_removed,
    TextKey::ComposerStatus_quote_altered,
    std::nullopt,
    TextKey::ComposerStatus_no_recipient,
    std::nullopt,
    std::nullopt,
    TextKey::ComposerStatus_encrypted_to_list,
    std::nullopt,
    TextKey::ComposerStatus_saving_draft,
    TextKey::ComposerStatus_draft_saved_on_server,
    TextKey::ComposerStatus_draft_kept_here,
    TextKey::ComposerStatus_draft_kept_here_unreachable,
    TextKey::ComposerStatus_draft_kept_here_no_drafts_folder,
    TextKey::ComposerStatus_draft_kept_here_no_recipient,
    TextKey::ComposerStatus_draft_kept_here_encrypted_reply,
    std::nullopt,
    std::nullopt,
    std::nullopt,
    std::nullopt,
    TextKey::ComposerStatus_event_needs_title,
    std::nullopt,
    std::nullopt,
    TextKey::ComposerStatus_no_guest,
    std::nullopt,
    TextKey::ComposerStatus_invitation_attachments,
};

// The label alone, or the label and the failure detail joined by the
// language's colon. A detail that is a failure cause word is given as the
// cause's sentence; any other detail goes in unchanged.
std::string label_with(Lang lang, TextKey label, std::string_view t) {
  if (t.empty()) return std::string(text(label, lang));
  // With t "failure:timed_out" the part after the colon is the sentence for TimedOut; with "disk
  // full" it is those two words.
  return label_and_detail_text(lang, text(label, lang), failure_part(lang, t));
}

}  // namespace

// The roles of t, d and n depend on the kind, and a kind ignores those it has no use for. A kind
// handled here has an empty row in kFixed, so the two must be changed together.
std::string send_status_text(Lang lang, int kind, std::string_view t, std::string_view d, int n) {
  switch (kind) {
    case 1: return format(TextKey::ComposerStatus_sending, lang, t);
    case 5: return label_with(lang, TextKey::ComposerStatus_message_not_sent, t);
    case 6: return label_with(lang, TextKey::ComposerStatus_reply_not_sent, t);
    // Already worded by the caller, so this one does not follow a later change of language.
    case 9: return std::string(t);
    case 14: return invalid_address_text(lang, t);
    case 16: return format(TextKey::ComposerStatus_attach_failed, lang, t, d);
    case 17: return format(TextKey::ComposerStatus_attachment_too_large, lang, t, d);
    case 19: return mailing_started_text(lang, t, n, d);
    case 27: return format(TextKey::ComposerStatus_reopen_failed, lang, t);
    case 28: return invitation_sent_text(lang, n);
    case 29: return invitation_update_sent_text(lang, n);
    case 30: return invitation_not_sent_text(lang, t);
    case 32: return std::string(text(TextKey::SharedTexts_event_end_before_start_error, lang));
    case 33: return std::string(text(TextKey::SharedTexts_video_link_https_error, lang));
    case 35: return std::string(text(TextKey::SharedTexts_invalid_guest_address_error, lang));
    default: break;
  }
  // Checked before indexing, since the kind arrives as a plain int: -1 or 37 gives the empty text
  // instead of a read outside the table.
  if (kind < 0 || kind >= static_cast<int>(std::size(kFixed))) return {};
  const auto& fixed = kFixed[kind];
  // Within the table's range, kind 0 is the one that ends here: it has neither a case above nor a
  // key.
  if (!fixed) return {};
  return std::string(text(*fixed, lang));
}

std::string draft_save_text(Lang lang, bool saved) {
  return std::string(text(saved ? TextKey::ComposerStatus_draft_saved : TextKey::ComposerStatus_draft_not_saved, lang));
}

}  // namespace kelv::app::texts
