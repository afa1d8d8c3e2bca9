// Figures of the message cache at 100,000 messages of the generated
// corpus: summaries stored per second, full messages stored per second,
// the 95th percentile of a folder page of 50, a conversation rebuild of
// the whole account (and of an account ten times smaller), and an
// incremental run of 5,000 new messages. Then the download's own write
// path over the real list mail of bench/data/mail-corpus replicated to
// 100,000 messages: parsed (parse_email_detail) on the bulk pool while the
// next ones are read, and stored (messages_store_full_batch) by a writer
// thread in the download's batches of 50 (merged while a write is under
// way) into a fresh cache, with the rate, the cost of the last tenth of the
// batches against the first tenth (flat when the write path's lookups are
// indexed; once for the whole pipeline, once for the store alone per
// message), the longest write, the writer's CPU time per message, and the
// conversation assignment of those 100,000 rows; with them the searches of a few list
// words and beginnings (p50 and p95) on the index's segments as the store
// left them, the merge that the indexer runs once the writes are over, in
// its steps (wall and CPU time), and the same searches after it.
// KELV_BENCH_SERIAL=1 parses and stores on one thread instead (and prints
// the parse alone in MB/s).
// KELV_BENCH_ONLY=parse times only the parse: on one thread, in wall time
// (gpg's checks of signatures included) and in the thread's CPU time, then
// on the bulk pool in wall time. KELV_BENCH_LIST_MESSAGES=n parses and
// stores n messages instead of 100,000, KELV_BENCH_LIST_BATCH=n stores
// batches of n instead of the download's 50, KELV_BENCH_LIST_MERGE=n lets
// the writer merge up to n messages instead of the download's 1,000 (the
// figures keep their names). Prints one "name value unit" line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/mail/imap/detail.h"
#include "core/mail/imap/ordered_workers.h"
#include "core/records/account.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/search/search_hybrid.h"
#include "core/storage/search/search_merge.h"
#include "core/sync/offline_download.h"
#include "support/bench_checks.h"
#include "support/bench_print.h"
#include "support/cache_corpus.h"
#include "support/mail_replica.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMessages = 100000;
constexpr std::size_t kIncremental = 5000;
constexpr std::size_t kFullStores = 2000;
constexpr std::size_t kBatchedFullStores = 20000;
constexpr int kPages = 400;

using kelv::bench::check;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double thread_cpu_s() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr int kParsedMessagesDefault = 100000;

// The number of list messages parsed (and stored): KELV_BENCH_LIST_MESSAGES
// or 100,000.
int parsed_messages() {
  if (const char* n = std::getenv("KELV_BENCH_LIST_MESSAGES"); n && std::atoi(n) > 0) return std::atoi(n);
  return kParsedMessagesDefault;
}
const int kParsedMessages = parsed_messages();
// The download stores its messages in batches of 50; KELV_BENCH_LIST_BATCH
// changes it.
std::size_t download_batch() {
  if (const char* n = std::getenv("KELV_BENCH_LIST_BATCH"); n && std::atoi(n) > 0)
    return static_cast<std::size_t>(std::atoi(n));
  return kelv::core::sync::kBodyBatchCount;
}
const std::size_t kDownloadBatch = download_batch();

// The cost of the last tenth of `v` against its first tenth.
double last_vs_first(const std::vector<double>& v) {
  const std::size_t tenth = v.size() / 10;
  double first = 0, last = 0;
  for (std::size_t k = 0; k < tenth; ++k) {
    first += v[k];
    last += v[v.size() - tenth + k];
  }
  return first > 0 ? last / first : 0;
}

// Searches of the list mail, whole words, names and the short beginnings
// that the 2- and 3-character prefix indexes answer.
constexpr const char* kListQueries[] = {"microblaze", "powerpc", "fscache", "thread", "makefile", "Keith Packard",
                                        "Carl Worth",  "su",      "ker",     "th",     "mak",      "patch se"};

