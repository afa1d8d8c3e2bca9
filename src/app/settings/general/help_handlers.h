// The handlers behind the help page: the version clicks that turn
// developer mode on, the maker's service check (its error, the usage
// counters and whether an old API key is stored, which the page can
// delete), the two service addresses
// (a changed origin signs the maker account out and forgets the API key,
// so that no credential goes to a host that did not issue it), and the
// conversation measurement with its report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings/general/prefs_controller.h"
#include "app/texts/language.h"

namespace kelv::app::settings::general {

inline constexpr std::string_view kDeveloperModeSetting = "developer_mode";

// scheme://host[:port] of an address, empty when it is not one.
std::string origin_of(std::string_view url);

// One account's measurement as the report shows it.
struct MeasuredAccount {
  std::string provider;
  // {"report": ..., "forwardBodies": [...]} as the audit gives it.
  nlohmann::json audit;
};
// What a measurement brings back: one result per account, in the order of
// the account list; `failed` when any account could not be measured.
struct ConversationMeasurement {
  std::vector<MeasuredAccount> accounts;
  bool failed = false;
};
// The report text: the title line with `when` (dd/mm/yyyy hh:mm), then one
// block per account; the failure sentence when `failed`. The lines follow
// the settings window's language `lang`, except the suspicious-merges line,
// which the core words in its own language `core_lang`.
std::string conversation_report(texts::Lang lang, texts::Lang core_lang, std::string_view when,
                                const ConversationMeasurement& measurement);
// Ends a measurement on the window: the running flag goes off and the report
// text, dated now, replaces the previous one.
void build_conversation_report(SettingsWindow& window, const ConversationMeasurement& measurement);

void install_help_handlers(PrefsController& prefs);
void install_help_view(SettingsWindow& window);

}  // namespace kelv::app::settings::general
