// The index's words in memory, for the approximate search: every word of
// `emails_search_terms`, sorted, walked as a trie with a bound on the edits
// so that the words close to a typed word are found among all of them, at
// any size of the vocabulary, in time that grows with the words near the
// typed one and not with the whole list.
//
// An edit is an insertion, a deletion, a substitution or a swap of two
// neighbouring characters (counted code point by code point). The walk
// gives the index's words within the bound and also their beginnings
// within it (segfault, a beginning of segfaulted, for segfualt).
//
// The memory is filled from the table the first time a connection to a
// store asks for it, then follows the words that full-text rows write on
// any connection of the process to the same file (search_vocabulary_add).
// Rows taken out of the index leave their words in it: the search checks
// its candidates against the full-text table, where a word that no
// message holds any more matches nothing.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

struct NearWord {
  std::string text;        // a word of the index or a beginning of one
  std::size_t edits = 0;   // from the typed word
  bool is_word = false;    // a word of the index itself
};

// The index's words and beginnings at most `most` edits from `word` (in
// the index's form: lower case, accents folded), in sorted order. Those
// that begin with `word` itself (its continuations) are left out, and so
// is `word`. A failing first read of the terms table is an error.
Result<std::vector<NearWord>> search_vocabulary_near(Connection& c, std::string_view word, std::size_t most);

// Words just written to the terms table on `c`; a memory already filled
// for the same store takes them.
void search_vocabulary_add(Connection& c, std::span<const std::string_view> words);

}  // namespace kelv::core::storage
