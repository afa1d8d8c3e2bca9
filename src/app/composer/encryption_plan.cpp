#include "app/composer/encryption_plan.h"

#include <algorithm>
#include <array>

#include "app/composer/recipient_texts.h"

namespace kelv::app::composer {

namespace {

struct Candidate {
  std::uint8_t scheme;
  const core::commands::secure::SchemeReadiness* readiness;
};

std::vector<std::string> missing_from(const std::vector<std::string>& addresses,
                                      const core::commands::secure::SchemeReadiness& r) {
  std::vector<std::string> lowered;
  for (const auto& m : r.missing) lowered.push_back(recipient_key(m));
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    if (std::find(lowered.begin(), lowered.end(), a) != lowered.end()) out.push_back(a);
  }
  return out;
}

}  // namespace

int EncryptionPlan::state_number() const {
  if (state != PlanState::MissingKeys) return static_cast<int>(state);
  return flag || !missing.empty() ? 4 : 3;
}

std::vector<std::string> plan_addresses(const std::vector<std::string>& recipients) {
  std::vector<std::string> out;
  for (const auto& r : recipients) {
    auto a = recipient_key(r);
    if (a.find('@') == std::string::npos || std::find(out.begin(), out.end(), a) != out.end()) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::string recipients_key(const std::vector<std::string>& recipients) {
  auto addresses = plan_addresses(recipients);
  std::sort(addresses.begin(), addresses.end());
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
  // The sender's own key is the lookup's indicator: a covering scheme with
  // one is preferred.
  std::optional<Candidate> chosen;
  for (const auto& c : candidates) {
    if (addresses.empty() || !missing_from(addresses, *c.readiness).empty()) continue;
    if (!chosen) chosen = c;
    if (c.readiness->own_key) {
      chosen = c;
      break;
    }
  }
  if (chosen) return {PlanState::Protected, chosen->scheme, !chosen->readiness->own_key, {}};
  std::vector<std::string> best;
  bool first = true;
  for (const auto& c : candidates) {
    auto missing = missing_from(addresses, *c.readiness);
    if (first || missing.size() < best.size()) best = std::move(missing);
    first = false;
  }
  return {PlanState::MissingKeys, 0, false, std::move(best)};
}

}  // namespace kelv::app::composer
