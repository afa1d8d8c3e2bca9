// The checks a link from a message goes through before it opens, without
// Qt or threads: its scheme, the cleaning of tracking parameters and
// redirect wrappers, a visible text that names another host, a redirector
// that hides the destination, and what the link-safety dialog shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mailview/links/deceptive_links.h"
#include "mailview/links/link_rules.h"

namespace kelv::app::reader_security {

struct LinkPrefs {
  bool cleaning = true;  // linkCleaning
  bool confirm = true;   // linkConfirm: always ask before opening
  bool operator==(const LinkPrefs&) const = default;
};
LinkPrefs read_link_prefs(const std::optional<nlohmann::json>& prefs);

enum class LinkKind { Web, Mailto, Refused };
// The kind of the trimmed address and its scheme (lower case; empty when
// the text is no URL).
std::pair<LinkKind, std::string> link_kind(std::string_view url);

// What a log line may say of a link from mail: its scheme and host, never
// its path or query (they carry addresses and tokens).
std::string link_for_log(std::string_view url);

struct CheckedLink {
  std::string raw;      // as written in the message
  std::string cleaned;  // what Open opens
  std::vector<std::string> removed;
  std::vector<std::string> unwrapped;
  std::optional<mailview::links::LinkMismatch> mismatch;
  // The cleaned link is on a shortener or click tracker.
  bool via_redirector = false;
  // Open at once, without the dialog.
  bool open_at_once = false;
};

// `page_html` is the message page the link was clicked in (for the
// visible text of its anchor).
CheckedLink check_link(std::string_view raw, std::string_view page_html, const LinkPrefs& prefs,
                       const mailview::links::LinkRules& rules);

// The host and port of an address as written, and the rest after them;
// (whole text, "") when there is no host to split at.
std::pair<std::string, std::string> split_link_host(std::string_view url);

// The dialog's facts for one checked link.
struct LinkDialogFacts {
  std::string head;
  std::string tail;
  std::string shown_host;
  std::string real_host;
  std::string removed_trackers;
  int removed_count = 0;
  std::string unwrapped_from;
  bool cleaned = false;
  bool differs = false;
  bool via_redirector = false;
  bool flagged = false;
  bool operator==(const LinkDialogFacts&) const = default;
};
LinkDialogFacts dialog_facts(const CheckedLink& link);

}  // namespace kelv::app::reader_security
