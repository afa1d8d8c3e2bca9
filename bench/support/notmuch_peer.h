// notmuch in process (bench/search/notmuch_in_process.py), driven through
// two pipes: the search benchmarks' peer. A "pass" line asks for one pass
// over the queries, answered by one line of times; a "first" line asks for
// one query right after the database is closed, dropped from memory and
// opened again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bench_checks.h"
#include "support/python_peer.h"

namespace kelv::bench {

class NotmuchPeer {
 public:
  // `script`: the peer's program; `limit`: the hits a query keeps, as the
  // program's list keeps them.
  NotmuchPeer(const std::string& script, const std::filesystem::path& database, const std::filesystem::path& queries,
              std::uint32_t limit)
      : process_("notmuch", script, {database.string(), queries.string(), std::to_string(limit)}) {
    if (process_.line() != "ready") die("notmuch", "its library did not open the database (python3-notmuch2)");
  }
  // Query `q` of the file first after the drop: at once (`typed_ms` < 0),
  // or after the newest page of messages is read and `typed_ms` waited for
  // the typing, as the program's list does. Its time, and the share of the
  // database's pages still in memory after the drop.
  std::pair<double, double> cold_first(std::size_t q, int typed_ms) {
    std::istringstream answer(process_.ask("first " + std::to_string(q) + " " + std::to_string(typed_ms)));
    double ms = -1, resident = -1;
    answer >> ms >> resident;
    if (ms < 0) die("notmuch", "no time for its first query");
    return {ms, resident};
  }
  // One pass over the queries: each query's time.
  std::vector<double> pass() {
    std::istringstream times(process_.ask("pass"));
    std::vector<double> out;
    for (double t; times >> t;) out.push_back(t);
    return out;
  }

 private:
  PythonPeer process_;
};

}  // namespace kelv::bench
