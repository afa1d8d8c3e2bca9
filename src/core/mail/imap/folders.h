// An account's folders from its IMAP server: one LIST, then STATUS
// (MESSAGES UNSEEN) per folder, each folder with its role, shown name and
// whether it can be opened; inbox first, then sent, drafts, archive, spam,
// trash and the rest, the server's order kept within a role.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/records/mail.h"

namespace kelv::core::mail::imap {

// The NonExistent attribute of RFC 5258, written with any number of
// leading backslashes and in any letter case.
bool is_nonexistent_attribute(std::string_view attribute);

// One folder from its LIST entry, counts at 0; `archive_attr` tells whether
// it carries \Archive (its rank among the archive folders).
records::Folder folder_from_entry(const ListEntry& entry, bool& archive_attr);

// Stable sort by role rank, \Archive folders before archives by name.
void sort_listed_folders(std::vector<std::pair<records::Folder, bool>>& folders);

// LIST "" "*" and a STATUS per folder on an open session; the session is
// left open. A failed STATUS leaves the folder's counts at 0.
boost::asio::awaitable<Result<std::vector<records::Folder>>> list_folders_on(
    ImapClient& session, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// After a refused SELECT: whether the server still lists `folder` (its
// name as sent) under that exact name. A LIST that fails counts as listed,
// so that nothing is taken for deleted on a doubt.
boost::asio::awaitable<bool> folder_still_listed(ImapClient& session, const std::string& folder,
                                                 std::chrono::milliseconds timeout);

// Takes the messages the list does not show as mail out of each folder's
// unread count: the cached ones with a kind that are unseen, plus the
// remembered unseen ones outside the cache marked hidden. Never below 0.
void subtract_hidden_unread(std::vector<records::Folder>& folders, const std::map<std::string, std::int64_t>& cached,
                            const std::map<std::string, std::uint32_t>& uncached);

// Connects (the account's target: imap_target_of), lists, logs out.
boost::asio::awaitable<Result<std::vector<records::Folder>>> list_imap_folders(ImapTarget target,
                                                                                SessionCredential credential);

}  // namespace kelv::core::mail::imap
