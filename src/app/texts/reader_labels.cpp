/*
 * Builds the reader's labels and sentences from catalogue keys: fixed texts are copied out, texts
 * with values go through format, and counted ones choose between a singular and a plural key.
 * Codes arriving as doubles are matched with same_code, while signature status codes are plain
 * integers used in a switch and a table. Larger texts are composed from smaller functions here, as
 * the attachment caption is from the kind label and the security sentence from the status text.
 * The functions share only constant tables, so they can be called in any order.
 */
#include "app/texts/reader_labels.h"

#include <algorithm>
#include <optional>

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/status_texts.h"

namespace kelv::app::texts {

namespace {

// The position is the kind number, so a new kind goes at the end and the loop bound in
// attachment_kind_label grows with it. Entry 0 is the plain file, which also serves unknown kinds.
constexpr TextKey kKinds[] = {
    TextKey::ReaderLabels_kind_file,
    TextKey::ReaderLabels_kind_pdf,
    TextKey::ReaderLabels_kind_image,
    TextKey::ReaderLabels_kind_document,
    TextKey::ReaderLabels_kind_spreadsheet,
    TextKey::ReaderLabels_kind_presentation,
    TextKey::ReaderLabels_kind_archive,
    TextKey::ReaderLabels_kind_audio,
    TextKey::ReaderLabels_kind_video,
    TextKey::ReaderLabels_kind_text,
    TextKey::ReaderLabels_kind_invitation,
};

// Own sentences by code; codes 5, 10, 11, 15 and 16 are shared texts.
constexpr std::optional<TextKey> kStatus[] = {
    TextKey::ReaderLabels_status_signature_intact,
    TextKey::ReaderLabels_status_unknown_authority,
    TextKey::ReaderLabels_status_not_for_signing,
    TextKey::ReaderLabels_status_not_valid_then,
    TextKey::ReaderLabels_status_revoked,
    std::nullopt,
    TextKey::ReaderLabels_status_unknown_key,
    TextKey::ReaderLabels_status_key_not_certified,
    TextKey::ReaderLabels_status_weak_algorithm,
    TextKey::ReaderLabels_status_no_gnupg,
    std::nullopt,
    std::nullopt,
    TextKey::ReaderLabels_status_encrypted_smime,
    TextKey::ReaderLabels_status_encrypted_gnupg,
    TextKey::ReaderLabels_status_encrypted_no_openpgp,
};

// Copies the catalogue text into a string the caller owns. It suits only keys without values to
// fill in; those with values go through format.
std::string own(Lang lang, TextKey key) { return std::string(text(key, lang)); }

}  // namespace

std::string me_label(Lang lang) { return std::string(text(TextKey::SharedTexts_me_label, lang)); }

std::string header_field_label(Lang lang, double kind) {
  static constexpr TextKey kRows[] = {
      TextKey::ReaderLabels_field_to,
      TextKey::ReaderLabels_field_cc,
      TextKey::ReaderLabels_field_from,
      TextKey::ReaderLabels_field_on_behalf,
      TextKey::ReaderLabels_field_list,
      TextKey::ReaderLabels_field_importance,
      TextKey::ReaderLabels_field_sender_time,
  };
  // The bound must match the seven rows. Kind 5 gives the importance label; 7, -1 or 2.5 matches
  // no row and gives the folders label.
  for (int k = 0; k < 7; ++k) {
    if (same_code(kind, k)) return own(lang, kRows[k]);
  }
  return own(lang, TextKey::ReaderLabels_field_folders);
}

// Only two levels can be expressed: false means low importance, not normal, so a message of normal
// importance must be kept from reaching this call.
std::string importance_label(Lang lang, bool high) {
  if (high) return std::string(text(TextKey::SharedTexts_important_label, lang));
  return own(lang, TextKey::ReaderLabels_low_importance);
}

std::string mailing_list_label(Lang lang, std::string_view name, bool has_archive) {
  std::string out = mailing_list_title_text(lang, name);
  // The separator is added together with the archives label, so a list without an archive leaves
  // no dangling dot after its title.
  if (has_archive) {
    out += " \u00b7 ";
    out += text(TextKey::ReaderLabels_list_archives, lang);
  }
  return out;
}

std::string label_value_text(Lang lang, std::string_view label, std::string_view value) {
  return format(TextKey::ReaderLabels_label_value, lang, label, value);
}

std::string open_in_text(Lang lang, std::string_view service) {
  return format(TextKey::ReaderLabels_open_in, lang, service);
}

std::string react_with_text(Lang lang, std::string_view emoji) {
  return format(TextKey::ReaderLabels_react_with, lang, emoji);
}

// These codes are numbered apart from those of signature_status_text, although four texts are
// shared: 5, 6, 8 and 9 here give the same sentences as 10, 11, 5 and 15 there. A code must not be
// passed from one function to the other without being translated.
std::string sender_check_text(Lang lang, double code, std::string_view d) {
  auto shared = [lang](TextKey key) { return std::string(text(key, lang)); };
  if (same_code(code, 0)) return shared(TextKey::ReaderLabels_sender_not_verified);
  if (same_code(code, 1)) return format(TextKey::ReaderLabels_sender_not_confirmed, lang, d);
  if (same_code(code, 2)) return shared(TextKey::ReaderLabels_misleading_address);
  if (same_code(code, 3)) return shared(TextKey::ReaderLabels_imitating_domain);
  if (same_code(code, 4)) return shared(TextKey::ReaderLabels_changed_after_sending);
  if (same_code(code, 5)) return shared(TextKey::SharedTexts_signature_mismatch_text);
  if (same_code(code, 6)) return shared(TextKey::SharedTexts_content_changed_text);
  if (same_code(code, 7)) return signed_by_other_address_text(lang, d);
  if (same_code(code, 8)) return shared(TextKey::SharedTexts_signature_other_address_text);
  if (same_code(code, 9)) return shared(TextKey::SharedTexts_unprotected_encryption_text);
  // An unknown code gives an empty string, where header_field_label and undecryptable_message_text
  // fall back to a text. A caller can therefore take empty as no warning to show.
  return {};
}

std::string invalid_signature_label(Lang lang) { return own(lang, TextKey::ReaderLabels_invalid_signature); }

std::string partly_signed_label(Lang lang) { return own(lang, TextKey::ReaderLabels_partly_signed); }

std::string similarity_text(Lang lang, std::string_view percent) {
  return format(TextKey::ReaderLabels_similarity, lang, percent);
}

std::string auto_reply_label(Lang lang, std::string_view name, std::string_view until) {
  // Without an end date the wording itself changes, since the away-until text needs both the name
  // and the date.
  if (until.empty()) return format(TextKey::ReaderLabels_auto_reply, lang, name);
  return format(TextKey::ReaderLabels_away_until, lang, name, until);
}

std::string signed_by_text(Lang lang, std::string_view signer) {
  return format(TextKey::ReaderLabels_signed_by, lang, signer);
}

std::string signed_by_partial_text(Lang lang, std::string_view signer) {
  return format(TextKey::ReaderLabels_signed_by_partial, lang, signer);
}

std::string signed_by_unverifiable_text(Lang lang, std::string_view signer) {
  return format(TextKey::ReaderLabels_signed_by_unverifiable, lang, signer);
}

std::string signature_unverifiable_text(Lang lang) { return own(lang, TextKey::ReaderLabels_signature_unverifiable); }

std::string partial_signature_note(Lang lang) { return own(lang, TextKey::ReaderLabels_partial_signature); }

std::string validity_period_text(Lang lang, std::string_view start, std::string_view end) {
  return format(TextKey::ReaderLabels_validity_period, lang, start, end);
}

std::string encryption_label(Lang lang, std::string_view scheme) {
  return format(TextKey::ReaderLabels_encryption, lang, scheme);
}

std::string encryption_description(Lang lang, std::string_view scheme) {
  return format(TextKey::ReaderLabels_encryption_unprotected, lang, scheme);
}

// Only reason 2 uses the detail; with the others it is dropped. A reason outside 0 to 3, negative
// ones included, gives the general undecryptable text, so decryption_failed_notice sorts out the
// negative ones before calling.
std::string undecryptable_message_text(Lang lang, double reason, std::string_view detail) {
  if (same_code(reason, 0)) return own(lang, TextKey::ReaderLabels_undecryptable_smime);
  if (same_code(reason, 1)) return own(lang, TextKey::ReaderLabels_undecryptable_certificate);
  if (same_code(reason, 2)) return format(TextKey::ReaderLabels_undecryptable_algorithm, lang, detail);
  if (same_code(reason, 3)) return own(lang, TextKey::ReaderLabels_undecryptable_altered);
  return own(lang, TextKey::ReaderLabels_undecryptable);
}

std::string decryption_failed_notice(Lang lang, double reason, std::string_view detail) {
  // The heading is copied first because both results start with it. With reason 2 and the detail
  // "X", the second line is the unsupported-algorithm text filled with "X"; with reason -1 the
  // detail follows the heading on the same line through colon_join.
  std::string out(text(TextKey::WindowTexts_decryption_failed_text, lang));
  // A reason's text says all the reader needs; only the algorithm's names
  // the algorithm, which is the failure's detail.
  if (reason >= 0) return out + "\n" + undecryptable_message_text(lang, reason, detail);
  return colon_join(lang, out, detail);
}

std::string key_added_text(Lang lang, std::string_view key) {
  return format(TextKey::ReaderLabels_key_added, lang, key);
}

std::string key_not_added_text(Lang lang, double reason) {
  static constexpr TextKey kReasons[] = {
      TextKey::ReaderLabels_key_not_added_dmarc,
      TextKey::ReaderLabels_key_not_added_other_address,
      TextKey::ReaderLabels_key_not_added_several_keys,
  };
  // The bound must match kReasons. Reason 1 gives the other-address refusal; 3 or a negative
  // reason gives the unreadable one.
  for (int r = 0; r < 3; ++r) {
    if (same_code(reason, r)) return own(lang, kReasons[r]);
  }
  return own(lang, TextKey::ReaderLabels_key_not_added_unreadable);
}

// The three values have the same type and go to format in this order, so exchanging the current
// and the announced key at a call would still compile and name the wrong key as the one in use.
std::string keyring_conflict_text(Lang lang, std::string_view address, std::string_view current_key,
                                  std::string_view announced_key) {
  return format(TextKey::ReaderLabels_keyring_conflict, lang, address, current_key, announced_key);
}

std::string sent_on_behalf_text(Lang lang, std::string_view sender, std::string_view author) {
  return format(TextKey::ReaderLabels_sent_on_behalf, lang, sender, author);
}

std::string conversation_position_text(Lang lang, std::string_view position, std::string_view count,
                                       std::string_view from, std::string_view date) {
  return format(TextKey::ReaderLabels_conversation_position, lang, position, count, from, date);
}

std::string offer_expired_text(Lang lang, std::string_view date) {
  return format(TextKey::ReaderLabels_offer_expired, lang, date);
}

// The hour and minutes arrive as finished text and nothing here pads them, so a leading zero, as
// in "05", has to be put there by the caller.
std::string sender_local_time_text(Lang lang, std::string_view hour, std::string_view minutes, std::string_view zone) {
  return format(TextKey::ReaderLabels_sender_local_time, lang, hour, minutes, zone);
}

std::string unverified_draft_text(Lang lang) { return own(lang, TextKey::ReaderLabels_unverified_draft); }

std::string page_given_up_text(Lang lang) { return own(lang, TextKey::ReaderLabels_page_given_up); }

std::string page_without_thread_text(Lang lang) { return own(lang, TextKey::ReaderLabels_page_without_thread); }

std::string you_text(Lang lang) { return own(lang, TextKey::ReaderLabels_you); }

std::string draft_content_label(Lang lang, double code) {
  static constexpr TextKey kContents[] = {
      TextKey::ReaderLabels_draft_formatting,
      TextKey::ReaderLabels_draft_attachments,
      TextKey::ReaderLabels_draft_cc,
      TextKey::ReaderLabels_draft_bcc,
  };
  // Code 3 gives the Bcc label and is the last one in the table; 4 falls through to the unreadable
  // label. A new entry needs the bound raised, or it would be reported as unreadable.
  for (int c = 0; c < 4; ++c) {
    if (same_code(code, c)) return own(lang, kContents[c]);
  }
  return own(lang, TextKey::ReaderLabels_draft_unreadable);
}

std::string draft_loss_text(Lang lang, std::string_view what) {
  return format(TextKey::ReaderLabels_draft_loss, lang, what);
}

// The choice rests on takes_singular, which gets the language as well as the count, because
// languages need not agree on which counts are singular. Comparing the count with 1 here would
// lose that.
std::string online_attachments_text(Lang lang, int count) {
  // The singular stands alone, without its number.
  if (takes_singular(lang, count)) return own(lang, TextKey::ReaderLabels_online_attachment);
  return format(TextKey::ReaderLabels_online_attachments, lang, count);
}

std::string collapsed_messages_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::ReaderLabels_collapsed_one, TextKey::ReaderLabels_collapsed_many);
}

