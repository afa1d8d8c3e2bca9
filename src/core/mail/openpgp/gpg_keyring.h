// The keyring side of the gpg driver as the secure-transfer feature and the
// Autocrypt import use it: import a key and describe it, list the keyring,
// decrypt while collecting the signature facts. Same process runner as the
// message driver: argv only, status lines on their own pipe, bounded runs.
// Error texts are in the interface language.
#pragma once

#include <chrono>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/openpgp/gpg_driver.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::openpgp::transfer {

struct GpgUserId {
  std::string text;
  std::optional<std::string> name;
  std::optional<std::string> comment;
  std::optional<std::string> email;

  bool operator==(const GpgUserId&) const = default;
};

struct GpgSubkey {
  std::string fingerprint;
  std::string algorithm;
  std::optional<std::string> created;
  std::optional<std::string> expires;
  std::vector<std::string> capabilities;

  bool operator==(const GpgSubkey&) const = default;
};

struct GpgKey {
  std::string fingerprint;
  bool has_secret = false;
  std::string validity;
  std::string algorithm;
  std::optional<std::string> created;
  std::optional<std::string> expires;
  std::vector<std::string> capabilities;
  std::vector<GpgUserId> user_ids;
  std::vector<GpgSubkey> subkeys;

  bool operator==(const GpgKey&) const = default;
};

struct GpgSignatureFacts {
  std::string signer_fingerprint;
  std::string trust;  // "ultimate", "full", "marginal", "never", "undefined" or "unknown"
  std::optional<std::string> signer_user_id;
  bool good = false;
};

struct GpgDecryption {
  std::string plaintext;
  std::optional<GpgSignatureFacts> signature;
};

std::string gpg_algorithm_label(std::string_view algorithm, std::string_view length);
std::string gpg_validity_word(std::string_view field);
std::vector<std::string> gpg_capabilities(std::string_view field);
std::optional<std::string> gpg_time_text(std::string_view field);
// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SS+00:00"; none outside years 0..9999.
std::optional<std::string> rfc3339_utc_text(std::int64_t seconds);
// An instant the same way, with its sub-second part when it has one: a
// point and 3 digits for whole milliseconds, 6 for whole microseconds,
// else 9 ("2025-03-01T00:00:00.250+00:00").
std::optional<std::string> rfc3339_utc_text(std::chrono::system_clock::time_point instant);

// Reads a public listing; `secret_fingerprints` are the fpr fields of the
// secret listing.
std::vector<GpgKey> parse_key_listing(std::string_view listing, const std::vector<std::string>& secret_fingerprints);
GpgUserId split_user_id(std::string_view text);

// Each of these fails with a table text and its data (gpg's own words as
// data), rendered where it is shown.
std::expected<std::string, base::texts::CodedText> run_gpg_with_input(const GpgHome& home, const std::vector<std::string>& args,
                                                                std::string_view input);
std::expected<std::string, base::texts::CodedText> run_gpg(const GpgHome& home, const std::vector<std::string>& args);

std::expected<GpgKey, base::texts::CodedText> gpg_import_key(const GpgHome& home, std::string_view key_bytes);
std::expected<std::vector<GpgKey>, base::texts::CodedText> gpg_list_keys(const GpgHome& home);
std::expected<GpgDecryption, base::texts::CodedText> gpg_decrypt(const GpgHome& home, std::string_view encrypted);

}  // namespace kelv::core::mail::openpgp::transfer
