// The rows a download leaves for real mail: each message of the list corpus
// (bench/data/mail-corpus) and of the shaped test messages (tests/data)
// goes through the cache's write path twice, parsed from its bytes
// (parse_email_detail) and from a fetched answer with flags
// (detail_from_fetched), stored by messages_store_full_batch in batches of
// 50, then conversation assignment.
// The cache row, the extras row and the conversation name rows of every
// message must give the digest recorded in tests/data/cache/stored_rows.tsv,
// taken from these paths before they were made faster: a faster parse or
// store that changes one byte of one row fails here, with the message named.
// KELV_RECORD_STORED_ROWS=<file> writes the table afresh instead.
// The same holds for each message's full-text row (its search row and every
// token the full-text table holds for it, read through a vocabulary table),
// against tests/data/cache/search_rows.tsv
// (KELV_RECORD_SEARCH_ROWS=<file> writes it afresh).
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/mail/imap/detail.h"
#include "core/mail/imap/protocol/fetch_item.h"
#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages_batch.h"
#include "support/temp_dir.h"

namespace kelv::test::cache {
namespace {

namespace fs = std::filesystem;
using namespace core::storage;

struct Message {
  std::string name;  // folder/file, as the table names it
  std::string bytes;
};

std::vector<Message> messages_of(const fs::path& dir, const std::string& label) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Message> out;
  for (const auto& f : files) out.push_back({label + "/" + f.filename().string(), store::read_file(f)});
  return out;
}

std::string hex_sha256(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string hex;
  for (unsigned char b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

class StoredRows : public CacheTest {
 protected:
  void SetUp() override {
    // Signatures are checked against an empty key ring of our own, so that
    // what the rows say of them does not depend on the machine's.
    const char* home = std::getenv("GNUPGHOME");
    if (home) saved_home_ = home;
    fs::create_directories(gpg_home_ / "gnupg");
    fs::permissions(gpg_home_ / "gnupg", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("GNUPGHOME", (gpg_home_ / "gnupg").c_str(), 1);
    CacheTest::SetUp();
  }
  void TearDown() override {
    if (saved_home_) ::setenv("GNUPGHOME", saved_home_->c_str(), 1);
    else ::unsetenv("GNUPGHOME");
  }

  // Every row of `sql` (one message's rows), each column by name; the
  // columns that hold the time of the write are left out.
  std::string rows(const std::string& sql, const std::string& key) {
    return rows_of(sql, [&](Stmt& st) { return st.bind_all(key); });
  }
  std::string rows(const std::string& sql) {
    return rows_of(sql, [](Stmt&) { return core::Result<void>{}; });
  }
  template <class Bind>
  std::string rows_of(const std::string& sql, Bind&& bind) {
    std::string out;
    auto g = db->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st) << (st ? "" : st.error().text());
    if (!st) return out;
    EXPECT_TRUE(bind(*st));
    while (true) {
      auto row = st->step();
      EXPECT_TRUE(row);
      if (!row || !*row) break;
      for (int i = 0; i < st->column_count(); ++i) {
        const std::string name = sqlite3_column_name(st->raw(), i);
        if (name == "body_cached_at" || name == "queued_at" || name == "indexed_at") continue;
        out += name + "=";
        switch (st->column_type(i)) {
          case SQLITE_NULL: out += "NULL"; break;
          case SQLITE_INTEGER: out += std::to_string(*st->int64(i)); break;
          case SQLITE_FLOAT: out += std::to_string(*st->real(i)); break;
          case SQLITE_BLOB: out += "blob:" + *st->blob(i); break;
          default: out += "'" + *st->text(i) + "'"; break;
        }
        out += ";";
      }
      out += "\n";
    }
    return out;
  }

  // The message row in its column order.
  std::string message_row_sql() { return "SELECT * FROM emails_cache WHERE id = ?1"; }

  TempDir gpg_home_;
  std::optional<std::string> saved_home_;
};

TEST_F(StoredRows, EachMessageLeavesTheRowsItAlwaysLeft) {
  std::vector<Message> mail = messages_of(KELV_LIST_CORPUS, "list");
  for (const char* shaped : {"mime", "receipts", "calendar", "decrypt", "compose"})
    for (auto& m : messages_of(test_data(shaped), shaped)) mail.push_back(std::move(m));
  ASSERT_GT(mail.size(), 266u);

  // The two ways a whole message reaches the cache: parsed from its bytes
  // (the reader, POP3, the benchmarks), and from a fetched answer with its
  // flags (the download), each into a folder of its own.
  struct Way {
    const char* folder;
    std::function<std::optional<core::records::MailDetail>(std::uint32_t uid, const std::string& bytes)> detail;
  };
  const Way ways[] = {
      {"INBOX",
       [](std::uint32_t uid, const std::string& bytes) -> std::optional<core::records::MailDetail> {
         auto d = core::mail::imap::parse_email_detail(uid, "INBOX", bytes, uid % 3 == 0, uid % 5 == 0);
         if (!d) return std::nullopt;
         return std::move(*d);
       }},
      {"Fetched",
       [](std::uint32_t uid, const std::string& bytes) {
         core::mail::imap::FetchItem item;
         item.uid = uid;
         item.has_flags = true;
         const char* marks[] = {"\\Seen", "\\Flagged", "$MDNSent", "\\Answered", "$Forwarded"};
         for (std::size_t k = 0; k < 5; ++k)
           if ((uid >> k) & 1) item.flags.push_back(marks[k]);
         item.sections.push_back({"", std::nullopt, bytes});
         return core::mail::imap::detail_from_fetched("Fetched", item);
       }},
  };
  std::map<std::string, std::uint32_t> uid_of;  // way:name -> uid, for the messages that parse
  for (const auto& way : ways) {
    std::vector<core::records::MailDetail> batch;
    auto flush = [&] {
      auto r = messages_store_full_batch(*db, "acc", way.folder, batch);
      ASSERT_TRUE(r) << r.error().text();
      batch.clear();
    };
    for (std::size_t i = 0; i < mail.size(); ++i) {
      const auto uid = static_cast<std::uint32_t>(i + 1);
      auto d = way.detail(uid, mail[i].bytes);
      if (!d) continue;  // a message that does not parse leaves no row, which its digest "-" records
      uid_of[std::string(way.folder) + ":" + mail[i].name] = uid;
      batch.push_back(std::move(*d));
      if (batch.size() == 50) flush();
    }
    flush();
  }
  ASSERT_TRUE(assign_conversations(*db, "acc"));

  std::map<std::string, std::string> actual;
  for (const auto& way : ways)
    for (const auto& m : mail) {
      const std::string name = std::string(way.folder) + ":" + m.name;
      std::string all;
      if (auto it = uid_of.find(name); it != uid_of.end()) {
        const std::string id = cache_id("acc", way.folder, it->second);
        all += rows(message_row_sql(), id);
        all += rows("SELECT x.* FROM mail_extras x JOIN emails_cache e ON x.account_id = e.account_id AND "
                    "x.folder = e.folder AND x.uid = e.uid WHERE e.id = ?1",
                    id);
        all += rows("SELECT * FROM thread_names WHERE cache_id = ?1 ORDER BY h", id);
      }
      actual[name] = all.empty() ? "-" : hex_sha256(all);
    }

  // The full-text rows: each message's search row and the tokens the
  // full-text table holds for its row number, then the words table.
  {
    auto g = db->lock();
    ASSERT_TRUE(g->exec("CREATE VIRTUAL TABLE temp.fts_tokens USING fts5vocab(main, emails_fts, 'instance')"));
  }
  // Every token of every row at once: one scan of the vocabulary.
  std::map<std::int64_t, std::string> tokens_of;
  {
    auto g = db->lock();
    auto st = g->prepare("SELECT doc, term, col, offset FROM temp.fts_tokens ORDER BY doc, col, offset, term");
    ASSERT_TRUE(st);
    while (*st->step())
      tokens_of[*st->int64(0)] += *st->text(1) + "|" + *st->text(2) + "|" + std::to_string(*st->int64(3)) + "\n";
  }
  std::map<std::string, std::string> search;
  for (const auto& way : ways)
    for (const auto& m : mail) {
      const std::string name = std::string(way.folder) + ":" + m.name;
      std::string all;
      if (auto it = uid_of.find(name); it != uid_of.end()) {
        const std::string id = cache_id("acc", way.folder, it->second);
        all += rows("SELECT * FROM emails_search_meta WHERE cache_id = ?1", id);
        auto g = db->lock();
        auto st = g->prepare("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1");
        ASSERT_TRUE(st && st->bind_all(id));
        if (*st->step()) all += tokens_of[*st->int64(0)];
      }
      search[name] = all.empty() ? "-" : hex_sha256(all);
    }

  const auto compare = [](const std::map<std::string, std::string>& got, const char* record_var, const char* table) {
    if (const char* record = std::getenv(record_var)) {
      std::ofstream out(record);
      for (const auto& [name, digest] : got) out << name << '\t' << digest << '\n';
      return;
    }
    std::map<std::string, std::string> expected;
    std::ifstream in(test_data(table));
    ASSERT_TRUE(in) << "no recorded digests in " << table;
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    EXPECT_EQ(expected.size(), got.size()) << table;
    for (const auto& [name, digest] : got) {
      const auto it = expected.find(name);
      if (it == expected.end()) {
        ADD_FAILURE() << name << " has no recorded digest in " << table;
        continue;
      }
      EXPECT_EQ(digest, it->second) << name << " (" << table << ")";
    }
  };
  compare(actual, "KELV_RECORD_STORED_ROWS", "cache/stored_rows.tsv");
  compare(search, "KELV_RECORD_SEARCH_ROWS", "cache/search_rows.tsv");
  if (std::getenv("KELV_RECORD_STORED_ROWS") || std::getenv("KELV_RECORD_SEARCH_ROWS"))
    GTEST_SKIP() << "recorded the digests";
}

}  // namespace
}  // namespace kelv::test::cache