// Makes the same choice as online_attachments_text: the singular is a complete sentence of its own
// key, and the count is filled in only for the plural. The visible text of the same bar comes from
// count_text with two other keys, so a change of wording touches both pairs.
std::string collapsed_messages_accessible_text(Lang lang, int count) {
  if (takes_singular(lang, count)) return own(lang, TextKey::ReaderLabels_show_collapsed_one);
  return format(TextKey::ReaderLabels_show_collapsed_many, lang, count);
}

std::string conversation_list_label(Lang lang, int count) {
  return count_text(lang, count, TextKey::ReaderLabels_conversation_one, TextKey::ReaderLabels_conversation_many);
}

std::string render_failed_text(Lang lang, std::string_view detail) {
  // The sentence belongs to the status texts, so it is fetched by its notice kind instead of a key
  // of this file. The cast is needed because a scoped enumeration does not convert to int by
  // itself; the last argument is left empty.
  return status_message_text(lang, static_cast<int>(NoticeKind::RenderFailed), detail, "");
}

std::string attachment_kind_label(Lang lang, double kind) {
  // Starts at 1 because entry 0 is the fallback below, and ends at 10, the last index of kKinds.
  // Kind 10 gives the invitation, while 0, 11 and NaN all reach the plain-file label.
  for (int k = 1; k <= 10; ++k) {
    if (same_code(kind, k)) return own(lang, kKinds[k]);
  }
  return own(lang, kKinds[0]);
}

