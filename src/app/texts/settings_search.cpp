/*
 * Builds the searchable list of settings in one language and answers queries against it. The
 * constant table holds catalogue keys, not text, so settings_search_index has to run again when
 * the language changes; the list it returns is what run_settings_search takes. A query is used
 * twice: as typed, to decide whether it is long enough, then folded and split into words that are
 * looked up as substrings of the folded names and keywords. Nothing is kept between calls, so the
 * entries examined are folded again on each search.
 */
#include "app/texts/settings_search.h"

#include <algorithm>
#include <optional>

#include "app/helpers/folding.h"
#include "app/helpers/orderings.h"
#include "app/texts/catalogue.h"
#include "base/text/unicode.h"

namespace kelv::app::texts {

namespace {

namespace text = kelv::base::text;

// A text of the index: one of the settings window's shared texts, the
// index's own words (both read from the catalogue), or none.
struct IndexText {
  // Without a key, in() gives an empty view and the catalogue is not asked.
  std::optional<TextKey> key;
  // The call is qualified because plain text in this namespace means the alias for
  // kelv::base::text, not the catalogue function.
  std::string_view in(Lang lang) const { return key ? texts::text(*key, lang) : std::string_view(); }
};

// shared and own build the same value. The two names only tell a reader of the table where the key
// comes from: SettingsStrings for shared, SettingsSearch for own. Nothing checks that the right
// one is used.
constexpr IndexText shared(TextKey key) { return {key}; }
constexpr IndexText own(TextKey key) { return {key}; }
constexpr IndexText none() { return {std::nullopt}; }

// A row before a language is chosen. settings_search_index turns title into name, hint into
// keywords and diagnostic into restricted.
struct IndexRow {
  IndexText title;
  IndexText hint;
  int page;
  // Counted within the page. 0 is the usual value; only pages 3, 5 and 8 have rows with a higher
  // one.
  int section;
  bool diagnostic;
};

// Row order matters: it is the index order in which results of equal rank are listed. A row too
// many does not compile, but a row too few does: the array would end in an entry with no texts on
// page 0, so the constant in the header has to change together with the table.
constexpr IndexRow kIndex[kSettingsSearchEntries] = {
    {shared(TextKey::SettingsStrings_nav_email_addresses), own(TextKey::SettingsSearch_nav_email_addresses_words), 0, 0, false},  // 1
    {shared(TextKey::SettingsStrings_signatures_title), own(TextKey::SettingsSearch_signatures_title_words), 0, 0, false},  // 2
    {shared(TextKey::SettingsStrings_smime_certificate), shared(TextKey::SettingsStrings_smime_certificate_hint), 0, 0, false},  // 3
    {shared(TextKey::SettingsStrings_offline_mailbox), shared(TextKey::SettingsStrings_offline_mailbox_hint), 0, 0, false},  // 4
    {shared(TextKey::SettingsStrings_nav_service), own(TextKey::SettingsSearch_nav_service_words), 1, 0, false},  // 5
    {shared(TextKey::SettingsStrings_nav_devices), own(TextKey::SettingsSearch_nav_devices_words), 2, 0, false},  // 6
    {shared(TextKey::SettingsStrings_nav_inbox), own(TextKey::SettingsSearch_nav_inbox_words), 3, 0, false},  // 7
    {shared(TextKey::SettingsStrings_conversations_title), shared(TextKey::SettingsStrings_conversations_hint), 3, 0, false},  // 8
    {shared(TextKey::SettingsStrings_count_unread), none(), 3, 0, false},  // 9
    {shared(TextKey::SettingsStrings_behaviour), shared(TextKey::SettingsStrings_after_archiving_reading_swipes), 3, 1, false},  // 10
    {shared(TextKey::SettingsStrings_after_archiving_or_deleting), shared(TextKey::SettingsStrings_when_open_mail_goes_away), 3, 1, false},  // 11
    {shared(TextKey::SettingsStrings_mark_as_read), shared(TextKey::SettingsStrings_when_mail_opens), 3, 1, false},  // 12
    {shared(TextKey::SettingsStrings_html_mail_dark_theme), shared(TextKey::SettingsStrings_html_dark_theme_hint), 3, 0, false},  // 13
    {shared(TextKey::SettingsStrings_category_tabs), shared(TextKey::SettingsStrings_category_tabs_hint), 3, 0, false},  // 14
    {shared(TextKey::SettingsStrings_smart_sorting), shared(TextKey::SettingsStrings_smart_sorting_hint), 3, 0, false},  // 15
    {shared(TextKey::SettingsStrings_rules_title), shared(TextKey::SettingsStrings_rules_hint), 3, 2, false},  // 16
    {shared(TextKey::SettingsStrings_labels_title), own(TextKey::SettingsSearch_labels_title_words), 3, 0, false},  // 17
    {shared(TextKey::SettingsStrings_nav_writing), own(TextKey::SettingsSearch_nav_writing_words), 4, 0, false},  // 18
    {shared(TextKey::SettingsStrings_write_my_reply), shared(TextKey::SettingsStrings_relative_to_quote), 4, 0, false},  // 19
    {shared(TextKey::SettingsStrings_undo_send), shared(TextKey::SettingsStrings_delay_after_send), 4, 0, false},  // 20
    {shared(TextKey::SettingsStrings_quick_replies), own(TextKey::SettingsSearch_quick_replies_words), 4, 0, false},  // 21
    {shared(TextKey::SettingsStrings_offer_receipt_when_asked), shared(TextKey::SettingsStrings_receipt_banner_hint), 4, 0, false},  // 22
    {shared(TextKey::SettingsStrings_nav_notifications), own(TextKey::SettingsSearch_nav_notifications_words), 5, 0, false},  // 23
    {shared(TextKey::SettingsStrings_arrive_read_and_archived), shared(TextKey::SettingsStrings_muted_new_messages), 5, 0, false},  // 24
    {shared(TextKey::SettingsStrings_muted_conversations_title), none(), 5, 1, false},  // 25
    {shared(TextKey::SettingsStrings_nav_contacts), own(TextKey::SettingsSearch_nav_contacts_words), 6, 0, false},  // 26
    {own(TextKey::SettingsSearch_contact_servers), shared(TextKey::SettingsStrings_contact_servers_hint), 6, 0, false},  // 27
    {shared(TextKey::SettingsStrings_theme_title), own(TextKey::SettingsSearch_theme_title_words), 7, 0, false},  // 28
    {shared(TextKey::SettingsStrings_language_title), own(TextKey::SettingsSearch_language_title_words), 7, 0, false},  // 29
    {shared(TextKey::SettingsStrings_nav_privacy), own(TextKey::SettingsSearch_nav_privacy_words), 8, 0, false},  // 30
    {shared(TextKey::SettingsStrings_remote_images), own(TextKey::SettingsSearch_remote_images_words), 8, 0, false},  // 31
    {shared(TextKey::SettingsStrings_trusted_senders), shared(TextKey::SettingsStrings_images_load_automatically), 8, 1, false},  // 32
    {shared(TextKey::SettingsStrings_blocked_senders), shared(TextKey::SettingsStrings_goes_to_spam), 8, 2, false},  // 33
    {shared(TextKey::SettingsStrings_remove_trackers), shared(TextKey::SettingsStrings_remove_trackers_hint), 8, 0, false},  // 34
    {shared(TextKey::SettingsStrings_send_crash_reports), shared(TextKey::SettingsStrings_never_mail_content), 8, 0, false},  // 35
    {shared(TextKey::SettingsStrings_nav_storage), own(TextKey::SettingsSearch_nav_storage_words), 9, 0, false},  // 36
    {shared(TextKey::SettingsStrings_rebuild_index), shared(TextKey::SettingsStrings_rebuild_index_hint), 9, 0, false},  // 37
    {shared(TextKey::SettingsStrings_update_channel), shared(TextKey::SettingsStrings_no_going_back_hint), 9, 0, false},  // 38
    {shared(TextKey::SettingsStrings_nav_help), own(TextKey::SettingsSearch_nav_help_words), 10, 0, false},  // 39
    {shared(TextKey::SettingsStrings_service_server_title), own(TextKey::SettingsSearch_service_server_title_words), 10, 0, false},  // 40
    {shared(TextKey::SettingsStrings_measure_conversations_title), shared(TextKey::SettingsStrings_measure_conversations_description), 10, 0, true},  // 41
};

// Splits at white space, as text::is_white_space defines it, and keeps the words in order. No
// returned word is empty, which the search relies on: an empty word is found in any string and
// would match every entry.
std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> words;
  std::string current;
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const std::size_t start = pos;
    const char32_t cp = text::next_code_point(folded, pos);
    if (text::is_white_space(cp)) {
      // Leading, trailing or repeated white space reaches this line with current empty and adds
      // nothing.
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is emptied before the next word is
      // collected.
      current.clear();
    } else {
      // next_code_point has moved pos past the character, so the bytes from start to pos are the
      // whole character, even when it takes several.
      current.append(folded.substr(start, pos - start));
    }
  }
  // The last word has no white space after it to push it in the loop.
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace

std::vector<SettingsSearchEntry> settings_search_index(Lang lang) {
  std::vector<SettingsSearchEntry> index;
  index.reserve(kSettingsSearchEntries);
  for (const IndexRow& row : kIndex) {
    // The values are matched to the fields of SettingsSearchEntry by position. Page and section
    // are both int, so swapping them would still compile.
    index.push_back({std::string(row.title.in(lang)), std::string(row.hint.in(lang)), row.page, row.section,
                     row.diagnostic});
  }
  return index;
}

// Used for the query as well as for names and keywords; the substring comparison only works while
// both sides go through the same folding.
std::string search_fold(std::string_view text) { return kelv::app::helpers::fold_search_text(text); }

// The results are copies, so they stay valid after the index is gone. An empty result list with
// too_short false means either a blank query or one that matched nothing.
SettingsSearchOutcome run_settings_search(const std::vector<SettingsSearchEntry>& index, std::string_view query,
                                          bool tools_shown) {
  SettingsSearchOutcome outcome;
  const std::vector<std::string> visible = words_of(query);
  std::size_t visible_chars = 0;
  for (const std::string& w : visible) visible_chars += text::char_count(w);
  // White space does not count: "a b" has 2 characters and is searched, " a " has 1 and is
  // reported as too short. A blank query has 0 and returns without that flag.
  if (visible_chars < 2) {
    outcome.too_short = visible_chars == 1;
    return outcome;
  }
  const std::vector<std::string> words = words_of(search_fold(query));
  // (entry, found only partly in its label): label hits first.
  std::vector<std::pair<const SettingsSearchEntry*, bool>> hits;
  for (const SettingsSearchEntry& entry : index) {
    // Skipped before folding, so a hidden entry can neither match nor affect the order.
    if (entry.restricted && !tools_shown) continue;
    const std::string title = search_fold(entry.name);
    const std::string hint = search_fold(entry.keywords);
    bool all = true, all_in_title = true;
    for (const std::string& w : words) {
      const bool t = title.find(w) != std::string::npos;
      // Each word may be found in either text. With the name "mark as read" and the keywords "when
      // a mail opens", the query "mail read" matches: one word in each.
      if (!t && hint.find(w) == std::string::npos) {
        all = false;
        break;
      }
      // One word missing from the name is enough to make this false for good. In the example above
      // "mail" does so, and the entry is ranked as a partial label hit.
      all_in_title = all_in_title && t;
    }
    // The pointer refers into the caller's index, which is not changed while hits exists.
    if (all) hits.emplace_back(&entry, !all_in_title);
  }
  helpers::order_settings_search_hits(hits);
  outcome.results.reserve(hits.size());
  for (const auto& [e, label_miss] : hits) outcome.results.push_back(*e);
  return outcome;
}

}  // namespace kelv::app::texts
