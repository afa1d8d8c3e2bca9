// The settings search: the fixed index of 41 entries (the eleven pages and
// the settings a user looks for by name) and the query over it. Matching
// lower-cases and folds nineteen accented letters; every query word must
// occur in the name or the keywords; entries matching on their name alone
// come first, each group in index order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"

namespace kelv::app::texts {

struct SettingsSearchEntry {
  std::string name;
  std::string keywords;
  int page = 0;
  int section = 0;
  bool restricted = false;  // offered only while the developer tools are shown
  friend bool operator==(const SettingsSearchEntry&, const SettingsSearchEntry&) = default;
};

inline constexpr std::size_t kSettingsSearchEntries = 41;

std::vector<SettingsSearchEntry> settings_search_index(Lang lang);

// The lower-cased, folded form the search compares.
std::string search_fold(std::string_view text);

struct SettingsSearchOutcome {
  bool too_short = false;
  std::vector<SettingsSearchEntry> results;
};

SettingsSearchOutcome run_settings_search(const std::vector<SettingsSearchEntry>& index, std::string_view query,
                                          bool tools_shown);

}  // namespace kelv::app::texts
