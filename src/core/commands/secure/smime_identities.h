// The user's own S/MIME identities as the account settings manage them:
// import from a PKCS#12 file, list, remove. Correspondents' certificates
// are never touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/security/crypto.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::secure {

struct CertSummary {
  std::optional<std::int64_t> not_before, not_after;
  std::string fingerprint;  // SHA-256 of the DER, "0A:FF:..."
  std::vector<std::string> emails;
  std::string issuer;
  std::string serial;  // "01:A2:..."
  std::optional<std::string> common_name;
  bool operator==(const CertSummary&) const = default;
};

// None for a certificate that cannot be read.
std::optional<CertSummary> certificate_summary(mail::security::ByteView der);

// `file_base64`: the file's content as standard Base64. The wrong-password
// and other PKCS#12 refusals are plain-message errors in the interface
// language. Importing a certificate already present replaces its row.
boost::asio::awaitable<Result<CertSummary>> smime_identity_import(const state::AppState& app,
                                                                  std::string file_base64, std::string password);

// Newest first; a database failure gives an empty list.
boost::asio::awaitable<std::vector<CertSummary>> smime_identity_list(const state::AppState& app);

// Removing a fingerprint that is not there succeeds.
boost::asio::awaitable<Result<void>> smime_identity_remove(const state::AppState& app, std::string fingerprint);

// The summaries naming `address` (ASCII case-insensitive), in order.
std::vector<CertSummary> summaries_for_address(const std::vector<CertSummary>& all, std::string_view address);

}  // namespace kelv::core::commands::secure
