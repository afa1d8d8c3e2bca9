// List steps of the watch session, the offline download, the folder
// refresh and the receipt and notice scans: which new-mail summaries
// survive, which are marked read, which folders are downloaded and which
// UIDs count. Input order is kept unless a function says otherwise.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "core/records/mail.h"
#include "core/records/message.h"

namespace kelv::core::collections {

using Summaries = std::vector<records::MailListItem>;
using UidList = std::vector<std::uint32_t>;
using UidSet = std::set<std::uint32_t>;

// Drops the summaries moved away (muted conversations leaving INBOX) and
// marks read those of muted conversations that stayed.
Summaries drop_moved_mark_read(Summaries summaries, const UidList& moved, const UidList& muted);
Summaries drop_blocked_moved(Summaries summaries, const UidList& moved);
// A delivery report by its kind, a mail-system sender or a failure subject.
bool is_delivery_failure_notice(const records::MailListItem& summary);
UidList bounce_uids(const Summaries& summaries);

// "[Gmail]/All Mail" and the other aggregate views of one mailbox.
bool is_gmail_aggregate(std::string_view folder_name);
// True for a folder the offline download leaves out: not selectable, trash,
// spam, or an aggregate view that repeats mail held in other folders.
bool skip_offline_folder(const records::Folder& folder);
// The folders skip_offline_folder keeps, in the given order.
std::vector<records::Folder> offline_folders(const std::vector<records::Folder>& folders);
// The server's UIDs not cached yet, in the server's order.
UidList uids_to_download(const UidList& server, const UidSet& cached);
// An "n:*" search may answer the folder's highest UID even below n.
UidList receipt_scan_uids(const UidList& returned, std::uint32_t start);  // ascending, distinct
UidList notice_scan_uids(const UidList& returned, std::uint32_t start);
UidList uids_not_in_set(const Summaries& summaries, const UidSet& set);
UidList summary_uids(const Summaries& summaries);

}  // namespace kelv::core::collections
