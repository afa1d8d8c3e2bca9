/*
 * Starts a message count from a SELECT and replays later unsolicited answers onto it, giving up
 * when the count can no longer be known.
 */
#include "core/mail/imap/protocol/selected_folder.h"

#include <string_view>
#include <utility>
#include <variant>

namespace kelv::core::mail::imap {

namespace {

// Reads the number after the code's first space: "UIDVALIDITY 42" gives 42. No digits, or a value
// over 32 bits, gives nothing.
std::optional<std::uint32_t> code_number(const StatusText& s) {
  const auto space = s.code.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < s.code.size() && s.code[i] >= '0' && s.code[i] <= '9'; ++i, ++digits) {
    v = v * 10 + static_cast<std::uint64_t>(s.code[i] - '0');
    if (v > 0xffffffffull) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

SelectedFolder selected_folder(std::string name, const MailboxInfo& info, ImapClient& client) {
  client.unsolicited().clear();
  return SelectedFolder{std::move(name), info.exists, info.uid_validity, client.dropped_unsolicited()};
}

// On false, folder.exists may already hold changes from earlier answers.
bool follow_selected(SelectedFolder& folder, const std::deque<Untagged>& answers, std::size_t dropped_now) {
  if (dropped_now != folder.dropped) return false;
  for (const auto& u : answers) {
    if (const auto* n = std::get_if<NumberData>(&u)) {
      if (n->kind == NumberData::Kind::Exists) folder.exists = n->number;
      else if (n->kind == NumberData::Kind::Expunge) {
        // An EXPUNGE of a number the count does not reach: the count is wrong.
        if (n->number == 0 || n->number > folder.exists) return false;
        // Each EXPUNGE is checked against the count as already lowered: from 2, a second "2
        // EXPUNGE" is refused.
        --folder.exists;
      }
    } else if (const auto* s = std::get_if<UntaggedStatus>(&u)) {
      // A code without a readable number also differs from a known UIDVALIDITY.
      if (s->status.response_code == ImapResponseCode::UidValidity && code_number(s->status) != folder.uid_validity)
        return false;
    } else if (!changes_mailbox(u)) {
      continue;
    } else if (std::holds_alternative<OtherData>(u)) {
      return false;  // VANISHED
    }
  }
  return true;
}

}  // namespace kelv::core::mail::imap
