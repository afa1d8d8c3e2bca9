// The composer's side of sending to one of the user's mailing lists: the
// lists as the lists service last gave them, the list chosen as the
// draft's recipient, the last check of the sending domain, and the rules
// that decide when such a draft may go. Answers from the service carry the
// generation they were asked under; a newer request or a reset makes them
// stale, so a slow service never overwrites a newer state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::app::composer {

struct ComposeDraft;

struct MailingListEntry {
  std::string id;
  std::string name;
  std::string slug;
  std::string sender_name;
  std::string sender_address;
  std::int64_t active = 0;
  bool operator==(const MailingListEntry&) const = default;
};

// One check of the sending domain: 0 passed, 1 warning, 2 failed.
struct DomainCheckItem {
  int status = 0;
  std::string label;
  std::string detail;
  bool operator==(const DomainCheckItem&) const = default;
};

struct DomainCheck {
  std::string domain;
  bool ok = false;
  std::vector<DomainCheckItem> checks;
  bool operator==(const DomainCheck&) const = default;
};

// The service's list array; an element without a string "id", or with a
// `suspended` member other than null, is skipped.
std::vector<MailingListEntry> active_newsletter_lists(const nlohmann::json& lists);
// One list of the service: none when "id" is missing or not a string; the
// other texts are empty when missing or not strings, the active count 0
// when it is no whole number within the signed 64-bit range.
std::optional<MailingListEntry> read_list_row(const nlohmann::json& list);
// None when "domain" is not a string or "ok" not a boolean.
std::optional<DomainCheck> parse_domain_check(const nlohmann::json& answer);

// At most three lists whose name and slug, joined by a blank,
// contain the query once both are lower-cased and stripped of accents;
// the chosen list is never among them. An empty query matches every list.
std::vector<MailingListEntry> search_lists(const std::vector<MailingListEntry>& lists,
                                           const std::optional<std::string>& chosen_id, std::string_view query);
// Whether `list` is offered for `query`: never the chosen list; any other
// for an empty query; else when its name and slug, joined by a blank, hold
// the query (both lower-cased and stripped of accents).
bool matches_search_text(const MailingListEntry& list, const std::optional<std::string>& chosen_id,
                         std::string_view query);

// A newsletter leaves alone: it needs a subject, and no other recipient
// (entries or typed text) and no attachment.
bool newsletter_ready(const ComposeDraft& draft);

// The failed checks' labels joined with ", " (warnings are left out).
std::string domain_problems(const DomainCheck& check);

class NewsletterComposeState {
 public:
  std::uint64_t generation() const { return generation_; }
  const std::vector<MailingListEntry>& lists() const { return lists_; }
  const std::optional<MailingListEntry>& selected() const { return selected_; }
  const std::optional<DomainCheck>& check() const { return check_; }
  bool check_pending() const { return check_pending_; }

  // A new request: the stamp its answer must carry.
  std::uint64_t next_request() { return ++generation_; }
  // Kept only under the current stamp.
  bool set_mailing_lists(std::vector<MailingListEntry> lists, std::uint64_t stamp);
  // Starts a check of the chosen list's domain: its stamp, none without a
  // chosen list.
  std::optional<std::uint64_t> begin_check();
  // The answer (none when the request failed or could not be read), kept
  // only under the current stamp.
  bool apply_list_check(std::optional<DomainCheck> check, std::uint64_t stamp);

  void select_mailing_list(MailingListEntry list);
  std::optional<MailingListEntry> mailing_list_by_id(std::string_view id) const;
  // The first list the typed text finds, none for a blank text.
  std::optional<MailingListEntry> match_mailing_list(std::string_view typed) const;
  // Back to ordinary recipients; every request in flight becomes stale.
  void reset_newsletter_compose();

 private:
  std::vector<MailingListEntry> lists_;
  std::optional<MailingListEntry> selected_;
  std::optional<DomainCheck> check_;
  std::uint64_t generation_ = 0;
  bool check_pending_ = false;
};

}  // namespace kelv::app::composer
