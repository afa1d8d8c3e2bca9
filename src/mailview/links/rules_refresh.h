// The link-cleaning rules in force: the built-in set until a downloaded
// document has been read, then the built-in set merged with it. The
// refresh revalidates the stored document with its ETag, keeps the last
// accepted text in the settings store, and installs the merged set.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/storage/db/cache_db.h"
#include "mailview/links/link_rules.h"

namespace kelv::mailview::links {

namespace asio = boost::asio;

inline constexpr std::string_view kLinkRulesJsonSetting = "link_rules_json";
inline constexpr std::string_view kLinkRulesEtagSetting = "link_rules_etag";
// A rules document larger than this is refused by the download.
inline constexpr std::uint64_t kMaxLinkRulesBytes = 2 * 1024 * 1024;

// A copy of the rule set in force.
LinkRules current_link_rules();
// Replaces the rule set in force (the refresh does it; tests reset it).
void install_link_rules(LinkRules rules);

struct LinkRulesRefresh {
  bool downloaded = false;   // a new document was accepted and stored
  bool installed = false;    // a document was read and the rule set replaced
  // What the log got: "règles de liens non rafraîchies : ...", ...
  std::optional<std::string> problem;
};

// One run of the refresh task (logs its problems as it goes).
asio::awaitable<LinkRulesRefresh> load_link_rules(std::shared_ptr<core::storage::CacheDb> db);

}  // namespace kelv::mailview::links
