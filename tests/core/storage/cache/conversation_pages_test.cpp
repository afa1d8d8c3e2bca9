// Conversation ids of real list mail stored page by page, as the list's
// "load more" stores a folder: the threading headers of
// tests/data/threads/headers.tsv, replicated the way the benchmarks
// replicate their corpus (each copy keeps its subjects and dates, its ids
// get a suffix of their own), so that replies without references join
// across the copies by subject into conversations of hundreds of messages.
// After every page the whole assignment (each row's cache id and
// conversation id) must be the one recorded in
// tests/data/threads/paged_ids.tsv, taken from the assignment that read
// every member of each conversation a page touched.
// KELV_RECORD_PAGED_IDS=<file> writes the table afresh instead.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages_batch.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;
using core::records::MailListItem;

// Every <id> of a header's text given the copy's suffix.
std::string with_suffix(const std::string& ids, int copy) {
  if (copy == 0) return ids;
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == '>') out += ".r" + std::to_string(copy);
    out += ids[i];
  }
  return out;
}

std::vector<MailListItem> replicated_headers(int copies) {
  struct Row {
    std::string mid, irt, refs, subject;
    std::int64_t at = 0;
  };
  std::vector<Row> seeds;
  std::ifstream in(test_data("threads/headers.tsv"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    f.resize(6);
    seeds.push_back({f[1], f[2], f[3], f[4], std::stoll(f[5])});
  }
  std::vector<MailListItem> out;
  for (int k = 0; k < copies; ++k)
    for (const auto& s : seeds) {
      auto m = envelope(static_cast<std::uint32_t>(out.size() + 1), with_suffix(s.mid, k), s.subject);
      if (!s.irt.empty()) m.inReplyTo = with_suffix(s.irt, k);
      std::stringstream refs(with_suffix(s.refs, k));
      for (std::string r; refs >> r;) m.references.push_back(r);
      m.receivedAt = s.at;
      out.push_back(std::move(m));
    }
  return out;
}

class PagedConversations : public CacheTest {
 protected:
  std::string assignment() {
    std::string rows;
    auto g = db->lock();
    auto st = g->prepare("SELECT cache_id || ' ' || COALESCE(thread_id, '-') FROM email_threads ORDER BY cache_id");
    EXPECT_TRUE(st);
    while (*st->step()) rows += *st->text(0) + "\n";
    return rows;
  }
};

std::string hex_sha256(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string hex;
  for (unsigned char b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

TEST_F(PagedConversations, EveryPageLeavesTheRecordedIds) {
  constexpr std::size_t kPage = 50;
  struct Order {
    const char* name;
    int copies;
    int order;  // 0 newest first (the list's pages), 1 oldest first, 2 shuffled
  };
  const Order orders[] = {
      {"newest first, 8 copies", 8, 0},
      {"oldest first, 8 copies", 8, 1},
      {"shuffled, 8 copies", 8, 2},
      {"newest first, 1 copy", 1, 0},
  };
  std::map<std::string, std::string> got;
  for (const auto& o : orders) {
    exec("DELETE FROM emails_cache");
    auto mail = replicated_headers(o.copies);
    if (o.order == 2) {
      std::mt19937_64 rng(20270103);
      std::shuffle(mail.begin(), mail.end(), rng);
    } else {
      std::stable_sort(mail.begin(), mail.end(), [&](const MailListItem& a, const MailListItem& b) {
        return o.order == 0 ? a.receivedAt > b.receivedAt : a.receivedAt < b.receivedAt;
      });
    }
    for (std::size_t at = 0, page = 0; at < mail.size(); at += kPage, ++page) {
      const auto part = std::span(mail).subspan(at, std::min(kPage, mail.size() - at));
      ASSERT_TRUE(envelopes_upsert_batch_with_rules(*db, "acc", "INBOX", part,
                                                    std::vector<std::optional<std::string>>(part.size())));
      auto r = assign_conversations(*db, "acc");
      ASSERT_TRUE(r) << r.error().text();
      got[std::string(o.name) + ", page " + std::to_string(page)] = hex_sha256(assignment());
    }
  }
  if (const char* record = std::getenv("KELV_RECORD_PAGED_IDS")) {
    std::ofstream out(record);
    for (const auto& [name, digest] : got) out << name << '\t' << digest << '\n';
    GTEST_SKIP() << "recorded the ids";
  }
  std::map<std::string, std::string> expected;
  std::ifstream in(test_data("threads/paged_ids.tsv"));
  ASSERT_TRUE(in) << "no recorded ids";
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  EXPECT_EQ(expected.size(), got.size());
  for (const auto& [name, digest] : got) EXPECT_EQ(digest, expected[name]) << name;
}

}  // namespace
}  // namespace kelv::test::cache