std::string attachment_caption(Lang lang, double kind, std::string_view size_text, int size_unit) {
  // An unknown kind still gets a caption, starting with the plain-file label. The separator is
  // unconditional, so it stays even when the size text is empty.
  return attachment_kind_label(lang, kind) + " \u00b7 " + size_with_unit(lang, size_text, size_unit);
}

std::string signature_status_text(Lang lang, int code) {
  // The shared texts are settled before the table is read: codes 5, 10 and 11 have empty entries
  // there, and 15 and 16 lie beyond its last index, 14. Removing one of the first three cases
  // would give an empty sentence, and removing one of the last two the unreadable one.
  switch (code) {
    case 5: return std::string(text(TextKey::SharedTexts_signature_other_address_text, lang));
    case 10: return std::string(text(TextKey::SharedTexts_signature_mismatch_text, lang));
    case 11: return std::string(text(TextKey::SharedTexts_content_changed_text, lang));
    case 15: return std::string(text(TextKey::SharedTexts_unprotected_encryption_text, lang));
    case 16: return std::string(text(TextKey::SharedTexts_partial_signature_text, lang));
    default: break;
  }
  // Guards the index: kStatus has 15 entries, so 14 is the last valid position, and both limits
  // must move with the table.
  if (code >= 0 && code <= 14) {
    const auto& status = kStatus[code];
    // An empty entry is tested before it is dereferenced, which would otherwise be undefined. A
    // new std::nullopt entry needs its own case in the switch above, or the status comes out
    // blank.
    return status ? own(lang, *status) : std::string();
  }
  // Above 16, and negative codes asked for directly, are unreadable.
  return own(lang, TextKey::ReaderLabels_status_unreadable);
}

std::string security_status_sentence(Lang lang, int code, bool partial_signature) {
  // Has to come before the lookup, because signature_status_text answers a negative code with the
  // unreadable-signature sentence. Code -1 therefore yields nothing here, even when
  // partial_signature is true.
  if (code < 0) return {};
  std::string out = signature_status_text(lang, code);
  if (partial_signature) {
    out += ' ';
    out += text(TextKey::SharedTexts_partial_signature_text, lang);
  }
  return out;
}

}  // namespace kelv::app::texts
