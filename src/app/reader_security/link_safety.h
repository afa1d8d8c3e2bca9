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

#include "app/ui/enums.h"
#include "mailview/links/deceptive_links.h"
#include "mailview/links/link_rules.h"

namespace kelv::app::reader_security {

struct LinkPrefs {
  bool cleaning = true;  // linkCleaning
  bool confirm = true;   // linkConfirm: always ask before opening
  // linkResolve: "always", "ask" or "never"; anything else reads as "ask".
  std::string resolve = "ask";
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

struct PendingLink {
  std::string account_id;  // of the message the link is in
  std::string activatedUrl;  // as written in the message
  std::string cleaned;  // what Open opens
  std::vector<std::string> removed;
  std::vector<std::string> unwrapped;
  std::optional<mailview::links::LinkMismatch> mismatch;
  // The cleaned link is on a shortener or click tracker.
  bool via_redirector = false;
  // Open at once, without the dialog.
  bool open_at_once = false;

  // Revealing the destination behind a redirector through the maker's
  // service. The account may send links there (not one connected through
  // Google, and readable), a credential for the service exists, and what
  // the user's preference says ("never" when sending is not allowed).
  bool cleaningOn = true;
  bool checkAllowed = false;
  bool account_google_oauth = false;
  bool apiKeyConfigured = false;
  std::string resolveMode = "never";
  bool resolving = false;
  // The destination the service revealed, itself cleaned, and what that
  // cleaning removed.
  std::optional<std::string> resolved;
  std::vector<std::string> resolved_removed;
  // The error code of the last failed reveal ("?" when the service gave
  // neither a destination nor a code), or the display text of a reveal
  // that failed on this side (`resolve_error_is_text`: the settings or the
  // credential store could not be read), shown as it is; and the verdict
  // the service gave with its last answer (the host it reports as
  // phishing), as it came.
  std::string resolve_error;
  bool resolve_error_is_text = false;
  std::string phishing;

  // What Open opens and Copy copies: the revealed destination, else the
  // cleaned link.
  const std::string& destination() const { return resolved ? *resolved : cleaned; }
};

// What the dialog's Open (raw false) and Open original (raw true) open,
// and what Copy copies: none while no link is shown.
std::optional<std::string> pending_link_target(const std::optional<PendingLink>& link, bool raw);
std::optional<std::string> pending_link_copy_target(const std::optional<PendingLink>& link);

// `anchor_text` is what the clicked anchor shows: the link is deceptive
// when that text names another host than the link leads to.
PendingLink check_link(std::string_view raw, std::string_view anchor_text, const LinkPrefs& prefs,
                       const mailview::links::LinkRules& rules);

// Whether the destination may be revealed: sending is allowed, the link is
// on a known redirector, the service has a credential and the user's
// preference is not "never".
bool link_resolution_eligible(const PendingLink& link);

// Marks a reveal as running; false (nothing changed) when one runs, one
// succeeded, or revealing is not allowed.
bool begin_link_resolution(PendingLink& link);

// What the service answered for a reveal: a destination, or an error code
// (absent when it gave none), and its phishing verdict; or `failure`, the
// display text of an error that kept the request from being made or read.
struct RevealAnswer {
  std::optional<std::string> url = std::nullopt;
  std::optional<std::string> error = std::nullopt;
  std::optional<std::string> phishing = std::nullopt;
  std::optional<std::string> failure = std::nullopt;
};
// Merges an answer into the link it was asked for; an answer for another
// link (by its raw address) changes nothing and gives false. A failure
// only sets the note; any other answer replaces the verdict with its own
// (none when it gives none).
bool apply_link_resolution(PendingLink& link, std::string_view asked_raw, const RevealAnswer& answer, bool cleaning,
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
  bool differs = false;
  bool via_redirector = false;
  bool flagged = false;
  bool revealed = false;
  bool can_reveal = false;
  bool revealing = false;
  // Why the destination of a link on a known redirector cannot be
  // revealed: None when it can, or when nothing is to be revealed (no
  // redirector, the preference "never", already revealed); GoogleAccount
  // when the account is connected through Google (the dialog says so; an
  // account that cannot be read, or a message opened from a file, gets no
  // reason rather than that one); NoCredential when the service has none.
  ui::ResolutionVerdict reveal_verdict = ui::ResolutionVerdict::None;
  std::string reveal_error;
  bool reveal_error_is_text = false;
  std::string phishing_host;
  bool operator==(const LinkDialogFacts&) const = default;
};
LinkDialogFacts dialog_facts(const PendingLink& link);

}  // namespace kelv::app::reader_security