// The index's segments, then the 50th and 95th percentiles of the searches
// over five rounds (after one untimed), as `name`_p50 and `name`_p95.
void search_figures(CacheDb& db, const std::string& name) {
  {
    auto g = db.lock();
    kelv::bench::print(name + "_segments", static_cast<double>(check(search_segment_count(g.conn()), "segments")),
                       "count");
  }
  const TextEmbedder none = [](std::string_view) { return std::vector<float>{}; };
  std::vector<double> ms;
  for (int round = 0; round < 6; ++round)
    for (const char* q : kListQueries) {
      const auto t = Clock::now();
      auto hits = check(messages_search(db, SearchQuery{.query = q}, none), "search");
      kelv::bench::keep(hits.size());
      if (round > 0) ms.push_back(seconds_since(t) * 1000.0);
    }
  std::sort(ms.begin(), ms.end());
  kelv::bench::print(name + "_p50", ms[ms.size() / 2], "ms");
  kelv::bench::print(name + "_p95", ms[ms.size() * 95 / 100], "ms");
}

// The download's writer thread: batches handed over while a write is under
// way wait and go together in the next write, up to kMergedMessages
// messages or kMergedBytes of them, and the reader waits once that much is
// waiting, as the download's own writer does.
// KELV_BENCH_LIST_MERGE=n merges up to n messages instead, to show what
// the size of a write costs.
std::size_t merged_messages() {
  if (const char* n = std::getenv("KELV_BENCH_LIST_MERGE"); n && std::atoi(n) > 0)
    return static_cast<std::size_t>(std::atoi(n));
  return kelv::core::sync::kWriteMergedMessages;
}
const std::size_t kMergedMessages = merged_messages();
constexpr std::size_t kMergedBytes = kelv::core::sync::kWriteMergedBytes;

class Writer {
 public:
  Writer(CacheDb& db, std::string account_id) : db_(db), account_id_(std::move(account_id)), thread_([this] { run(); }) {}
  ~Writer() { finish(); }

  void add(std::vector<records::MailDetail>&& batch, std::size_t bytes) {
    std::unique_lock lock(m_);
    room_cv_.wait(lock, [&] { return !busy_ || (waiting_.size() < kMergedMessages && waiting_bytes_ < kMergedBytes); });
    for (auto& d : batch) waiting_.push_back(std::move(d));
    waiting_bytes_ += bytes;
    ++waiting_batches_;
    work_cv_.notify_one();
  }

  void finish() {
    {
      std::lock_guard lock(m_);
      if (done_) return;
      done_ = true;
    }
    work_cv_.notify_one();
    thread_.join();
  }

  // Per write: its wall time, the thread's CPU time, and its messages.
  std::vector<double> write_s, write_cpu_s;
  std::vector<std::size_t> write_messages;
  // The time each download batch was committed.
  std::vector<Clock::time_point> batch_done;

