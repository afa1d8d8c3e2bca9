// Bringing messages from the server: list rows for given UIDs, the rows of
// the messages that arrived since a UID, FETCH by sequence number on a
// folder session that opens itself, whole messages as bytes, and one whole
// message as its detail. Nothing here writes to the cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

// The attributes of a newly arrived message: the list-page header fields
// without size, structure or preview.
extern const std::string_view kNewMessageAttributes;

// Rows for `uids` of the selected folder, in the server's order. No UID
// gives nothing, unsent.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> fetch_list_summaries(
    ImapClient& session, std::string folder, std::vector<std::uint32_t> uids, bool with_preview);

struct NewMessages {
  std::vector<records::MailListItem> rows;  // ascending UID
  std::uint64_t next = 1;                   // where the next call starts
};

// The messages of the selected folder at or above `since`. The server
// answers "since:*" with its highest UID even below `since`: only UIDs at
// or above it count. Their structure is asked in a second command (one
// message at a time when the batch answer cannot be read), whose failure
// only leaves the kinds read from the headers.
boost::asio::awaitable<Result<NewMessages>> fetch_new_since(ImapClient& session, std::string folder,
                                                            std::uint64_t since);

// A folder session that connects and selects on first use, and again after
// a failed call.
struct LazyFolderSession {
  ImapTarget target;
  SessionCredential credential;
  std::string folder;
  std::optional<ImapClient> session;
};

boost::asio::awaitable<Result<std::vector<FetchItem>>> fetch_by_sequence(LazyFolderSession& lazy, std::string set,
                                                                         std::string attributes);

// Whole messages, unmarked (BODY.PEEK[]), in the server's order; messages
// gone meanwhile are simply missing. No UID connects nowhere.
boost::asio::awaitable<Result<std::vector<std::string>>> fetch_raw_bodies(ImapTarget target,
                                                                          SessionCredential credential,
                                                                          std::string folder,
                                                                          std::vector<std::uint32_t> uids);

// How a whole message is fetched: opening it for the reader marks it read
// (RFC822); every other use leaves its read state alone (BODY.PEEK[]).
enum class ReadMark : std::uint8_t { Peek, MarkSeen };

// One whole message as its detail. No answer: NotFound "message uid=N"; an
// answer without the message: Parse "message sans body". A message the
// client cannot hold: Imap "message too large to read now: ..." when the
// answers other sessions are reading leave it no room in the memory
// budget (worth another try once they are read), "message too large to
// read (over 64 MB)" past the framer's literal cap.
boost::asio::awaitable<Result<records::MailDetail>> fetch_rfc822(ImapTarget target, SessionCredential credential,
                                                                 std::string folder, std::uint32_t uid,
                                                                 ReadMark mark = ReadMark::Peek);

}  // namespace kelv::core::mail::imap
