// The pages a search reads first, brought into memory on a thread and a
// connection of their own. The program starts it once the list's first page
// is on screen (db_open_thread.cpp), so that it never competes with that
// page's reads; a search comes later, once the user has typed a word.
//
// What it reads: the newest kSearchReadAheadRows rows of the link table
// (idx_search_meta_row), their sizes in the full-text table
// (emails_fts_docsize), their messages' account and folder
// (idx_emails_owner), and one row in
// kSearchReadAheadStride of the messages' own table, which reads the pages
// above its rows: a bounded amount whatever the mailbox's size (about 2,400
// pages, 10 MiB, at 100,000 and at 1,000,000 messages), never the whole
// file. Then what the vector search reads whole: the heads of the vector
// index's blocks (8 bytes a message, 0.8 MB at 100,000) and the rows of its
// last block (at most 4 MB). The search's full-text pass reads the sizes of
// every match of its words and the link rows and messages of its pool; its
// vector pass reads besides the components of the index where its query is
// not zero and a few hundred vectors, which this read leaves alone. The
// reads go to the system's page cache; the connection keeps only a small
// cache of its own and is closed at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "base/error.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

inline constexpr std::int64_t kSearchReadAheadRows = 32768;
inline constexpr std::int64_t kSearchReadAheadStride = 256;

// What one read-ahead read: the rows it went through, the pages it brought
// from the file, and whether it was stopped before its end.
struct SearchReadAheadCounts {
  std::int64_t rows = 0;
  std::int64_t pages = 0;
  bool stopped = false;
};

// The read-ahead on `c` over the newest `rows` rows; stops between rows
// once `stop` is set (what was read so far is kept).
Result<SearchReadAheadCounts> search_read_ahead(Connection& c, std::int64_t rows, const std::atomic<bool>& stop);

// The read-ahead on a thread of its own, started at construction with a
// connection opened there with `key` (wiped once it is open). Destruction
// stops it between two rows and waits for it.
class SearchReadAhead {
 public:
  SearchReadAhead(std::filesystem::path path, std::string key);
  ~SearchReadAhead();
  SearchReadAhead(const SearchReadAhead&) = delete;
  SearchReadAhead& operator=(const SearchReadAhead&) = delete;

  // Waits for the end of the read.
  void wait();

 private:
  void run(std::filesystem::path path, std::string key);
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kelv::core::storage
