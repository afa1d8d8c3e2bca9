// Gmail's permanent message and conversation identifiers (X-GM-MSGID,
// X-GM-THRID) for UIDs of the selected folder, on servers with X-GM-EXT-1.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"

namespace kelv::core::mail::imap {

struct GmailIds {
  std::uint64_t gmMsgId = 0;
  std::uint32_t uid = 0;
  std::uint64_t gmThrId = 0;
  bool operator==(const GmailIds&) const = default;
};

inline constexpr std::chrono::seconds kGmailIdsLimit{20};

// CAPABILITY lists X-GM-EXT-1; a failed CAPABILITY is no.
boost::asio::awaitable<bool> has_gmail_ext(ImapClient& session);

// Nothing without UIDs or without the extension. Only answers for the asked
// UIDs carrying all three values count, each UID once.
boost::asio::awaitable<Result<std::vector<GmailIds>>> fetch_gmail_ids(ImapClient& session,
                                                                      std::vector<std::uint32_t> uids);

// Reads the answers to the identifier command sent under `tag` (UID FETCH
// ... (UID X-GM-MSGID X-GM-THRID)) up to its tagged completion, within 20
// seconds of silence: the triples of the FETCH responses for `asked` UIDs
// that carry all three, in the order they came. Other untagged answers go
// to the folder's holder. NO or BAD: "X-GM-THRID refusé : No" / "Bad"; no
// answer in time: "X-GM-THRID : pas de réponse"; the connection closed:
// "connexion fermée pendant X-GM-THRID" (all IMAP errors); the socket
// failing while reading: the I/O error with the system's text.
boost::asio::awaitable<Result<std::vector<GmailIds>>> read_gmail_ids(ImapClient& session, std::string tag,
                                                                     const std::unordered_set<std::uint32_t>& asked);

}  // namespace kelv::core::mail::imap
