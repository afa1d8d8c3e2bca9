// What the sidebar, the message list, the conversation view and the search
// field read: all from the cache, never from a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/state/app_state.h"
#include "core/storage/search/search_hybrid.h"

namespace kelv::core::commands::messages {

// The account's folders. POP3: "INBOX" always, "Envoyés" once it holds a
// sent copy, with cached counts. IMAP: the list stored by the last folder
// listing (none when it was never listed), each unread count lowered by
// its unread cached messages that carry a kind (receipts, reactions...).
boost::asio::awaitable<Result<std::optional<std::vector<records::Folder>>>> list_folders(state::AppState& state,
                                                                                        std::string account_id);

// Page `page` (0 when absent) of 50 rows, newest first, with their
// conversation sizes. Read right after page `page - 1` of the same folder,
// it continues after that page's last row (list_page_trail), so that mail
// stored or deleted above it in between neither repeats a row nor passes
// one by; otherwise it is counted from the top.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> list_cached_emails(
    state::AppState& state, std::string account_id, std::string folder, std::optional<std::uint32_t> page);

// The conversation across the account's folders, oldest first.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> get_thread_messages(state::AppState& state,
                                                                                      std::string account_id,
                                                                                      std::string thread_id);

// The cache's search: a blank text finds nothing; at most `limit` results
// (50 when absent, within 1..200). `embed` gives the text's vector.
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> search_messages(state::AppState& state,
                                                                                  storage::SearchQuery query,
                                                                                  storage::TextEmbedder embed);

}  // namespace kelv::core::commands::messages
