#include "app/composer/newsletter_lists.h"

#include <limits>

#include "app/composer/compose_draft.h"
#include "app/helpers/folding.h"
#include "app/helpers/rule_records.h"
#include "core/mail/text/unicode.h"

namespace kelv::app::composer {

namespace {

using Json = nlohmann::json;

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
  if (active->is_number_integer()) return active->get<std::int64_t>();
  if (active->is_number_unsigned()) {
    const auto n = active->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(n);
  }
  return 0;
}

bool blank(std::string_view s) { return core::mail::text::trim_unicode_space(s).empty(); }

}  // namespace

std::vector<MailingListEntry> mailing_lists_of(const Json& lists) {
  std::vector<MailingListEntry> out;
  if (!lists.is_array()) return out;
  for (const auto& l : lists) {
    if (!l.is_object()) continue;
    // A list the service suspended takes no newsletter: it is not offered.
    if (const auto suspended = l.find("suspended"); suspended != l.end() && !suspended->is_null()) continue;
    const auto id = l.find("id");
    if (id == l.end() || !id->is_string()) continue;
    out.push_back({id->get<std::string>(), text_of(l, "name"), text_of(l, "slug"), text_of(l, "senderName"),
                   text_of(l, "senderAddress"), active_count(l)});
  }
  return out;
}

std::optional<DomainCheck> domain_check_of(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto domain = answer.find("domain");
  const auto ok = answer.find("ok");
  if (domain == answer.end() || !domain->is_string() || ok == answer.end() || !ok->is_boolean()) return std::nullopt;
  DomainCheck check{domain->get<std::string>(), ok->get<bool>(), {}};
  if (const auto checks = answer.find("checks"); checks != answer.end()) {
    for (auto& row : helpers::domain_check_rows(*checks))
      check.checks.push_back({row.level, std::move(row.title), std::move(row.detail)});
  }
  return check;
}

std::vector<MailingListEntry> search_lists(const std::vector<MailingListEntry>& lists,
                                           const std::optional<std::string>& chosen_id, std::string_view query) {
  const auto wanted = helpers::fold_accents(core::mail::text::trim_unicode_space(query));
  std::vector<MailingListEntry> out;
  for (const auto& l : lists) {
    if (out.size() == 3) break;
    if (chosen_id && l.id == *chosen_id) continue;
    if (wanted.empty() || helpers::fold_accents(l.name + " " + l.slug).find(wanted) != std::string::npos)
      out.push_back(l);
  }
  return out;
}

bool newsletter_ready(const ComposeDraft& d) {
  return !blank(d.subject) && d.to.empty() && d.cc.empty() && d.bcc.empty() && blank(d.to_text) &&
         blank(d.cc_text) && blank(d.bcc_text) && d.attachments.empty();
}

std::string domain_problems(const DomainCheck& check) {
  std::string out;
  for (const auto& c : check.checks) {
    if (c.status != 2) continue;
    if (!out.empty()) out += ", ";
    out += c.label;
  }
  return out;
}

bool NewsletterLists::set_lists(std::vector<MailingListEntry> lists, std::uint64_t stamp) {
  if (stamp != generation_) return false;
  lists_ = std::move(lists);
  return true;
}

std::optional<std::uint64_t> NewsletterLists::begin_check() {
  const auto stamp = next_request();
  check_pending_ = selected_.has_value();
  if (!selected_) return std::nullopt;
  return stamp;
}

bool NewsletterLists::apply_check(std::optional<DomainCheck> check, std::uint64_t stamp) {
  if (stamp != generation_) return false;
  check_pending_ = false;
  check_ = std::move(check);
  return true;
}

void NewsletterLists::select(MailingListEntry list) {
  selected_ = std::move(list);
  check_.reset();
}

std::optional<MailingListEntry> NewsletterLists::by_id(std::string_view id) const {
  for (const auto& l : lists_)
    if (l.id == id) return l;
  return std::nullopt;
}

std::optional<MailingListEntry> NewsletterLists::match(std::string_view typed) const {
  if (blank(typed)) return std::nullopt;
  auto found = search_lists(lists_, selected_ ? std::optional(selected_->id) : std::nullopt, typed);
  if (found.empty()) return std::nullopt;
  return found.front();
}

void NewsletterLists::reset() {
  selected_.reset();
  check_.reset();
  check_pending_ = false;
  ++generation_;
}

}  // namespace kelv::app::composer
