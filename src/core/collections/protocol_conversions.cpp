#include "core/collections/protocol_conversions.h"

#include <array>

#include "core/mail/imap/credentials.h"
#include "core/mail/text/header_text.h"
#include "core/mail/text/unicode.h"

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

std::string_view first_word(std::string_view line) {
  std::size_t pos = 0, start = 0;
  bool in_word = false;
  while (pos < line.size()) {
    const std::size_t at = pos;
    const bool space = text::is_white_space(text::next_code_point(line, pos));
    if (!in_word && !space) {
      start = at;
      in_word = true;
    } else if (in_word && space) {
      return line.substr(start, at - start);
    }
  }
  return in_word ? line.substr(start) : std::string_view();
}

}  // namespace

bool has_mdn_sent_keyword(const std::vector<std::string>& flags, std::string_view keyword) {
  for (const auto& f : flags) {
    if (!is_system_flag(f) && text::ascii_iequals(f, keyword)) return true;
  }
  return false;
}

bool server_supports_dsn(const std::vector<std::string>& ehlo_lines) {
  for (const auto& line : ehlo_lines) {
    if (text::ascii_iequals(first_word(line), "dsn")) return true;
  }
  return false;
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
