// Reading delivery reports: standard multipart/report notices with one
// field group per recipient, and plain-text bounces written for people.
// Also the small steps of the delivery-notice scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::mail::reports {

struct RecipientStatus {
  std::string recipient;  // lower case, with "@"
  std::string action;     // ASCII lower case
  std::string status;     // enhanced status code, or empty
  std::optional<std::string> diagnostic;
  bool operator==(const RecipientStatus&) const = default;
};

struct DeliveryStatus {
  std::string original_id;  // the sent message's Message-ID, no brackets
  std::vector<RecipientStatus> recipients;  // non-empty, one per recipient
  std::int64_t at = 0;      // Unix seconds
};

// Largest notice the scan reads whole.
inline constexpr std::size_t kWholeNoticeBytes = 131072;

std::optional<DeliveryStatus> parse_delivery_status(std::string_view raw);
// The first enhanced status code ("5.1.1") standing alone in a text.
std::optional<std::string> find_enhanced_status(std::string_view text);
// The text after the first ";" (all of it without one), trimmed, without
// "<" and ">" at either end.
std::string dsn_field_address(std::string_view value);
// Byte offset of the returned copy inside a bounce text (its length when
// there is none).
std::size_t original_message_start(std::string_view text);

std::string dsn_uid_key(std::string_view account_id);
// UIDs whose recorded size is at most kWholeNoticeBytes, and all others
// (larger or without a size), each in input order.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_by_recorded_size(
    const std::vector<std::uint32_t>& uids, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& sizes);
// Runs of at most n UIDs (1 when n is 0), each as "1,2,3".
std::vector<std::string> uid_runs(const std::vector<std::uint32_t>& uids, std::size_t n);

}  // namespace kelv::core::mail::reports
