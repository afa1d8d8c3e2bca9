/*
 * Filters and converts lists that are already in memory, for mail commands, the web bridge, device
 * pairing and image prefetch. Results keep the input order, and elements that do not qualify are
 * passed over without an error. The one state that outlives a call is the key set handed to
 * fetchable_image_urls, which reads and extends it.
 */
#include "core/collections/service_collectors.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "core/mail/imap/credentials.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/values.h"

namespace kelv::core::collections {

namespace text = base::text;

std::vector<std::string> u32_list_to_strings(const std::vector<std::uint32_t>& uids) {
  std::vector<std::string> out;
  out.reserve(uids.size());
  for (auto u : uids) out.push_back(std::to_string(u));
  return out;
}

std::vector<std::uint32_t> unexamined_uids(const std::vector<std::uint32_t>& found, std::string_view key,
                                           const std::set<std::pair<std::string, std::uint32_t>>& examined) {
  std::vector<std::uint32_t> out;
  // One pair serves all lookups, so the key string is built once and only the UID changes in the
  // loop.
  std::pair<std::string, std::uint32_t> pair{std::string(key), 0};
  for (auto u : found) {
    pair.second = u;
    if (!examined.contains(pair)) out.push_back(u);
  }
  return out;
}

std::vector<std::string> bridge_block_entries(const nlohmann::json& entries) {
  std::vector<std::string> out;
  if (!entries.is_array()) return out;
  for (const auto& e : entries) {
    if (!e.is_string()) continue;
    const auto& s = e.get_ref<const std::string&>();
    std::size_t pos = 0;
    // Counts code points rather than bytes, so the cut never falls inside a multi-byte character:
    // 320 two-byte letters keep all 640 bytes. A shorter string ends the loop at its own size and
    // is kept whole.
    for (int i = 0; i < 320 && pos < s.size(); ++i) text::next_code_point(s, pos);
    out.push_back(s.substr(0, pos));
  }
  return out;
}

std::vector<std::string> bridge_account_ids(const std::vector<records::Account>& accounts) {
  std::vector<std::string> out;
  for (const auto& a : accounts) {
    if (!mail::imap::account_is_google_oauth(a)) out.push_back(a.id);
  }
  return out;
}

const PendingPairing* find_pending_pairing(const std::vector<PendingPairing>& pairings, std::string_view typed) {
  for (const auto& p : pairings) {
    const auto code = crypto::pairing_check_code(p.keys);
    if (!code) continue;
    // Compared in constant time: the typed code is a secret the user read
    // off the other device.
    const std::string derived = crypto::normalize_crockford_code(*code);
    // The sizes must match first, as CRYPTO_memcmp reads typed.size() bytes from both buffers. The
    // emptiness test keeps an empty typed code from matching a code that normalises to nothing.
    // Only the derived code is normalised here, so typed must arrive in that same form.
    if (!derived.empty() && derived.size() == typed.size() &&
        CRYPTO_memcmp(derived.data(), typed.data(), typed.size()) == 0)
      return &p;
  }
  return nullptr;
}

std::vector<std::string> flagged_record_names(const std::vector<ServiceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.flag) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> unflagged_entry_texts(const std::vector<ServiceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (!e.flag) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> fetchable_image_urls(const std::vector<std::string>& urls,
                                              std::unordered_set<std::string>& keys) {
  std::vector<std::string> out;
  for (const auto& url : urls) {
    const std::string lower = text::ascii_lower(text::trim_unicode_space(url));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) continue;
    // The insert is both the duplicate test and the record for later calls with the same set. The
    // hash covers the untrimmed URL, so one with a leading space counts as a different image from
    // the one without.
    if (keys.insert(text::sha256_hex(url)).second) out.push_back(url);
  }
  return out;
}

}  // namespace kelv::core::collections
