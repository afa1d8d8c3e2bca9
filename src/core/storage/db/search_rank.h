// The ranking of full-text matches: BM25 over the subject, body and people
// columns, as the full-text table's own bm25() computes it, but with each
// term's share of the messages given by the caller. bm25() counts that share
// by reading every match of every term once per statement, which at a
// million messages costs tens of milliseconds for a common word; the search
// estimates it from the newest matches instead (search_hybrid.cpp).
//
// In SQL: kelv_rank(emails_fts, w_subject, w_body, w_people, hits), where
// `hits` is a blob of one native double per phrase of the match expression
// (in the expression's order): the number of rows holding it. A missing or
// short blob gives the phrases without a count the weight 1, as if every
// term were as rare as any other. The weights and the blob are read at the
// statement's first row and kept for the others, as constants of the
// statement. Lower is better, as with bm25().
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/sqlite.h"

struct sqlite3;
struct fts5_api;

namespace kelv::core::storage {

// The connection's full-text extension interface, through which functions
// and tokenizers are registered; null when it cannot be had.
fts5_api* fts5_api_of(sqlite3* db);

// Registers kelv_rank on the connection; SQLITE_OK or the error code. Needs
// no key: it reads nothing from the file.
int search_rank_register(sqlite3* db);

// The `hits` blob of kelv_rank.
std::string search_rank_hits_blob(std::span<const double> hits);

// Calls `f` with each token of `text` in the form the full-text table holds
// it (its unicode61 tokenizer with diacritics removed: lower case, accents
// of every script folded), through the table's own tokenizer on the
// connection. `query` tokenizes as a search text rather than a document.
Result<void> search_fts_tokens(Connection& c, std::string_view text, bool query,
                               const std::function<void(std::string_view)>& f);
// The same for several texts in turn, with one tokenizer for all of them.
Result<void> search_fts_tokens(Connection& c, std::span<const std::string_view> texts, bool query,
                               const std::function<void(std::string_view)>& f);

}  // namespace kelv::core::storage
