/*
 * Produces the status bar and toast sentences of the mail window. status_message_text chooses by
 * notice kind, and for a batch result passes its text on to list_action_text, which chooses by a
 * word such as "archived" or "moved-to". Both fall back to an empty string for a kind they do not
 * know, so a misspelt word shows up as a missing message, not as an error. update_progress_text
 * stands apart and describes a running update from its phase and sizes. No state is kept between
 * calls.
 */
#include "app/texts/status_texts.h"

#include <algorithm>
#include <string>

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_texts.h"

namespace kelv::app::texts {

namespace {

std::string shared(TextKey key, Lang lang) { return std::string(text(key, lang)); }

std::string cat(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

// An action whose sentence depends on nothing but a count; one and many are handed to count_text,
// which picks between them.
struct CountRow {
  std::string_view word;
  TextKey one, many;
};

constexpr CountRow kCountRows[] = {
    {"archived", TextKey::StatusTexts_count_archived_one, TextKey::StatusTexts_count_archived_many},
    {"trashed", TextKey::StatusTexts_count_trashed_one, TextKey::StatusTexts_count_trashed_many},
    {"spammed", TextKey::StatusTexts_count_spammed_one, TextKey::StatusTexts_count_spammed_many},
    {"moved", TextKey::StatusTexts_count_moved_one, TextKey::StatusTexts_count_moved_many},
    {"destroyed", TextKey::StatusTexts_count_destroyed_one, TextKey::StatusTexts_count_destroyed_many},
};

// An action with a fixed sentence: count, detail and target are ignored for these words.
struct FixedRow {
  std::string_view word;
  TextKey text;
};

constexpr FixedRow kFixedBefore[] = {
    {"block-unreadable", TextKey::StatusTexts_block_unreadable},
    {"reported-spam", TextKey::StatusTexts_reported_spam},
    {"back-to-inbox", TextKey::StatusTexts_back_to_inbox},
};

constexpr FixedRow kLive[] = {
    {"live-started", TextKey::StatusTexts_live_started}, {"live-stopped", TextKey::StatusTexts_live_stopped},
    {"live-auth", TextKey::StatusTexts_live_auth},       {"live-failed", TextKey::StatusTexts_live_failed},
    {"live-max", TextKey::StatusTexts_live_max},
};

// A POP3 mailbox is fetched at most once a minute: a refresh asked sooner
// says when the next fetch can run.
std::string pop3_refresh_wait_text(Lang lang, int seconds) {
  // A remaining time of 0 or less is shown as 1, so the sentence never announces a wait of zero or
  // negative seconds.
  return format(TextKey::StatusTexts_pop3_wait, lang, std::max(seconds, 1));
}

}  // namespace

// Avoids a dangling colon: with an empty detail the message is returned as it is.
std::string with_detail(Lang lang, std::string_view message, std::string_view detail) {
  if (detail.empty()) return std::string(message);
  return colon_join(lang, message, detail);
}

// Roles are compared exactly, in lower case: "trash" gives the translated label, while "Trash" or
// an empty role gives the fallback unchanged, normally the folder's own name.
std::string folder_role_name(Lang lang, std::string_view role, std::string_view fallback) {
  struct Role {
    std::string_view role;
    TextKey key;
  };
  static constexpr Role kRoles[] = {
      {"inbox", TextKey::SharedTexts_inbox_folder_label}, {"sent", TextKey::SharedTexts_sent_folder_label},
      {"drafts", TextKey::SharedTexts_drafts_folder_label}, {"trash", TextKey::SharedTexts_trash_folder_label},
      {"spam", TextKey::SharedTexts_spam_folder_label},   {"archive", TextKey::SharedTexts_archive_folder_label},
  };
  for (const Role& r : kRoles) {
    if (r.role == role) return shared(r.key, lang);
  }
  return std::string(fallback);
}

std::string smart_category_label(Lang lang, std::string_view id) {
  if (id == "newsletters") return shared(TextKey::SharedTexts_newsletters_category_label, lang);
  if (id == "promotions") return shared(TextKey::SharedTexts_promotions_category_label, lang);
  if (id == "notifications") return shared(TextKey::SharedTexts_notifications_category_label, lang);
  // "primary" has no test of its own. It ends here together with an empty or unknown id, so this
  // function always gives a label.
  return shared(TextKey::SharedTexts_primary_category_label, lang);
}

// The words are compared whole, so "moved" does not catch "moved-to", and none occurs twice in the
// tables and tests; their order therefore does not change the result. What detail holds depends on
// the word: a folder role, a category id, a name, an address or an error.
std::string list_action_text(Lang lang, std::string_view kind, int count, std::string_view detail,
                             std::string_view toast_target) {
  for (const CountRow& r : kCountRows) {
    if (r.word == kind) return count_text(lang, count, r.one, r.many);
  }
  if (kind == "expired-cleaned") return expired_offers_cleaned_text(lang, count);
  if (kind == "failed") return processing_failed_count_text(lang, count);
  if (kind == "read") return marked_read_count_text(lang, count);
  if (kind == "unread") return marked_unread_count_text(lang, count);
  if (kind == "blocked") return sender_blocked_text(lang, detail);
  if (kind == "blocked-swept") return sender_blocked_swept_text(lang, detail, count);
  for (const FixedRow& r : kFixedBefore) {
    if (r.word == kind) return shared(r.text, lang);
  }
  // detail is the role and toast_target the name to use when the role is not a known one.
  // "archive" gives the translated archive label whatever the target is; an empty role with the
  // target "Invoices" gives "Invoices".
  if (kind == "moved-to") return moved_to_folder_text(lang, folder_role_name(lang, detail, toast_target));
  if (kind == "att-saved") return attachment_saved_text(lang, detail);
  if (kind == "att-save-failed") return save_failed_text(lang, detail);
  if (kind == "att-open-refused") {
    return format(TextKey::StatusTexts_open_refused, lang, quoted(lang, detail));
  }
  if (kind == "queued") {
    return shared(TextKey::StatusTexts_queued, lang);
  }
  if (kind == "pending-refused") {
    // The refusal's reason is optional; without one the plain sentence remains.
    return with_detail(lang, text(TextKey::StatusTexts_pending_refused, lang), detail);
  }
  if (kind == "label-failed") {
    return shared(TextKey::StatusTexts_label_failed, lang);
  }
  if (kind == "similar-done") return label_added_count_text(lang, count, detail);
  if (kind == "category-failed") {
    return shared(TextKey::StatusTexts_category_failed, lang);
  }
  if (kind == "category") return filed_in_category_text(lang, smart_category_label(lang, detail));
  if (kind == "category-sender") {
    // Here toast_target is not a fallback: it goes into the sentence next to the category's label.
    return sender_category_rule_text(lang, smart_category_label(lang, detail), toast_target);
  }
  if (kind == "group-removed") return group_deleted_text(lang, detail);
  for (const FixedRow& r : kLive) {
    if (r.word == kind) return shared(r.text, lang);
  }
  // count carries seconds for this word, not a number of messages.
  if (kind == "pop3-wait") return pop3_refresh_wait_text(lang, count);
  return {};
}

// Phases 1, 2 and 3 and unknown ones give a fixed sentence; only phase 0, the download, reads the
// sizes.
std::string update_progress_text(Lang lang, const UpdateProgress& p) {
  // Gives the unit index size_with_unit expects. Any code other than 0 or 1 counts as 2, the
  // largest unit used here.
  auto unit_index = [](double u) { return same_code(u, 0) ? 0 : same_code(u, 1) ? 1 : 2; };
  if (same_code(p.phase, 1)) {
    return shared(TextKey::StatusTexts_update_verifying, lang);
  }
  if (same_code(p.phase, 2)) return shared(TextKey::StatusTexts_update_installing, lang);
  if (same_code(p.phase, 3)) {
    return shared(TextKey::StatusTexts_update_restarting, lang);
  }
  // The known phases other than 0 have returned already, so this catches unexpected numbers and
  // keeps them away from the download text.
  if (!same_code(p.phase, 0)) {
    return shared(TextKey::StatusTexts_update_preparing, lang);
  }
  const std::string label =
      shared(p.delta ? TextKey::SharedTexts_downloading_changes_label : TextKey::SharedTexts_downloading_label, lang);
  // Amounts and units come in pairs: downloaded and total may have different units, for example KB
  // done of MB in total, so each is written with its own.
  const std::string done = size_with_unit(lang, p.downloaded, unit_index(p.downloaded_unit));
  // An empty total means the full size is not known; the text then shows the amount so far without
  // "of".
  if (p.total.empty()) return label + "\u2026 " + done;
  const std::string total = size_with_unit(lang, p.total, unit_index(p.total_unit));
  return format(TextKey::StatusTexts_update_progress, lang, label, done, total);
}

// text_part is the cause for most failures, but the subject for MaybeSent, the part in brackets
// for ConnectionRefused and the action word for BatchResult. detail is read only by the last two,
// and toast only by BatchResult.
std::string status_message_text(Lang lang, int kind, std::string_view text_part, std::string_view detail,
                                const ListToast& toast) {
  using K = NoticeKind;
  auto tx = [lang](TextKey key) { return text(key, lang); };
  // The switch has no default, which lets a compiler warn when a new NoticeKind has no case.
  // Numbers without a case leave the switch and reach the empty return at the end.
  switch (static_cast<K>(kind)) {
    case K::None: return {};
    case K::Archived: return std::string(tx(TextKey::StatusTexts_archived));
    case K::MovedTrash: return std::string(tx(TextKey::StatusTexts_moved_trash));
    case K::Destroyed: return std::string(tx(TextKey::StatusTexts_destroyed));
    case K::Restored: return std::string(tx(TextKey::StatusTexts_restored));
    case K::RestoreFailed:
      return sentence_with_cause(lang, tx(TextKey::StatusTexts_restore_failed), text_part);
    case K::ArchiveFailed:
      return sentence_with_cause(lang, tx(TextKey::StatusTexts_archive_failed), text_part);
    case K::MoveFailed:
      return sentence_with_cause(lang, tx(TextKey::StatusTexts_move_failed), text_part);
    case K::DestroyFailed:
      return sentence_with_cause(lang, tx(TextKey::StatusTexts_destroy_failed), text_part);
    case K::UpdateFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_update_failed), text_part);
    case K::AccountsUnreadable:
      return label_with_cause(lang, tx(TextKey::StatusTexts_accounts_unreadable), text_part);
    case K::FoldersUnavailable:
      return label_with_cause(lang, tx(TextKey::StatusTexts_folders_unavailable), text_part);
    case K::RefreshFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_refresh_failed), text_part);
    case K::MoreFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_more_failed), text_part);
    case K::SearchFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_search_failed), text_part);
    case K::ReadFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_read_failed), text_part);
    case K::ReactionSent: return std::string(tx(TextKey::StatusTexts_reaction_sent));
    case K::ReactionFailed: return reaction_not_sent_text(lang, text_part);
    case K::RenderFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_render_failed), text_part);
    case K::ResendFailed:
      return with_detail(lang, tx(TextKey::StatusTexts_resend_failed), text_part);
    case K::LinkDisabled: return std::string(tx(TextKey::StatusTexts_link_disabled));
    case K::MaybeSent:
      // An empty subject is replaced by the list's text for mails without one, so the sentence
      // does not name a blank.
      return format(TextKey::StatusTexts_maybe_sent, lang,
                    text_part.empty() ? text(TextKey::SharedTexts_list_no_subject_text, lang) : text_part);
    case K::InvalidEmail: return std::string(tx(TextKey::StatusTexts_invalid_email));
    case K::PasswordMissing: return std::string(tx(TextKey::StatusTexts_password_missing));
    case K::ImapHostInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_incoming_server_error, lang));
    case K::ImapPortInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_incoming_port_error, lang));
    case K::SmtpHostInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_outgoing_server_error, lang));
    case K::SmtpPortInvalid:
      return std::string(text(TextKey::SharedTexts_invalid_outgoing_port_error, lang));
    case K::GuessedServers: return std::string(tx(TextKey::StatusTexts_guessed_servers));
    // Both kinds share one sentence; only the cause tells them apart on screen.
    case K::DetectFailed:
    case K::ConnectFailed:
      return label_with_cause(lang, text(TextKey::SharedTexts_connection_failed_notice, lang), text_part);
    case K::ConnectionRefused: {
      // cat joins two pieces, hence the nesting. With the label "Refused" and text_part "IMAP"
      // this gives "Refused (IMAP)", and detail then follows as the cause.
      const std::string label =
          cat(cat(text(TextKey::SharedTexts_connection_refused_label, lang), " ("), cat(text_part, ")"));
      return sentence_with_cause(lang, label, detail);
    }
    case K::SaveFailed:
      return label_with_cause(lang, tx(TextKey::StatusTexts_save_failed), text_part);
    // text_part must be one of the words list_action_text knows. For "moved-to", detail is the
    // folder role and toast.target the fallback name.
    case K::BatchResult: return list_action_text(lang, text_part, toast.count, detail, toast.target);
    case K::AddressInUse: return std::string(tx(TextKey::StatusTexts_address_in_use));
  }
  return {};
}

}  // namespace kelv::app::texts
