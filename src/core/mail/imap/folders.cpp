/*
 * Lists an account's folders with their roles and counts, and answers whether one folder still
 * exists. LIST entries become Folder records, each is given its counts by its own STATUS, and the
 * result is sorted by role. The flag telling that the server itself declared an archive travels
 * beside each record until the sort, then is dropped. Correcting unread counts for hidden messages
 * is a separate step on a finished list.
 */
#include "core/mail/imap/folders.h"


#include <algorithm>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/protocol/token.h"
#include "core/mail/mime/contents.h"

namespace kelv::core::mail::imap {

using records::FolderRole;

namespace {

constexpr std::chrono::seconds kLogout{5};

// Lower ranks come first in the list. A role without a case of its own ranks 6, with the ordinary
// folders.
int role_rank(FolderRole r) {
  switch (r) {
    case FolderRole::Inbox: return 0;
    case FolderRole::Sent: return 1;
    case FolderRole::Drafts: return 2;
    case FolderRole::Archive: return 3;
    case FolderRole::Spam: return 4;
    case FolderRole::Trash: return 5;
    case FolderRole::Other: break;
  }
  return 6;
}

}  // namespace

// Accepts the attribute with or without its backslash and in any letter case: "\NonExistent" and
// "NONEXISTENT" both match.
bool is_nonexistent_attribute(std::string_view a) {
  while (!a.empty() && a.front() == '\\') a.remove_prefix(1);
  return a.size() == 11 && ascii_iequals(a, "nonexistent");
}

// archive_attr is an output, written on each call, for sort_listed_folders to use.
records::Folder folder_from_entry(const ListEntry& entry, bool& archive_attr) {
  records::Folder f;
  f.name = entry.name;
  // Either attribute is enough to make the folder unselectable.
  f.selectable = !entry.has_attribute("\\Noselect");
  for (const auto& a : entry.attributes)
    if (is_nonexistent_attribute(a)) f.selectable = false;
  archive_attr = entry.has_attribute("\\Archive");
  // The server's \Archive wins over the name: a folder called "Sent" that carries it becomes
  // Archive. The display name below depends on this role, so the role must be settled first.
  f.role = archive_attr ? FolderRole::Archive : mime::folder_role_by_name(entry.name);
  f.displayName = default_folder_display_name(f.role, f.name);
  return f;
}

void sort_listed_folders(std::vector<std::pair<records::Folder, bool>>& folders) {
  std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    int ra = role_rank(a.first.role), rb = role_rank(b.first.role);
    if (ra != rb) return ra < rb;
    // Among folders of one rank, those the server declared as archive go ahead of those recognised
    // by name. Other ties keep the server's order, thanks to the stable sort.
    return a.second && !b.second;
  });
}

boost::asio::awaitable<Result<std::vector<records::Folder>>> list_folders_on(ImapClient& session,
                                                                              std::chrono::milliseconds timeout) {
  // The "*" pattern crosses hierarchy levels, so nested folders are listed too.
  auto listed = co_await session.list("", "*", timeout);
  if (!listed) co_return fail(imap_error_text(listed.error()));
  auto entries = collect_name_stream(std::move(*listed));
  if (!entries) co_return fail(entries.error());
  std::vector<std::pair<records::Folder, bool>> folders;
  folders.reserve(entries->size());
  for (const auto& e : *entries) {
    bool archive_attr = false;
    auto f = folder_from_entry(e, archive_attr);
    // A refused STATUS (a folder that cannot be opened) leaves 0 and 0. A
    // lost connection fails the listing: counts of 0 for every folder after
    // it would read as emptied folders, so the caller keeps what it had.
    auto st = co_await session.status(f.name, "(MESSAGES UNSEEN)", timeout);
    if (st) {
      for (const auto& [name, value] : st->items) {
        // Clamped rather than cut: 5000000000 becomes 4294967295, where a bare cast would give
        // 705032704.
        auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xffffffffu));
        if (name == "MESSAGES") f.total = v;
        else if (name == "UNSEEN") f.unread = v;
      }
    } else if (session.broken()) {
      auto e = imap_error_text(st.error());
      co_return fail(CoreError::imap(
          base::texts::coded(base::texts::CoreText::Imap_folder_list_interrupted_previous_counts_kept, e.text_arg())));
    }
    folders.emplace_back(std::move(f), archive_attr);
  }
  sort_listed_folders(folders);
  std::vector<records::Folder> out;
  out.reserve(folders.size());
  for (auto& [f, flag] : folders) out.push_back(std::move(f));
  co_return out;
}

// Lowers the unread counts in place, matching folders by exact name. With 10 unread, 3 cached and
// 2 uncached hidden messages, 5 remain.
void subtract_hidden_unread(std::vector<records::Folder>& folders, const std::map<std::string, std::int64_t>& cached,
                            const std::map<std::string, std::uint32_t>& uncached) {
  for (auto& f : folders) {
    std::uint64_t hidden = 0;
    // The cached count is signed: a negative one is skipped, as the cast would turn it into a huge
    // number and wipe the folder's count.
    if (auto it = cached.find(f.name); it != cached.end() && it->second > 0)
      hidden += static_cast<std::uint64_t>(it->second);
    if (auto it = uncached.find(f.name); it != uncached.end()) hidden += it->second;
    if (hidden == 0) continue;
    // Stops at 0, since the unsigned subtraction would wrap: 4 unread with 5 hidden gives 0.
    f.unread = hidden >= f.unread ? 0 : static_cast<std::uint32_t>(f.unread - hidden);
  }
}

boost::asio::awaitable<Result<std::vector<records::Folder>>> list_imap_folders(ImapTarget target,
                                                                                SessionCredential credential) {
  auto session = co_await connect_imap(std::move(target), credential);
  if (!session) co_return fail(std::move(session.error()));
  auto folders = co_await list_folders_on(*session);
  // After a failure the session is dropped without a LOGOUT: a server that
  // stopped answering would only hold the error back.
  if (!folders) co_return folders;
  (void)co_await session->logout(kLogout);
  co_return folders;
}

boost::asio::awaitable<bool> folder_still_listed(ImapClient& session, const std::string& folder,
                                                 std::chrono::milliseconds timeout) {
  auto listed = co_await session.list("", folder, timeout);
  // A failed LIST proves nothing, so the folder is taken as still there. False is returned only
  // after the server has answered.
  if (!listed) co_return true;
  // LIST reads the name as a pattern, so one holding "*" or "%" can bring back other folders; the
  // exact comparison rules them out. Entries that could not be read are passed over, and one
  // marked \NonExistent does not count as listed.
  for (const auto& e : *listed)
    if (e && e->name == folder && !e->has_attribute("\\NonExistent")) co_return true;
  co_return false;
}

}  // namespace kelv::core::mail::imap
