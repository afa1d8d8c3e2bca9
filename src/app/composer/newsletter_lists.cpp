/*
 * Reads mailing lists and domain reports from JSON, searches the lists, tests whether a draft fits
 * a newsletter, and keeps the composer's choice of list with its check. The free functions hold no
 * state and treat malformed input as absent. The state class guards its asynchronous answers with
 * a counter: an answer carries the stamp of its request and is applied only while that stamp
 * equals `generation_`. A list is selected first, then its check is begun, and the answer is
 * applied under the returned stamp.
 */
#include "app/composer/newsletter_lists.h"

#include "app/composer/compose_draft.h"
#include "app/helpers/folding.h"
#include "app/helpers/rule_records.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace {

using Json = nlohmann::json;

// A missing key or a value of another type gives an empty string, since get<std::string>() would
// throw on a non-string.
std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The whole-number count of active subscribers; 0 when missing, fractional
// or beyond the signed range.
std::int64_t active_count(const Json& list) {
  const auto counts = list.find("counts");
  if (counts == list.end() || !counts->is_object()) return 0;
  const auto active = counts->find("active");
  if (active == counts->end()) return 0;
  // A count past the signed range is no count, not a negative one.
  return helpers::json_int64_or_zero(*active);
}

bool blank(std::string_view s) { return base::text::trim_unicode_space(s).empty(); }

}  // namespace

// The input order is kept. An absent or null "suspended" means the list is offered; any other
// value, even false, leaves it out.
std::vector<MailingListEntry> active_newsletter_lists(const Json& lists) {
  std::vector<MailingListEntry> out;
  if (!lists.is_array()) return out;
  for (const auto& l : lists) {
    if (!l.is_object()) continue;
    // A list the service suspended takes no newsletter: it is not offered.
    if (const auto suspended = l.find("suspended"); suspended != l.end() && !suspended->is_null()) continue;
    if (auto row = read_list_row(l)) out.push_back(std::move(*row));
  }
  return out;
}

// Only a string "id" is required, as later lookups depend on it; the other fields fall back to
// empty text or 0. Suspension is not looked at here.
std::optional<MailingListEntry> read_list_row(const Json& list) {
  if (!list.is_object()) return std::nullopt;
  const auto id = list.find("id");
  if (id == list.end() || !id->is_string()) return std::nullopt;
  return MailingListEntry{id->get<std::string>(), text_of(list, "name"), text_of(list, "slug"),
                          text_of(list, "senderName"), text_of(list, "senderAddress"), active_count(list)};
}

std::optional<DomainCheck> parse_domain_check(const Json& answer) {
  // Must come first: the two reads below use operator[] on a const object and typed gets, which
  // need the keys present with the right types.
  if (!helpers::is_domain_check_report(answer)) return std::nullopt;
  DomainCheck check{answer["domain"].get<std::string>(), answer["ok"].get<bool>(), {}};
  if (const auto checks = answer.find("checks"); checks != answer.end()) {
    for (auto& row : helpers::check_rows(*checks))
      check.checks.push_back({row.level, std::move(row.title), std::move(row.detail)});
  }
  return check;
}

// Returns the first three matches in list order, without ranking them.
std::vector<MailingListEntry> search_lists(const std::vector<MailingListEntry>& lists,
                                           const std::optional<std::string>& chosen_id, std::string_view query) {
  std::vector<MailingListEntry> out;
  for (const auto& l : lists) {
    if (out.size() == 3) break;
    if (matches_search_text(l, chosen_id, query)) out.push_back(l);
  }
  return out;
}

bool matches_search_text(const MailingListEntry& list, const std::optional<std::string>& chosen_id,
                         std::string_view query) {
  if (chosen_id && list.id == *chosen_id) return false;
  // The query and the list text go through the same folding, so they compare alike. A blank query
  // matches every list but the chosen one. Name and slug are joined by a space, so a query may run
  // from the end of one into the start of the other.
  const auto wanted = helpers::fold_accents(base::text::trim_unicode_space(query));
  return wanted.empty() || helpers::fold_accents(list.name + " " + list.slug).find(wanted) != std::string::npos;
}

// Recipients block a newsletter whether they are in the draft's lists or still text in a field;
// white space alone does not count as text. The body is not examined.
bool newsletter_ready(const ComposeDraft& d) {
  return !blank(d.subject) && d.to.empty() && d.cc.empty() && d.bcc.empty() && blank(d.to_text) &&
         blank(d.cc_text) && blank(d.bcc_text) && d.attachments.empty();
}

// Only rows with status 2 are named: statuses 0, 2, 2 labelled A, B, C give "B, C". Without such a
// row the result is empty.
std::string domain_problems(const DomainCheck& check) {
  std::string out;
  for (const auto& c : check.checks) {
    if (c.status != 2) continue;
    if (!out.empty()) out += ", ";
    out += c.label;
  }
  return out;
}

// A false return means the answer was stale and nothing changed. `selected_` is a separate copy,
// so new lists do not update it.
bool NewsletterComposeState::set_mailing_lists(std::vector<MailingListEntry> lists, std::uint64_t stamp) {
  if (stamp != generation_) return false;
  lists_ = std::move(lists);
  return true;
}

// Without a selection there is nothing to check: the pending mark is cleared and no stamp is
// returned, though a request number has been taken.
std::optional<std::uint64_t> NewsletterComposeState::begin_check() {
  const auto stamp = next_request();
  check_pending_ = selected_.has_value();
  if (!selected_) return std::nullopt;
  return stamp;
}

bool NewsletterComposeState::apply_list_check(std::optional<DomainCheck> check, std::uint64_t stamp) {
  // A stale answer leaves `check_pending_` alone too, because that mark now belongs to the newer
  // request.
  if (stamp != generation_) return false;
  check_pending_ = false;
  check_ = std::move(check);
  return true;
}

void NewsletterComposeState::select_mailing_list(MailingListEntry list) {
  selected_ = std::move(list);
  // The old report was about the previous list. The pending mark and the counter stay untouched
  // until begin_check().
  check_.reset();
}

std::optional<MailingListEntry> NewsletterComposeState::mailing_list_by_id(std::string_view id) const {
  for (const auto& l : lists_)
    if (l.id == id) return l;
  return std::nullopt;
}

std::optional<MailingListEntry> NewsletterComposeState::match_mailing_list(std::string_view typed) const {
  // Blank text would match every list in the search and pick the first one unasked.
  if (blank(typed)) return std::nullopt;
  auto found = search_lists(lists_, selected_ ? std::optional(selected_->id) : std::nullopt, typed);
  if (found.empty()) return std::nullopt;
  return found.front();
}

void NewsletterComposeState::reset_newsletter_compose() {
  selected_.reset();
  check_.reset();
  check_pending_ = false;
  // Makes answers still on their way stale, so they cannot refill the cleared state. The loaded
  // lists are kept.
  ++generation_;
}

}  // namespace kelv::app::composer
