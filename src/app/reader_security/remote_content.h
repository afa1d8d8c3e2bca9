// The reader's remote-content rules, without Qt or threads: the user's
// choices read from the preferences, whether the sender's domain may be
// trusted, what to do with a message's remote content, the trusted-domain
// list after a trust, and the banner's situation after a fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/meta.h"

namespace kelv::app::reader_security {

// The settings key of the image-cache size in megabytes, the one the
// storage page writes: 0 is its "Unlimited".
inline constexpr std::string_view kImageCacheSetting = "image_cache_limit_mb";
inline constexpr std::int64_t kDefaultImageCacheMb = 100;

struct RemoteContentSettings {
  // "proxy", "direct" or "never"; anything else acts as "proxy".
  std::string mode = "proxy";
  // Lower case, in the order of the preference.
  std::vector<std::string> trustedDomains;
  std::int64_t imageCacheMb = kDefaultImageCacheMb;
  bool alwaysShow = false;
  bool operator==(const RemoteContentSettings&) const = default;
};

// Reads the three preferences (a missing key or one of another type takes
// its default) and the stored image-cache size.
RemoteContentSettings read_remote_settings(const std::optional<nlohmann::json>& prefs,
                                    const std::optional<std::string>& cache_setting);
// A signed decimal number ("+250", "-5"); anything else, or an overflow,
// gives the default.
std::int64_t parse_image_cache_mb(const std::optional<std::string>& text);
// The budget in MiB the image fetch trims the cache to: a negative size is
// no cache at all (0); 0, "Unlimited", is the largest budget whose bytes
// the store can still count, so nothing is ever trimmed.
std::uint64_t image_cache_budget_mib(std::int64_t mb);

// The domain of an address, lower case; empty without one.
std::string address_domain(std::string_view address);

// The account's own provider (its authserv-id belongs to the provider of
// `account_domain`, the domain of the account's address) says DMARC passed
// for the From domain `domain`. Results and domains are compared without
// case (RFC 8601, RFC 1035).
bool sender_domain_authenticated(const std::optional<core::records::AuthResults>& auth, std::string_view domain,
                                 std::string_view account_domain);

struct RemoteFacts {
  std::string sender_domain;
  bool authenticated = false;
  bool account_google_oauth = false;
  bool remote_load_requested = false;
  bool remote_direct_requested = false;
  // Decrypted without protection against tampering: its remote content
  // stays blocked whatever the preferences say.
  bool decrypted = false;
};

// Whether a message's decryption keeps its remote content blocked for
// good: it was decrypted (state 2) and its content is not protected
// against tampering. One decrypted with that protection is judged like any
// other message.
bool decryption_blocks_remote(std::uint8_t decrypt_state, bool decrypted_unprotected);

struct RemoteDecision {
  int status = 0;
  bool load = false;
  bool direct = false;
  bool operator==(const RemoteDecision&) const = default;
};

// "Always for this domain" counts only for an authenticated sender.
RemoteDecision decide_remote(const RemoteContentSettings& settings, const RemoteFacts& facts);

// The preferences with `domain` added to trustedDomains once (compared
// without case); items that are not texts are dropped.
nlohmann::json add_trusted_domain(nlohmann::json prefs, std::string_view domain);

struct FetchOutcome {
  bool failed = false;           // the fetch as a whole failed
  std::string failure;           // its error text
  bool proxy_error = false;      // the proxy answered with an error
  bool quota_reached = false;
  bool direct = false;
};
int status_after_fetch(const FetchOutcome& outcome);

}  // namespace kelv::app::reader_security
