// What the session operations keep of a command's responses: the stream
// collectors (the first unreadable response fails the whole gathering),
// the per-operation selections of FETCH and LIST results, and the choice of
// new UIDs above a starting UID.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/records/mail.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

// "réponse du serveur IMAP illisible" (Unreadable): what a stream gives
// for its first error item.
CoreError unreadable_response();
// The same error on the first error item.
Result<std::vector<FetchItem>> collect_fetch_stream(std::vector<FetchOutcome> outcomes);
Result<std::vector<ListEntry>> collect_name_stream(std::vector<ListOutcome> outcomes);
std::vector<std::uint32_t> collect_id_stream(std::vector<std::uint32_t> ids);

// What a fetch asked for, to keep only the items that answer it: an
// unsolicited FETCH (another client changing flags) carries another UID or
// lacks the data and must not overwrite a good row.
enum class Wanted : std::uint8_t { Flags, Envelope, Body, Header, Structure };
std::vector<FetchItem> keep_requested(std::vector<FetchItem> items, const std::vector<std::uint32_t>& uids,
                                      std::initializer_list<Wanted> wanted);

// The whole-message bytes of each item that carries them, in answer order.
std::vector<std::string> fetched_bodies(const std::vector<FetchItem>& items);
std::vector<std::string> uid_texts_for_fetch(const std::vector<std::uint32_t>& uids);
// The summaries of the list-items fetch that also asked for the start of
// part 1: that text (decoded by the item's structure) replaces the snippet
// when it came back, and the structure sets the attachment flag; both
// steps are part of summary_from_fetch.
std::vector<records::MailListItem> summaries_with_previews(std::string_view folder, const std::vector<FetchItem>& items);
std::vector<std::pair<std::uint32_t, std::string>> header_blocks_by_uid(const std::vector<FetchItem>& items);
// UIDs of the items whose header section declares a plain multipart: a
// multipart Content-Type without delivery-status and no kind readable from
// the headers alone. Their structure is fetched next to tell the kind.
std::vector<std::uint32_t> multipart_uids(const std::vector<FetchItem>& items);
// (UID, kind) of each item with a UID and a structure that reveals a kind.
std::vector<std::pair<std::uint32_t, std::string>> structure_kinds_by_uid(const std::vector<FetchItem>& items);
// UID FETCH set (UID BODYSTRUCTURE) in an open, selected session, then
// structure_kinds_by_uid.
boost::asio::awaitable<Result<std::vector<std::pair<std::uint32_t, std::string>>>> fetch_structure_kinds(
    ImapClient& session, std::string uid_set, std::chrono::milliseconds timeout = std::chrono::seconds(20));
std::vector<std::uint32_t> newest_uids(const std::vector<std::uint32_t>& ascending, std::size_t n);

struct ArchiveCandidate {
  std::string name;
  std::optional<std::string> delimiter;
  bool is_archive = false;
  bool is_all = false;
  bool selectable = true;
  bool operator==(const ArchiveCandidate&) const = default;
};
std::vector<ArchiveCandidate> listing_entries(const std::vector<ListEntry>& entries);
std::vector<std::pair<std::string, bool>> sent_candidates(const std::vector<ListEntry>& entries);
std::vector<std::pair<std::string, bool>> drafts_candidates(const std::vector<ListEntry>& entries);
void unseen_in_chunk(const std::vector<std::uint32_t>& returned, const std::vector<std::uint32_t>& chunk,
                     std::set<std::uint32_t>& result);
std::vector<records::Folder> strip_folder_sort_keys(std::vector<std::pair<std::string, records::Folder>> sorted);

// The UIDs of a search answer at or above `start` (and never 0), ascending,
// without repeats.
std::vector<std::uint32_t> new_uids_from(std::vector<std::uint32_t> answer, std::uint64_t start);
// The next starting UID after `new_uids`: the largest plus one, in 64 bits,
// so that after UID 4294967295 the start lies above every possible UID and
// nothing is announced again. Unchanged when nothing is new.
std::uint64_t next_start_uid(const std::vector<std::uint32_t>& new_uids, std::uint64_t start);

}  // namespace kelv::core::mail::imap