 private:
  void run() {
    for (;;) {
      std::vector<records::MailDetail> batch;
      std::size_t batches = 0;
      {
        std::unique_lock lock(m_);
        work_cv_.wait(lock, [&] { return done_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        batch = std::exchange(waiting_, {});
        batches = std::exchange(waiting_batches_, 0);
        waiting_bytes_ = 0;
        busy_ = true;
      }
      room_cv_.notify_all();
      const auto s0 = Clock::now();
      const double c0 = thread_cpu_s();
      check(messages_store_full_batch(db_, account_id_, "INBOX", batch), "store");
      write_cpu_s.push_back(thread_cpu_s() - c0);
      write_s.push_back(seconds_since(s0));
      write_messages.push_back(batch.size());
      const auto now = Clock::now();
      for (std::size_t k = 0; k < batches; ++k) batch_done.push_back(now);
      {
        std::lock_guard lock(m_);
        busy_ = false;
      }
      room_cv_.notify_all();
    }
  }

  CacheDb& db_;
  std::string account_id_;
  std::mutex m_;
  std::condition_variable work_cv_, room_cv_;
  std::vector<records::MailDetail> waiting_;
  std::size_t waiting_bytes_ = 0, waiting_batches_ = 0;
  bool busy_ = false, done_ = false;
  std::thread thread_;
};

// The download's write path into a fresh cache at `path`: the messages
// parsed on the process's bulk pool while the next ones are read, handed
// back in order, and stored in batches of 50 by the writer thread (as the
// download runs them). KELV_BENCH_SERIAL=1 parses and stores on one thread
// instead, one batch after the other, for a profile of each part alone.
void parse_and_store(const fs::path& path) {
  auto db = check(db_open(path, kelv::bench::kCacheKey, {}, OpenOptions{}), "open");
  records::Account a;
  a.id = "list";
  a.email = "list@example.test";
  a.imapHost = a.smtpHost = "mail.example.test";
  a.imapPort = 993;
  a.smtpPort = 465;
  check(account_insert(*db, a), "account");
  const auto seeds = kelv::bench::corpus_seeds(KELV_BENCH_CORPUS);
  const bool serial = std::getenv("KELV_BENCH_SERIAL") != nullptr;
  std::size_t bytes = 0;
  std::vector<double> batch_s, store_s, store_cpu;
  std::vector<std::size_t> store_messages;
  double store_cpu_s = 0, parse_s = 0;
  const auto t = Clock::now();
  if (serial) {
    std::vector<records::MailDetail> batch;
    for (int i = 0; i < kParsedMessages;) {
      const auto b0 = Clock::now();
      batch.clear();
      for (std::size_t n = 0; n < kDownloadBatch && i < kParsedMessages; ++n, ++i) {
        const std::string raw = kelv::bench::corpus_message(seeds, i);
        bytes += raw.size();
        const auto p0 = Clock::now();
        batch.push_back(check(
            mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw, false, false), "parse"));
        parse_s += seconds_since(p0);
      }
      const auto s0 = Clock::now();
      const double sc0 = thread_cpu_s();
      check(messages_store_full_batch(*db, a.id, "INBOX", batch), "store");
      store_cpu.push_back(thread_cpu_s() - sc0);
      store_cpu_s += store_cpu.back();
      store_s.push_back(seconds_since(s0));
      store_messages.push_back(batch.size());
      batch_s.push_back(seconds_since(b0));
    }
  } else {
    Writer writer(*db, a.id);
    std::vector<records::MailDetail> batch;
    std::size_t batch_bytes = 0;
    const std::size_t threads = mail::imap::bulk_worker_count();
    mail::imap::OrderedWorkers<Result<records::MailDetail>> workers(
        {.threads = threads, .max_items = 2 * threads, .max_bytes = 32u << 20},
        [&](Result<records::MailDetail>&& d) -> Result<void> {
          batch.push_back(check(std::move(d), "parse"));
          if (batch.size() == kDownloadBatch) {
            writer.add(std::exchange(batch, {}), std::exchange(batch_bytes, 0));
          }
          return {};
        });
    for (int i = 0; i < kParsedMessages; ++i) {
      std::string raw = kelv::bench::corpus_message(seeds, i);
      bytes += raw.size();
      batch_bytes += raw.size();
      const std::size_t size = raw.size();
      check(workers.push(size,
                         [i, raw = std::move(raw)] {
                           return mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw,
                                                                 false, false);
                         }),
            "parse");
    }
    check(workers.finish(), "parse");
    if (!batch.empty()) writer.add(std::move(batch), batch_bytes);
    writer.finish();
    // A batch's cost in the pipeline: the time from the commit of the one
    // before it to its own.
    auto prev = t;
    for (auto done : writer.batch_done) {
      batch_s.push_back(std::chrono::duration<double>(done - prev).count());
      prev = done;
    }
    store_s = writer.write_s;
    store_messages = writer.write_messages;
    store_cpu = writer.write_cpu_s;
    for (double c : writer.write_cpu_s) store_cpu_s += c;
  }
  const double total = seconds_since(t);
  double store_total = 0;
  for (double s : store_s) store_total += s;
  // The store's cost per message of each write, the first tenth of the
  // messages against the last.
  std::vector<double> per_message, cpu_per_message;
  for (std::size_t k = 0; k < store_s.size(); ++k)
    for (std::size_t n = 0; n < store_messages[k]; ++n) {
      per_message.push_back(store_s[k] / store_messages[k]);
      cpu_per_message.push_back(store_cpu[k] / store_messages[k]);
    }
  kelv::bench::print("parse_store_100000", kParsedMessages / total, "per_s");
  kelv::bench::print("parse_store_last_vs_first_tenth", last_vs_first(batch_s), "ratio");
  kelv::bench::print("parse_store_store_part_last_vs_first_tenth", last_vs_first(per_message), "ratio");
  // The same in the writer's CPU time, which the machine's other work and
  // its disk move less.
  kelv::bench::print("parse_store_store_part_cpu_last_vs_first_tenth", last_vs_first(cpu_per_message), "ratio");
  kelv::bench::print("parse_store_store_part_100000", kParsedMessages / store_total, "per_s");
  // The longest write: the longest a search or a folder page waited for the
  // connection while the download stored.
  kelv::bench::print("parse_store_longest_write", *std::max_element(store_s.begin(), store_s.end()) * 1000.0, "ms");
  if (serial)
    kelv::bench::print("parse_email_detail", static_cast<double>(bytes) / (1024.0 * 1024.0) / parse_s, "MB_per_s");
  else
    kelv::bench::print("parse_store_input", static_cast<double>(bytes) / (1024.0 * 1024.0) / total, "MB_per_s");
  // The writer's CPU time, which other work on a busy machine moves less
  // than the wall time.
  kelv::bench::print("parse_store_store_part_thread_cpu_per_message", store_cpu_s * 1e6 / kParsedMessages, "us");
  // The searches with the segments the download left, the idle merge that
  // the indexer runs after it (in its steps, to the end), and the searches
  // after it.
  search_figures(*db, "parse_store_search_before_merge");
  {
    const auto m0 = Clock::now();
    const double mc0 = thread_cpu_s();
    int steps = 0;
    while (check(search_merge_step(*db), "merge")) ++steps;
    kelv::bench::print("parse_store_idle_merge", seconds_since(m0) * 1000.0, "ms");
    kelv::bench::print("parse_store_idle_merge_thread_cpu", (thread_cpu_s() - mc0) * 1000.0, "ms");
    kelv::bench::print("parse_store_idle_merge_steps", steps, "count");
  }
  search_figures(*db, "parse_store_search_after_merge");
  const auto c0 = Clock::now();
  const double cc0 = thread_cpu_s();
  check(assign_conversations(*db, a.id), "conversations");
  kelv::bench::print("conversation_assign_list_100000", seconds_since(c0) * 1000.0, "ms");
  kelv::bench::print("conversation_assign_list_100000_thread_cpu", (thread_cpu_s() - cc0) * 1000.0, "ms");
}

