/*
 * Turns stored preferences and facts about a message into a decision on its remote content,
 * keeping no state and doing no input or output of its own. Settings are parsed leniently, so a
 * missing or malformed value falls back to its default instead of failing. Domains pass through
 * one normalisation before they are stored or compared, which makes list entries, sender addresses
 * and header values comparable. The decision yields a status number with load and direct flags,
 * and a finished fetch is mapped to a status number as well.
 */
#include "app/reader_security/remote_content.h"

#include <algorithm>
#include <limits>
#include <charconv>

#include "core/mail/auth/auth_results.h"

namespace kelv::app::reader_security {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 text, pass
// through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool same_text(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// A domain as written in a list or a header: no surrounding blanks, no
// trailing dot, lower case.
std::string canonical_domain(std::string_view d) {
  while (!d.empty() && (d.front() == ' ' || d.front() == '\t')) d.remove_prefix(1);
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t' || d.back() == '.')) d.remove_suffix(1);
  // Input made only of blanks and dots ends up empty, so callers must test for that before
  // treating two results as a match.
  return lower(d);
}

}  // namespace

// The whole text must be one number: "+250" gives 250 and "-1" gives -1, while "12 MB", "+-5" and
// a number too large for 64 bits give the default.
std::int64_t parse_image_cache_mb(const std::optional<std::string>& text) {
  if (!text || text->empty()) return kDefaultImageCacheMb;
  std::string_view s = *text;
  const bool plus = s.front() == '+';
  // std::from_chars accepts a leading minus but no plus, so the plus has to go first.
  if (plus) s.remove_prefix(1);
  // A minus sign is read with the digits, so that the most negative number
  // still fits.
  const auto digits = !plus && s.front() == '-' ? s.substr(1) : s;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return kDefaultImageCacheMb;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return kDefaultImageCacheMb;
  return value;
}

std::uint64_t image_cache_budget_mib(std::int64_t mb) {
  if (mb < 0) return 0;
  // The largest count of MiB whose size in bytes still fits a signed 64-bit integer. Zero maps to
  // this ceiling and a negative setting to no budget at all.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / 1048576;
  return static_cast<std::uint64_t>(mb == 0 ? kLargest : std::min(mb, kLargest));
}

RemoteContentSettings read_remote_settings(const std::optional<nlohmann::json>& prefs,
                                    const std::optional<std::string>& cache_setting) {
  RemoteContentSettings s;
  // Set before the preferences are looked at, so the cache size is kept even when there is no
  // preference record.
  s.imageCacheMb = parse_image_cache_mb(cache_setting);
  if (!prefs || !prefs->is_object()) return s;
  const auto& p = *prefs;
  if (auto it = p.find("remoteImagesMode"); it != p.end() && it->is_string()) s.mode = it->get<std::string>();
  if (auto it = p.find("alwaysShowRemoteImages"); it != p.end() && it->is_boolean()) s.alwaysShow = it->get<bool>();
  if (auto it = p.find("trustedDomains"); it != p.end() && it->is_array()) {
    for (const auto& d : *it)
      if (d.is_string()) {
        auto c = canonical_domain(d.get<std::string>());
        if (!c.empty()) s.trustedDomains.push_back(std::move(c));
      }
  }
  return s;
}

std::string address_domain(std::string_view address) {
  const auto at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  auto d = address.substr(at + 1);
  if (!d.empty() && d.back() == '>') d.remove_suffix(1);
  return canonical_domain(d);
}

bool sender_domain_authenticated(const std::optional<core::records::AuthResults>& auth, std::string_view domain,
                                 std::string_view account_domain) {
  if (!auth || domain.empty() || account_domain.empty()) return false;
  // Only the account's own provider's verdict counts; anyone on the way
  // can write an Authentication-Results header.
  if (!core::mail::auth::same_provider(auth->authservId, account_domain)) return false;
  if (!auth->dmarc || !same_text(*auth->dmarc, "pass")) return false;
  // DMARC checks the From domain; when the server named it, it must be
  // the one the message shows.
  if (auth->dmarcFrom && canonical_domain(*auth->dmarcFrom) != canonical_domain(domain)) return false;
  return true;
}

bool decryption_blocks_remote(std::uint8_t decrypt_state, bool decrypted_unprotected) {
  return decrypt_state == 2 && decrypted_unprotected;
}

// The order of the tests is the rule: a decrypted message, then the "never" mode, win over trusted
// domains, the always-show setting and the user's own request.
RemoteDecision decide_remote(const RemoteContentSettings& settings, const RemoteFacts& facts) {
  if (facts.decrypted) return {3, false, false};
  if (settings.mode == "never") return {2, false, false};
  const std::string domain = canonical_domain(facts.sender_domain);
  // A listed domain counts only with authentication and on an exact match: "example.org" in the
  // list does not cover "mail.example.org".
  const bool trusted = facts.authenticated && !domain.empty() &&
                       std::find(settings.trustedDomains.begin(), settings.trustedDomains.end(), domain) !=
                           settings.trustedDomains.end();
  if (!trusted && !settings.alwaysShow && !facts.remote_load_requested) return {1, false, false};
  // Reached only once loading is allowed, so the "direct" mode chooses how images are fetched but
  // never permits loading by itself.
  const bool direct = facts.remote_direct_requested || settings.mode == "direct" || facts.account_google_oauth;
  return {0, true, direct};
}

// Works on its own copy and keeps the other preferences. Existing strings stay as spelled, entries
// that are not strings are dropped, and "Example.org." is not added beside "example.org".
nlohmann::json add_trusted_domain(nlohmann::json prefs, std::string_view domain) {
  if (!prefs.is_object()) prefs = nlohmann::json::object();
  const std::string wanted = canonical_domain(domain);
  nlohmann::json list = nlohmann::json::array();
  bool present = false;
  if (auto it = prefs.find("trustedDomains"); it != prefs.end() && it->is_array()) {
    for (const auto& d : *it) {
      if (!d.is_string()) continue;
      present = present || canonical_domain(d.get<std::string>()) == wanted;
      list.push_back(d);
    }
  }
  if (!present && !wanted.empty()) list.push_back(wanted);
  prefs["trustedDomains"] = std::move(list);
  return prefs;
}

int status_after_fetch(const FetchOutcome& outcome) {
  // Failure outranks the other flags, and a proxy error or reached quota hides whether the fetch
  // was direct.
  if (outcome.failed) return 4;
  if (outcome.proxy_error || outcome.quota_reached) return 5;
  return outcome.direct ? 6 : 7;
}

}  // namespace kelv::app::reader_security
