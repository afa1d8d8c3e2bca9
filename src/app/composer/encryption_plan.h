// Whether a reply to encrypted mail can go out encrypted to its current
// recipients, and with which scheme: a pure function of the need (the
// scheme the answered message used, or none), the recipient texts and the
// key readiness looked up for exactly those recipients.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/secure/readiness.h"

namespace kelv::app::composer {

enum class PlanState : std::uint8_t { NotApplicable = 0, Pending = 1, Protected = 2, MissingKeys = 3 };

struct EncryptionPlan {
  PlanState state = PlanState::NotApplicable;
  // Protected: 0 S/MIME, 1 OpenPGP.
  std::uint8_t scheme = 0;
  // Protected: the sender has no key of their own for the scheme.
  // MissingKeys: no usable scheme at all, or the lookup failed.
  bool flag = false;
  // MissingKeys: the addresses the best scheme cannot reach, in order.
  std::vector<std::string> missing;
  bool operator==(const EncryptionPlan&) const = default;

  // The composer's number: 0, 1, 2, then 4 when keys are missing or
  // nothing can be used, 3 otherwise.
  int state_number() const;
};

// Lower-cased bare addresses holding "@", repeats dropped, in order.
std::vector<std::string> plan_addresses(const std::vector<std::string>& recipients);
// The same sorted and joined with ",": what a lookup is cached under.
std::string recipients_key(const std::vector<std::string>& recipients);

// `need`: 0 S/MIME, 1 OpenPGP, 2 none. `lookup_known`: the cache holds an
// answer for the current recipients; `lookup` is then that answer, or none
// when the lookup failed.
EncryptionPlan encryption_plan(std::uint8_t need, const std::vector<std::string>& recipients, bool lookup_known,
                               const std::optional<core::commands::secure::SecurityReadiness>& lookup);

}  // namespace kelv::app::composer
