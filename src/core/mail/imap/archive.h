// The choice of an account's archive folder among the listed ones, its
// creation, and the move of single messages to the spam folder (in a
// session the caller opened; a refusal gives fewer UIDs, with a log line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/collections.h"

namespace kelv::core::mail::imap {

struct ArchiveChoice {
  struct Existing {
    std::string name;
    bool mark = true;  // shown with the archive role
    bool operator==(const Existing&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Create {
    std::vector<std::string> candidates;
    bool operator==(const Create&) const = default;
  };
  std::variant<Existing, None, Create> value;
  bool operator==(const ArchiveChoice&) const = default;
};

// \Archive first; on Gmail the \All folder (never a creation); else the
// shortest name that reads as an archive; else names to create, under the
// inbox first when every other folder lives there. The candidates are the
// listed folders in server order (`listing_entries`).
ArchiveChoice choose_archive_folder(const std::vector<ArchiveCandidate>& candidates, bool gmail);

// "CREATE <name>" or, with special_use, "CREATE <name> (USE (\Archive))";
// a name with CR, LF or NUL is refused.
std::expected<std::string, std::string> archive_create_command(std::string_view name, bool special_use);
boost::asio::awaitable<ImapResult<void>> send_archive_create(ImapClient& session, std::string name, bool special_use);

// Whether a refused CREATE says the mailbox exists already (the
// ALREADYEXISTS response code).
bool names_existing_mailbox(const ImapError& e);

// Moves each UID to `spam_folder` (MOVE when offered, else COPY, \Deleted
// and UID EXPUNGE of that UID); the UIDs moved.
boost::asio::awaitable<std::vector<std::uint32_t>> move_blocked_uids(ImapClient& session,
                                                                     std::vector<std::uint32_t> uids,
                                                                     std::string spam_folder);

}  // namespace kelv::core::mail::imap
