// Small pieces of the core that the mail subsystems share: the bounce-scan
// trigger after new mail, the exhausted-numbering error, currency words of
// the search index text, and the node numbering of the conversation grouping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/storage/db/accounts.h"
#include "core/state/ui_lang.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::startup {

// After new inbox mail of `account`: true (and `start_scan` called once)
// when the account is an IMAP account not signed in with Google and one of
// the 20 newest newsletter jobs is its own and younger than 14 days
// (created_at > now - 1209600). Every failure means "no scan".
bool maybe_start_bounce_scan(storage::CacheDb& db, const records::Account& account, std::size_t new_messages,
                             std::int64_t now_seconds, const std::function<void()>& start_scan);

// "numérotation locale épuisée" / "local numbering exhausted" /
// "lokale Nummerierung erschöpft" (1 English, 2 German, else French).
CoreError local_numbering_exhausted(std::uint8_t lang = state::ui_lang());

// Ends a word of index text: eur, usd, gbp, jpy, chf (any case) become
// "euros", "dollars", "livres", "yens", "francs"; other words are appended
// as written. The word is emptied.
void currency_word(std::string& word, std::string& out);

// The node number of a message identifier in a union-find over messages;
// a new identifier becomes its own parent.
std::uint32_t thread_node_id(std::unordered_map<std::string, std::uint32_t>& map, std::vector<std::string>& ids,
                             std::vector<std::uint32_t>& parents, std::string id);

}  // namespace kelv::core::startup
