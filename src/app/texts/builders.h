// Pure text builders: texts of the catalogue with their values filled in.
// Each takes the language first and adds, trims or escapes nothing; counts
// are written as whole decimal numbers with a leading "-" when negative.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/catalogue_keys.h"
#include "app/texts/language.h"

namespace kelv::app::texts {

std::string count_digits(long long n);

// English and German: singular for exactly 1; French: for 0 and 1.
bool takes_singular(Lang lang, double count);

// « name » (plain spaces inside), „name“, “name”.
std::string quoted(Lang lang, std::string_view name);

// The singular or the plural text of a table, its {} filled with n.
std::string count_text(Lang lang, int count, TextKey singular, TextKey plural);

// a + ": " + b, or a + " : " + b in French.
std::string colon_join(Lang lang, std::string_view a, std::string_view b);

// A percentage: "42%" in English, "42 %" in French and German.
std::string percent_text(Lang lang, std::string_view number);

// An amount already written out, with the unit of index 0 bytes, 1 kilo,
// 2 mega: " B", " KB", " MB"; " o", " Ko", " Mo" in French.
std::string size_with_unit(Lang lang, std::string_view amount, int unit);

// The size formatter of the update progress: the written amount and its
// unit index (decimal units; megabytes with one decimal, a comma outside
// English).
struct WrittenSize {
  std::string amount;
  int unit = 0;
};
WrittenSize written_size(Lang lang, unsigned long long bytes);

// Notices after actions on messages in the list.
std::string marked_read_count_text(Lang lang, int n);
std::string marked_unread_count_text(Lang lang, int n);
std::string processing_failed_count_text(Lang lang, int n);
std::string expired_offers_cleaned_text(Lang lang, int n);
std::string expired_offers_hint_text(Lang lang, int n);
std::string sender_blocked_text(Lang lang, std::string_view sender);
std::string sender_blocked_swept_text(Lang lang, std::string_view sender, int n);
std::string moved_to_folder_text(Lang lang, std::string_view folder);
std::string filed_in_category_text(Lang lang, std::string_view category);
std::string sender_category_rule_text(Lang lang, std::string_view category, std::string_view sender);
std::string label_added_count_text(Lang lang, int n, std::string_view label);
std::string group_deleted_text(Lang lang, std::string_view group);
std::string tracker_count_label(Lang lang, int n);

// Composer, invitations, lists and replies.
std::string invitation_sent_text(Lang lang, int guests);
std::string invitation_update_sent_text(Lang lang, int guests);
std::string invitation_not_sent_text(Lang lang, std::string_view detail);
std::string invalid_address_text(Lang lang, std::string_view address);
std::string mailing_started_text(Lang lang, std::string_view mailing, int subscribers, std::string_view list);
std::string domain_bulk_status_text(Lang lang, std::string_view domain, bool ready);
std::string mailing_list_title_text(Lang lang, std::string_view name);
std::string reply_to_prompt_text(Lang lang, std::string_view name);
std::string reaction_not_sent_text(Lang lang, std::string_view detail);

// Attachments, previews and sizes.
std::string size_in_bytes_text(Lang lang, std::string_view number);
std::string size_in_kilobytes_text(Lang lang, std::string_view number);
std::string size_in_megabytes_text(Lang lang, std::string_view number);
std::string attachment_saved_text(Lang lang, std::string_view name);
std::string save_failed_text(Lang lang, std::string_view detail);
std::string preview_failed_text(Lang lang, std::string_view reason);
std::string attachment_preview_limit_text(Lang lang, std::string_view shown, std::string_view total);

// Accounts, servers, security and status.
std::string failed_status_text(Lang lang, std::string_view detail);
std::string label_and_detail_text(Lang lang, std::string_view label, std::string_view detail);
std::string server_host_label(Lang lang, std::string_view protocol);
std::string server_port_label(Lang lang, std::string_view protocol);
std::string item_removed_text(Lang lang, std::string_view name);
std::string account_removal_failed_text(Lang lang, std::string_view detail);
std::string address_count_text(Lang lang, int n);
std::string after_days_text(Lang lang, int n);
std::string remove_item_text(Lang lang, std::string_view name);
// The address editor's removal question and the inbox group's deletion
// question; the address and the name are inserted as they are.
std::string address_removal_question(Lang lang, std::string_view email);
std::string group_deletion_question(Lang lang, std::string_view name);
std::string signed_by_other_address_text(Lang lang, std::string_view address);
std::string tracker_count_text(Lang lang, int n);

// The composer's forward note (mode 1 in the text, 2 as a message file)
// and the warning that a reply goes to another address.
std::string forward_note_text(Lang lang, int mode, std::string_view message_name, int attachment_count);
std::string reply_redirect_text(Lang lang, std::string_view goes_to, std::string_view not_to);

// "Newsletter: " + n + subscriber(s) + ", each gets their own copy".
std::string newsletter_audience_text(Lang lang, int n);

}  // namespace kelv::app::texts
