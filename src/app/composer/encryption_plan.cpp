#include "app/composer/encryption_plan.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "app/composer/recipient_texts.h"
#include "app/helpers/list_filters.h"
#include "app/helpers/recipients.h"

namespace kelv::app::composer {

namespace {

struct Candidate {
  std::uint8_t scheme;
  const core::commands::secure::SchemeReadiness* readiness;
};

// The recipient addresses the scheme's lookup found no key for, in the
// order of `addresses`.
std::vector<std::string> missing_from(const std::vector<std::string>& addresses,
                                      const core::commands::secure::SchemeReadiness& r) {
  std::vector<std::string> lowered;
  for (const auto& m : r.missing) lowered.push_back(recipient_address(m));
  return helpers::strings_in_list(addresses, lowered);
}

// The recipient addresses the scheme covers: those with a key.
std::vector<std::string> covered_by(const std::vector<std::string>& addresses,
                                    const core::commands::secure::SchemeReadiness& r) {
  return helpers::addresses_not_in_recipients(addresses, missing_from(addresses, r));
}

}  // namespace

int EncryptionPlan::state_number() const {
  if (state != PlanState::MissingKeys) return static_cast<int>(state);
  return flag || !missing.empty() ? 4 : 3;
}

std::vector<std::string> plan_addresses(const std::vector<std::string>& recipients) {
  std::vector<std::string> out;
  // Each address seen once by a set: a search of the list for each one took
  // seconds for a reply to all of a mail to a hundred thousand.
  std::unordered_set<std::string> seen;
  for (const auto& r : recipients) {
    auto a = recipient_address(r);
    if (a.find('@') == std::string::npos || !seen.insert(a).second) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::string recipients_key(const std::vector<std::string>& recipients) {
  auto addresses = plan_addresses(recipients);
  std::sort(addresses.begin(), addresses.end());
  helpers::dedup_sorted_texts(addresses);
  std::string out;
  for (const auto& a : addresses) {
    if (!out.empty()) out += ',';
    out += a;
  }
  return out;
}

EncryptionPlan encryption_plan(std::uint8_t need, const std::vector<std::string>& recipients, bool lookup_known,
                               const std::optional<core::commands::secure::SecurityReadiness>& lookup) {
  if (need > 1) return {};
  if (!lookup_known) return {PlanState::Pending, 0, false, {}};
  if (!lookup) return {PlanState::MissingKeys, 0, true, {}};
  const auto addresses = plan_addresses(recipients);
  std::vector<Candidate> candidates;
  if (lookup->smime.available) candidates.push_back({0, &lookup->smime});
  if (lookup->openpgp.available) candidates.push_back({1, &lookup->openpgp});
  if (candidates.empty()) return {PlanState::MissingKeys, 0, true, {}};
  std::vector<std::vector<std::string>> covered;
  for (const auto& c : candidates) covered.push_back(covered_by(addresses, *c.readiness));
  // The sender's own key is the lookup's indicator: a covering scheme with
  // one is preferred.
  std::optional<Candidate> chosen;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!helpers::recipients_covered(addresses, covered[i])) continue;
    const auto& c = candidates[i];
    if (!chosen) chosen = c;
    if (c.readiness->own_key) {
      chosen = c;
      break;
    }
  }
  if (chosen) return {PlanState::Protected, chosen->scheme, !chosen->readiness->own_key, {}};
  // Otherwise the scheme that leaves the fewest recipients without a key
  // (the earlier on equal counts) names them.
  const std::vector<std::vector<std::string>> others(covered.begin() + 1, covered.end());
  const std::size_t fewest = helpers::fewest_missing_recipients(covered.front(), others, addresses);
  auto best = missing_from(addresses, *candidates[fewest].readiness);
  return {PlanState::MissingKeys, 0, false, std::move(best)};
}

}  // namespace kelv::app::composer