// The parse alone over the replicated corpus, without a store.
void parse_only() {
  const auto seeds = kelv::bench::corpus_seeds(KELV_BENCH_CORPUS);
  std::size_t bytes = 0;
  double parse_s = 0, parse_cpu_s = 0;
  for (int i = 0; i < kParsedMessages; ++i) {
    const std::string raw = kelv::bench::corpus_message(seeds, i);
    bytes += raw.size();
    const double c0 = thread_cpu_s();
    const auto p0 = Clock::now();
    auto d = check(mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw, false, false),
                   "parse");
    parse_s += seconds_since(p0);
    parse_cpu_s += thread_cpu_s() - c0;
    kelv::bench::keep(d.attachments.size());
  }
  kelv::bench::print("parse_email_detail", static_cast<double>(bytes) / (1024.0 * 1024.0) / parse_s, "MB_per_s");
  // The same in the thread's CPU time, a figure that a busy machine moves
  // less (the checks of signatures that gpg runs are not in it).
  kelv::bench::print("parse_email_detail_thread_cpu", static_cast<double>(bytes) / (1024.0 * 1024.0) / parse_cpu_s,
                     "MB_per_s");
  // The same messages parsed on the bulk pool, handed back in order, as a
  // download parses them: the rate the download's reader sees.
  const std::size_t threads = mail::imap::bulk_worker_count();
  std::size_t parsed = 0;
  mail::imap::OrderedWorkers<Result<records::MailDetail>> workers(
      {.threads = threads, .max_items = 2 * threads, .max_bytes = 32u << 20},
      [&](Result<records::MailDetail>&& d) -> Result<void> {
        parsed += check(std::move(d), "parse").uid != 0;
        return {};
      });
  const auto t = Clock::now();
  for (int i = 0; i < kParsedMessages; ++i) {
    std::string raw = kelv::bench::corpus_message(seeds, i);
    const std::size_t size = raw.size();
    check(workers.push(size,
                       [i, raw = std::move(raw)] {
                         return mail::imap::parse_email_detail(static_cast<std::uint32_t>(i + 1), "INBOX", raw, false,
                                                               false);
                       }),
          "parse");
  }
  check(workers.finish(), "parse");
  kelv::bench::keep(parsed);
  kelv::bench::print("parse_email_detail_bulk_pool", static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds_since(t),
                     "MB_per_s");
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("kelv-bench-cache-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // KELV_BENCH_ONLY=list runs only the list mail part, =parse only its
  // parse.
  const char* only = std::getenv("KELV_BENCH_ONLY");
  if (only && std::string_view(only) == "parse") {
    parse_only();
    fs::remove_all(dir);
    return 0;
  }
  if (!only || std::string_view(only) != "list") {
    auto db = check(db_open(dir / "kelv-mails.sqlite", kelv::bench::kCacheKey, {}, OpenOptions{}), "open");
    records::Account a;
    a.id = "acc";
    a.email = "acc@example.test";
    a.imapHost = a.smtpHost = "mail.example.test";
    a.imapPort = 993;
    a.smtpPort = 465;
    check(account_insert(*db, a), "account");

    const auto corpus = kelv::test::cache::make_corpus(kMessages, 20261217);
    const std::size_t k = kMessages / kIncremental;
    std::vector<std::size_t> early, late;
    for (std::size_t i = 0; i < kMessages; ++i) (i % k == k - 1 ? late : early).push_back(i);

    // Each summary is its own statement and commit, as a folder refresh
    // stores them.
    auto t = Clock::now();
    for (auto i : early) {
      const auto& m = corpus.messages[i];
      check(envelopes_upsert_with_rule(*db, corpus.account_id, m.folder, m.item, std::nullopt), "upsert");
    }
    kelv::bench::print("envelopes_upsert", static_cast<double>(early.size()) / seconds_since(t), "per_s");

    t = Clock::now();
    check(assign_conversations(*db, corpus.account_id), "first rebuild");
    const double first = seconds_since(t);
    for (auto i : late) {
      const auto& m = corpus.messages[i];
      check(envelopes_upsert_with_rule(*db, corpus.account_id, m.folder, m.item, std::nullopt), "upsert");
    }
    t = Clock::now();
    check(assign_conversations(*db, corpus.account_id), "incremental");
    const double incremental = seconds_since(t);
    {
      auto g = db->lock();
      check(g->exec("UPDATE email_threads SET thread_id = NULL"), "reset");
    }
    t = Clock::now();
    std::vector<double> marks;
    {
      std::unique_lock run(db->thread_assign_lock());
      check(rebuild_conversations(*db, corpus.account_id, [&] { marks.push_back(seconds_since(t)); }), "rebuild");
    }
    const double rebuild = seconds_since(t);
    if (std::getenv("KELV_BENCH_DETAIL"))
      for (std::size_t i = 0; i < marks.size(); i += 10) std::fprintf(stderr, "mark %zu %.3f\n", i, marks[i]);
    kelv::bench::print("conversation_rebuild_95000", first * 1000.0, "ms");
    kelv::bench::print("conversation_rebuild", rebuild * 1000.0, "ms");
    kelv::bench::print("conversation_incremental_5000", incremental * 1000.0, "ms");
    {
      // The same rebuild over a tenth of the messages, for the growth of its
      // cost with the size of the account (at most ten times for ten times
      // the messages).
      records::Account small = a;
      small.id = "small";
      small.email = "small@example.test";
      check(account_insert(*db, small), "account");
      const auto tenth = kelv::test::cache::make_corpus(kMessages / 10, 20261218);
      std::map<std::string, std::vector<records::MailListItem>> items;
      for (const auto& m : tenth.messages) items[m.folder].push_back(m.item);
      for (const auto& [folder, list] : items)
        for (std::size_t i = 0; i < list.size(); i += 500) {
          const auto part = std::span(list).subspan(i, std::min<std::size_t>(500, list.size() - i));
          check(envelopes_upsert_batch_with_rules(*db, small.id, folder, part,
                                                  std::vector<std::optional<std::string>>(part.size())),
                "upsert");
        }
      t = Clock::now();
      std::unique_lock run(db->thread_assign_lock());
      check(rebuild_conversations(*db, small.id, {}), "rebuild");
      kelv::bench::print("conversation_rebuild_10000", seconds_since(t) * 1000.0, "ms");
    }

    // Whole messages with a body of about 2 KB, each in its own transaction
    // with its full-text row.
    std::string body;
    for (int w = 0; body.size() < 2000; ++w) body += "word" + std::to_string(w % 97) + " ";
    auto full_detail = [&](const kelv::test::cache::CorpusMessage& m) {
      records::MailDetail d;
      d.uid = m.item.uid;
      d.messageId = m.item.messageId;
      d.from = records::EmailAddress{m.item.fromName, m.item.fromAddr.value_or("")};
      d.subject = m.item.subject;
      d.date = m.item.receivedAt;
      d.bodyText = body;
      return d;
    };
    t = Clock::now();
    for (std::size_t i = 0; i < kFullStores; ++i) {
      const auto& m = corpus.messages[i];
      check(messages_store_full(*db, corpus.account_id, m.folder, full_detail(m)), "store full");
    }
    kelv::bench::print("messages_store_full", static_cast<double>(kFullStores) / seconds_since(t), "per_s");

    std::size_t inbox = 0;
    for (const auto& m : corpus.messages) inbox += m.folder == "INBOX";
    const std::uint32_t pages = static_cast<std::uint32_t>(inbox / kFolderPageSize);
    std::vector<double> ms;
    std::uint64_t x = 12345;
    for (int i = 0; i < kPages; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto page = static_cast<std::uint32_t>((x >> 33) % pages);
      auto start = Clock::now();
      auto rows = check(folder_page(*db, corpus.account_id, "INBOX", page), "page");
      ms.push_back(seconds_since(start) * 1000.0);
      kelv::bench::keep(rows.size());
    }
    std::sort(ms.begin(), ms.end());
    kelv::bench::print("folder_page_p95", ms[ms.size() * 95 / 100], "ms");

    // The batch forms, as a folder refresh and a download store them: the
    // same corpus for a second account, 500 summaries (or whole messages)
    // per transaction, one folder at a time.
    a.id = "batched";
    a.email = "batched@example.test";
    check(account_insert(*db, a), "account");
    std::map<std::string, std::vector<records::MailListItem>> by_folder;
    for (const auto& m : corpus.messages) by_folder[m.folder].push_back(m.item);
    t = Clock::now();
    for (const auto& [folder, items] : by_folder) {
      WriteBatch<records::MailListItem> batch([&](std::span<const records::MailListItem> part) {
        return envelopes_upsert_batch_with_rules(*db, a.id, folder, part,
                                                 std::vector<std::optional<std::string>>(part.size()));
      });
      for (const auto& item : items) check(batch.add(item), "batched upsert");
      check(batch.flush(), "batched upsert");
    }
    kelv::bench::print("envelopes_upsert_batched", static_cast<double>(corpus.messages.size()) / seconds_since(t),
                       "per_s");

    std::map<std::string, std::vector<records::MailDetail>> full_by_folder;
    for (std::size_t i = 0; i < kBatchedFullStores; ++i) {
      const auto& m = corpus.messages[i];
      full_by_folder[m.folder].push_back(full_detail(m));
    }
    t = Clock::now();
    for (const auto& [folder, details] : full_by_folder) {
      WriteBatch<records::MailDetail> batch(
          [&](std::span<const records::MailDetail> part) { return messages_store_full_batch(*db, a.id, folder, part); });
      for (const auto& d : details) check(batch.add(d), "batched store full");
      check(batch.flush(), "batched store full");
    }
    kelv::bench::print("messages_store_full_batched", static_cast<double>(kBatchedFullStores) / seconds_since(t),
                       "per_s");
  }
  parse_and_store(dir / "kelv-list.sqlite");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
