/*
 * Sorts the text of an SMTP failure into "this recipient is bad" or anything else. An enhanced
 * status decides alone when there is one; otherwise both the reply code and a known phrase must
 * agree.
 */
#include "core/lists/recipient_refusal.h"

#include <array>
#include <optional>
#include <string>

#include "core/mail/reports/delivery_status.h"
#include "core/mail/text/header_text.h"

namespace kelv::core::lists {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first three-digit reply code standing alone (not inside a longer
// number, an address or a status code), also as "(550)" in the client's
// "permanent error (550): ...".
std::optional<std::string_view> reply_code(std::string_view t) {
  // "(550)" matches between its brackets, while "1550" does not, as a digit stands before the 550.
  // Codes that begin with neither 4 nor 5 are passed over, and the first match wins: "421 ... 550"
  // gives 421.
  for (std::size_t i = 0; i + 3 <= t.size(); ++i) {
    if (!is_digit(t[i]) || !is_digit(t[i + 1]) || !is_digit(t[i + 2])) continue;
    const bool starts = i == 0 || t[i - 1] == ' ' || t[i - 1] == ':' || t[i - 1] == '(' || t[i - 1] == '\n';
    const bool ends = i + 3 == t.size() || t[i + 3] == ' ' || t[i + 3] == '-' || t[i + 3] == ')' || t[i + 3] == '\r' ||
                      t[i + 3] == '\n';
    if (starts && ends && (t[i] == '4' || t[i] == '5')) return t.substr(i, 3);
  }
  return std::nullopt;
}

}  // namespace

bool is_recipient_refusal(std::string_view text) {
  const std::string lower = mail::text::ascii_lower(text);
  // Lowercased first because the phrases below are compared in lowercase.
  if (auto status = mail::reports::find_enhanced_status(lower)) {
    static constexpr std::array<std::string_view, 5> kBadAddress = {"5.1.1", "5.1.2", "5.1.3", "5.1.6", "5.1.10"};
    for (auto s : kBadAddress)
      if (*status == s) return true;
    return false;
  }
  // A bare 550 is not enough, since servers also use it for policy refusals; a phrase about the
  // mailbox must come with it.
  auto code = reply_code(lower);
  if (!code || (*code != "550" && *code != "551" && *code != "553")) return false;
  static constexpr std::array<std::string_view, 7> kNoMailbox = {
      "user unknown", "unknown user", "does not exist", "mailbox unavailable", "no such user",
      "recipient address rejected", "invalid recipient"};
  for (auto p : kNoMailbox)
    if (lower.find(p) != std::string::npos) return true;
  return false;
}

}  // namespace kelv::core::lists
