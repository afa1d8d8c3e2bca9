/*
 * Answers the interface's list requests straight from the cache database: folders, one page of a
 * folder, one conversation, search hits. Each function takes the database handle from the state,
 * runs its query and returns the rows or the error. None of them awaits anything, so the queries
 * run on the calling thread. Only the paged list keeps something between calls: the page trail,
 * which remembers where the last page ended.
 */
#include "core/commands/messages/mail_lists.h"

#include "core/commands/messages/account_session.h"
#include "core/commands/messages/page_trail.h"
#include "core/commands/shared/mail_routines.h"
#include "core/commands/mailbox/hidden_unseen.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/features/reply_drafts.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;

asio::awaitable<Result<std::optional<std::vector<records::Folder>>>> list_folders(state::AppState& state,
                                                                                 std::string account_id) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  // POP3 folders are computed from the cached messages on each call, so this branch always returns
  // a list; the empty optional can only come from the IMAP branch.
  if (ctx->is_pop3()) {
    auto local = commands::mailbox::local_folder_list(*ctx->db, ctx->account.id);
    if (!local) co_return fail(std::move(local.error()));
    co_return std::optional(std::move(*local));
  }
  auto stored = storage::folders_cache_get(*ctx->db, ctx->account.id);
  // A read error goes back as it is. A successful read may still hold no list, which is why the
  // optional is tested again before the counts are adjusted.
  if (!stored) co_return stored;
  // The stored list holds the server's counts: the hidden unread messages,
  // cached or only remembered from the server, come off them as they do
  // from a fresh listing. Without the counts the list is still worth showing.
  if (auto& folders = *stored) commands::mailbox::adjust_folder_unread(*ctx->db, ctx->account.id, *folders);
  co_return stored;
}

asio::awaitable<Result<std::vector<records::MailListItem>>> list_cached_emails(state::AppState& state,
                                                                               std::string account_id,
                                                                               std::string folder,
                                                                               std::optional<std::uint32_t> page) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  const std::uint32_t n = page.value_or(0);
  // Multiplied in 64 bits so that a huge page number cannot wrap round to an early page. With 50
  // rows a page, page 2 starts at row 100; page 85,899,346 would start at 4,294,967,300, past the
  // 32-bit limit, and gives an empty list.
  const std::uint64_t offset = std::uint64_t{n} * storage::kFolderPageSize;
  if (offset > UINT32_MAX) co_return std::vector<records::MailListItem>{};
  // The list reads its pages in turn: the next one continues after the
  // last row it showed, at the cost of the first page at any depth.
  auto& trail = list_page_trail();
  // Holds a position only when the trail can continue from the page before; otherwise the query
  // below falls back to the offset.
  const auto after = trail.continues_after(*db, account_id, folder, n);
  auto rows = after ? storage::folder_page_after(**db, account_id, folder, *after, storage::kFolderPageSize)
                    : storage::folder_page_list(**db, account_id, folder, storage::kFolderPageSize,
                                                static_cast<std::uint32_t>(offset));
  // A failed read returns before the trail is touched, so the trail never notes a page that was
  // not shown.
  if (!rows) co_return rows;
  // Noted for the request for page n + 1. The conversation sizes added next are optional: if they
  // fail, the rows are still returned.
  trail.note(*db, account_id, folder, n, *rows);
  (void)thread_sizes_for_messages(**db, account_id, folder, *rows);
  co_return rows;
}

asio::awaitable<Result<std::vector<records::MailListItem>>> get_thread_messages(state::AppState& state,
                                                                                std::string account_id,
                                                                                std::string thread_id) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto messages = storage::thread_messages(**db, account_id, thread_id);
  if (!messages) co_return fail(std::move(messages.error()));
  std::vector<records::MailListItem> out;
  out.reserve(messages->size());
  // Only the list item of each stored message is kept, moved out in the order the query gave; the
  // emptied rows are dropped with the result.
  for (auto& m : *messages) out.push_back(std::move(m.item));
  co_return out;
}

asio::awaitable<Result<std::vector<records::MailListItem>>> search_messages(state::AppState& state,
                                                                            storage::SearchQuery query,
                                                                            storage::TextEmbedder embed) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  // The embedder is passed on to the search, which calls on it for the text's vector; the order of
  // the hits is kept below.
  auto hits = storage::messages_search(**db, query, embed);
  if (!hits) co_return fail(std::move(hits.error()));
  std::vector<records::MailListItem> out;
  out.reserve(hits->size());
  for (auto& h : *hits) out.push_back(std::move(h.item));
  co_return out;
}

}  // namespace kelv::core::commands::messages
