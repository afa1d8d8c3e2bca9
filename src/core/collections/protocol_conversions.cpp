#include "core/collections/protocol_conversions.h"

#include <array>

#include "core/mail/imap/credentials.h"
#include "core/mail/smtp/reply.h"
#include "core/mail/text/header_text.h"

namespace kelv::core::collections {

namespace text = mail::text;

namespace {

bool is_system_flag(std::string_view flag) {
  static constexpr std::array<std::string_view, 6> kSystem{"\\Seen",    "\\Answered", "\\Flagged",
                                                           "\\Deleted", "\\Draft",    "\\Recent"};
  for (auto s : kSystem) {
    if (text::ascii_iequals(flag, s)) return true;
  }
  return false;
}

}  // namespace

bool has_mdn_sent_keyword(const std::vector<std::string>& flags, std::string_view keyword) {
  for (const auto& f : flags) {
    if (!is_system_flag(f) && text::ascii_iequals(f, keyword)) return true;
  }
  return false;
}

bool server_supports_dsn(const std::vector<std::string>& ehlo_lines) {
  return mail::smtp::ehlo_offers_dsn(ehlo_lines);
}

std::vector<ListingEntry> listing_entries(const std::vector<mail::imap::ListEntry>& entries) {
  return mail::imap::archive_candidates(entries);
}

nlohmann::json bridge_account_records(const std::vector<records::Account>& accounts) {
  auto out = nlohmann::json::array();
  for (const auto& a : accounts) {
    nlohmann::json r;
    r["id"] = a.id;
    r["email"] = a.email;
    r["displayName"] = a.displayName ? nlohmann::json(*a.displayName) : nlohmann::json(nullptr);
    r["color"] = a.color ? nlohmann::json(*a.color) : nlohmann::json(nullptr);
    r["excluded"] = mail::imap::account_is_google_oauth(a);
    out.push_back(std::move(r));
  }
  return out;
}

nlohmann::json bridge_address_records(const std::vector<BridgeAddress>& addresses) {
  auto out = nlohmann::json::array();
  for (const auto& a : addresses) {
    out.push_back({{"email", a.email}, {"name", a.name ? nlohmann::json(*a.name) : nlohmann::json(nullptr)}});
  }
  return out;
}

}  // namespace kelv::core::collections
