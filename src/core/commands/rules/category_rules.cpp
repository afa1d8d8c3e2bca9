/*
 * Decides which category a message gets from the user's rules. A candidate from the cache is
 * folded once into a RuleMessage, then match_category tries the rules in order, rule_matches
 * combines the conditions and condition_matches tests one of them. Applying the rules and
 * previewing one are both driven by the storage layer, which calls back into these functions, so
 * the condition tests are the same in both.
 */
#include "core/commands/rules/category_rules.h"

#include "base/text/unicode.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/db/settings.h"

namespace kelv::core::commands::rules {
namespace {

// An absent text stays absent instead of becoming empty, a difference that contains relies on.
std::optional<std::string> folded(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return base::text::lower_full(*s);
}

// The needle must be folded already. An empty one is found in any text that is present, never in
// an absent one.
bool contains(const std::optional<std::string>& hay, std::string_view needle) {
  return hay && hay->find(needle) != std::string::npos;
}

}  // namespace

RuleMessage::RuleMessage(const storage::RuleCandidate& c)
    : from_addr_(folded(c.from_addr)),
      from_name_(folded(c.from_name)),
      subject_(folded(c.subject)),
      snippet_(folded(c.snippet)),
      has_attachments_(c.has_attachments) {}

std::string_view default_rule_match() { return "all"; }

std::vector<Rule> category_rules_from_prefs(const nlohmann::json& prefs) { return records::load_category_rules(prefs); }

std::vector<Rule> load_category_rules(storage::CacheDb& db) {
  auto text = storage::kv_setting_get(db, "prefs");
  if (!text) return {};
  const auto& stored = *text;
  if (!stored) return {};
  auto prefs = nlohmann::json::parse(*stored, nullptr, false);
  if (prefs.is_discarded()) return {};
  return category_rules_from_prefs(prefs);
}

// The message side is already folded; the rule's value is trimmed and folded here on each call.
bool condition_matches(const Condition& c, const RuleMessage& m) {
  const std::string value = base::text::lower_full(base::text::trim_unicode_space(c.value));
  if (c.field == "from") return contains(m.from_addr(), value) || contains(m.from_name(), value);
  if (c.field == "domain") {
    const auto& from = m.from_addr();
    if (!from) return false;
    const auto at = from->rfind('@');
    if (at == std::string::npos) return false;
    std::string_view d = value;
    while (!d.empty() && d.front() == '@') d.remove_prefix(1);
    const std::string_view host = std::string_view(*from).substr(at + 1);
    // With the value "@shop.com", "news.shop.com" matches, as index 13 - 8 - 1 = 4 is a dot;
    // "workshop.com" has a "k" at index 3 and does not.
    return host == d || (host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.');
  }
  if (c.field == "subject") return contains(m.subject(), value);
  // The candidate carries no full body, so this condition sees the snippet only.
  if (c.field == "body") return contains(m.snippet(), value);
  if (c.field == "attachment") return m.has_attachments();
  // An unknown field never matches: it makes an "all" rule fail and adds nothing to an "any" rule.
  return false;
}

bool rule_matches(const Rule& r, const RuleMessage& m) {
  if (r.match == "any") {
    for (const auto& c : r.conditions)
      if (condition_matches(c, m)) return true;
    return false;
  }
  // Every value of match other than "any" is treated as "all". With no conditions this loop
  // accepts the message, whereas "any" refuses it.
  for (const auto& c : r.conditions)
    if (!condition_matches(c, m)) return false;
  return true;
}

std::optional<std::string> match_category(const std::vector<Rule>& rules, const RuleMessage& m) {
  for (const auto& r : rules) {
    if (!rule_matches(r, m)) continue;
    if (storage::is_known_category(r.category)) return r.category;
    // The search ends here: a matching rule with an unknown category still keeps later rules from
    // deciding.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> match_category(const std::vector<Rule>& rules, const storage::RuleCandidate& c) {
  // Saves folding four texts per message when there is nothing to match.
  if (rules.empty()) return std::nullopt;
  return match_category(rules, RuleMessage(c));
}

Result<std::int64_t> category_rules_apply(storage::CacheDb& db, const std::vector<Rule>& rules) {
  return storage::category_rules_apply(db, [&](const storage::RuleCandidate& c) { return match_category(rules, c); });
}

storage::RuleCandidate rule_candidate_of(const storage::RuleSubject& s) {
  storage::RuleCandidate c;
  c.from_addr = s.from_addr;
  c.from_name = s.from_name;
  c.subject = s.subject;
  c.snippet = s.snippet;
  c.has_attachments = s.has_attachments;
  return c;
}

Result<records::RulePreview> category_rule_preview(storage::CacheDb& db, const Rule& rule) {
  // Only the test of a single condition is handed over; combining the results and counting is left
  // to the storage side.
  auto counted = storage::rule_preview(db, rule, [](const records::Condition& c, const storage::RuleSubject& s) {
    return condition_matches(c, RuleMessage(rule_candidate_of(s)));
  });
  if (!counted) return fail(counted.error());
  records::RulePreview p;
  p.count = counted->count;
  p.samples = std::move(counted->samples);
  return p;
}

}  // namespace kelv::core::commands::rules
