// The full-text table's words, heard while the table itself tokenizes a
// row. Storing a message used to run the table's tokenizer twice over the
// same subject, body and people: once for `emails_search_terms` and once
// inside the full-text insert. The connection's "unicode61" tokenizer is the
// built-in one behind a thin layer that also hands each document token to a
// listener installed on the calling thread, so that the insert's own pass
// gives the words.
//
// The layer changes nothing in what the table stores: every call goes to
// the built-in tokenizer with the same arguments and every token reaches the
// table unchanged, so a file written with the layer is the file written
// without it, and any reader (another program, an older build) tokenizes
// queries the same way.
#pragma once

#include <functional>
#include <string_view>

struct sqlite3;

namespace kelv::core::storage {

// Puts the layer in front of the connection's "unicode61" tokenizer;
// SQLITE_OK or the error code. Before any statement reads the full-text
// table (a table already opened on the connection keeps the tokenizer it
// was opened with).
int search_tokenizer_layer_register(sqlite3* db);

// While it lives, the document tokens the layer passes on this thread go to
// `f` as well (never a query's). `heard()` says whether the layer ran: a
// connection without it (opened elsewhere) leaves the caller to tokenize
// the texts itself. `f` must not throw; an exception it lets out ends the
// tokenizing with SQLITE_NOMEM.
class TokenListener {
 public:
  explicit TokenListener(const std::function<void(std::string_view)>& f);
  ~TokenListener();
  TokenListener(const TokenListener&) = delete;
  TokenListener& operator=(const TokenListener&) = delete;

  bool heard() const { return heard_; }

 private:
  friend struct TokenLayerAccess;
  const std::function<void(std::string_view)>& f_;
  TokenListener* outer_;
  bool heard_ = false;
};

}  // namespace kelv::core::storage
