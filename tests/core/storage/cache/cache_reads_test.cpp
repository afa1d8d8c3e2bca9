// Reads of the message cache: message details, UID sets and their
// chunking, deletes, flags, folder pages, counts, and the cached UIDs a
// server listing no longer has.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <numeric>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/cache_hooks.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/effective_category.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/pop3_store.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/contacts_rebuild.h"
#include "core/storage/cache/row_marks.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/cache/mail_extras.h"
#include "core/storage/features/newsletter_jobs.h"
#include "core/storage/features/similar_rows.h"
#include "core/storage/features/smime_certs.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;

class CacheReads : public CacheTest {
 protected:
  // n summaries in one transaction, UIDs 1..n, received at 1000 + uid.
  void fill(std::string_view folder, std::uint32_t n) {
    exec("BEGIN");
    auto g = db->lock();
    auto st = g->prepare(
        "INSERT INTO emails_cache (id, account_id, folder, uid, received_at, seen) VALUES (?1, 'acc', ?2, ?3, ?4, 0)");
    ASSERT_TRUE(st);
    for (std::uint32_t u = 1; u <= n; ++u) {
      ASSERT_TRUE(st->bind_all(cache_id("acc", folder, u), folder, std::int64_t{u}, std::int64_t{1000 + u}));
      ASSERT_TRUE(st->run());
      st->reset();
    }
    ASSERT_TRUE(g->exec("COMMIT"));
  }
};

TEST_F(CacheReads, MessageGetOnlyForCachedBodies) {
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(1)));
  auto summary_only = message_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(summary_only);
  EXPECT_FALSE(*summary_only);
  auto missing = message_get(*db, "acc", "INBOX", 2);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  auto d = detail(1, "line one\nline <two>");
  d.seen = true;
  d.bodyHtml = synthesized_html(*d.bodyText);
  d.meta.answered = false;
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
  exec("UPDATE emails_cache SET meta_json = 'not json', answered = 1");
  auto got = message_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(got && *got);
  EXPECT_TRUE((*got)->seen);
  EXPECT_EQ((*got)->bodyText, "line one\nline <two>");
  EXPECT_EQ((*got)->bodyHtml, std::nullopt);  // the parser's own HTML form is dropped
  EXPECT_TRUE((*got)->meta.answered);         // unreadable meta: empty, flags from the columns
  EXPECT_EQ((*got)->from->addr, "alice@example.test");

  // A real HTML body stays; a name without address gives no sender.
  exec("UPDATE emails_cache SET body_html = '<p>real</p>', from_addr = NULL");
  got = message_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->bodyHtml, "<p>real</p>");
  EXPECT_FALSE((*got)->from);
}

TEST_F(CacheReads, SvgContentIsRasterisedOrDropped) {
  auto d = detail(1);
  // "<svg>" in base64; the third, labelled as a PNG, is told as SVG by its
  // bytes; the fourth is a real PNG that stays as it is.
  d.attachments = {{"a.svg", "image/svg+xml", 3, std::string("c1"), std::string("PHN2Zz4="), std::nullopt},
                   {"b.svg", "image/svg+xml", 3, std::string("c2"), std::string("PHN2Zz4="), std::nullopt},
                   {"c.png", "image/png", 3, std::string("c3"), std::string("PHN2Zz4="), std::nullopt},
                   {"d.png", "image/png", 3, std::string("c4"), std::string("iVBORw=="), std::nullopt}};
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
  CacheHooks h;
  h.svg_rasterize = [](core::records::Attachment& a) {
    if (a.name != "a.svg" && a.name != "c.png") return false;
    a.mime = "image/png";
    a.contentBase64 = "UE5H";
    return true;
  };
  set_cache_hooks(h);
  auto got = message_get(*db, "acc", "INBOX", 1);
  set_cache_hooks({});
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->attachments[0].mime, "image/png");
  EXPECT_EQ((*got)->attachments[1].contentBase64, std::nullopt);
  EXPECT_EQ((*got)->attachments[2].mime, "image/png");
  EXPECT_EQ((*got)->attachments[2].contentBase64, "UE5H");
  EXPECT_EQ((*got)->attachments[3].mime, "image/png");
  EXPECT_EQ((*got)->attachments[3].contentBase64, "iVBORw==");
}

// A folder refresh answers its pages while the read-ahead below stores the
// next thousand summaries in one transaction: the look-ups each page makes
// read what was last committed instead of waiting for that transaction.
TEST_F(CacheReads, ThePageLookUpsDoNotWaitForAStoreInProgress) {
  fill("INBOX", 60);
  const std::vector<std::uint32_t> page = [] {
    std::vector<std::uint32_t> u(50);
    std::iota(u.begin(), u.end(), 1u);
    return u;
  }();
  struct LookUp {
    const char* name;
    std::function<bool()> run;
  };
  const std::vector<LookUp> look_ups = {
      {"account", [&] { return account_get(*db, "acc").has_value(); }},
      {"kinds", [&] { auto k = cached_uids_with_kind(*db, "acc", "INBOX", page); return k && k->size() == 50; }},
      {"categories", [&] { return message_categories_for_uids(*db, "acc", "INBOX", page).has_value(); }},
      {"labels", [&] { return message_labels(*db, "acc", "INBOX", page).has_value(); }},
      {"conversation sizes", [&] { return thread_sizes(*db, "acc", "INBOX", page).has_value(); }},
      {"calendar rescans", [&] { return calendar_rescan_uids(*db, "acc", "INBOX", page).has_value(); }},
  };
  std::promise<void> open, done;
  auto store = std::async(std::launch::async, [&] {
    auto g = db->lock();
    EXPECT_TRUE(g->exec("BEGIN IMMEDIATE; DELETE FROM emails_cache WHERE uid <= 10;"));
    open.set_value();
    (void)done.get_future().wait_for(std::chrono::seconds(20));
    EXPECT_TRUE(g->exec("ROLLBACK;"));
  });
  open.get_future().wait();
  for (const auto& l : look_ups) {
    auto r = std::async(std::launch::async, l.run);
    ASSERT_EQ(r.wait_for(std::chrono::seconds(5)), std::future_status::ready) << l.name << " waited for the store";
    EXPECT_TRUE(r.get()) << l.name << " (the uncommitted delete is not seen)";
  }
  done.set_value();
  store.get();
}

TEST_F(CacheReads, UidListsOfAnyLengthAreChunked) {
  fill("INBOX", 1000);
  exec("UPDATE emails_cache SET kind = 'reaction' WHERE uid = 500");
  // Each case: how many UIDs are asked for (1..n plus as many uncached
  // ones), and how many of them are cached.
  struct Case {
    std::uint32_t asked;
    std::size_t cached;
  };
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{400, 400}, Case{401, 401}, Case{1000, 1000}, Case{45000, 1000}}) {
    std::vector<std::uint32_t> uids(c.asked);
    std::iota(uids.begin(), uids.end(), 1u);
    auto kinds = cached_uids_with_kind(*db, "acc", "INBOX", uids);
    ASSERT_TRUE(kinds) << c.asked << ": " << kinds.error().text();
    EXPECT_EQ(kinds->size(), c.cached) << c.asked;
    auto cats = message_categories_for_uids(*db, "acc", "INBOX", uids);
    ASSERT_TRUE(cats) << c.asked;
    EXPECT_EQ(cats->size(), c.cached) << c.asked;
  }
  std::vector<std::uint32_t> some = {500, 501, 500, 5000};
  auto kinds = cached_uids_with_kind(*db, "acc", "INBOX", some);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->at(500), "reaction");
  EXPECT_EQ(kinds->at(501), std::nullopt);
  EXPECT_FALSE(kinds->contains(5000));

  EXPECT_EQ(chunks_of(std::span<const std::uint32_t>(std::vector<std::uint32_t>(801).data(), 801)).size(), 3u);
}

// A list longer than one piece is read as one state of the cache: a write
// that flips every row at once never shows half flipped, and the read
// leaves no transaction open behind it (a later commit is seen).
TEST_F(CacheReads, ALongUidListIsReadAsOneStateOfTheCache) {
  fill("INBOX", 1000);
  std::vector<std::uint32_t> uids(1000);
  std::iota(uids.begin(), uids.end(), 1u);
  std::atomic<bool> stop{false};
  auto flipper = std::async(std::launch::async, [&] {
    while (!stop) {
      auto g = db->lock();
      EXPECT_TRUE(g->exec("BEGIN IMMEDIATE; UPDATE emails_cache SET kind = CASE WHEN kind IS NULL THEN 'reaction' "
                          "ELSE NULL END; COMMIT;"));
    }
  });
  int mixed = 0;
  for (int round = 0; round < 300; ++round) {
    auto kinds = cached_uids_with_kind(*db, "acc", "INBOX", uids);
    ASSERT_TRUE(kinds) << kinds.error().text();
    ASSERT_EQ(kinds->size(), 1000u);
    const auto first = kinds->begin()->second;
    for (const auto& [uid, kind] : *kinds)
      if (kind != first) {
        ++mixed;
        break;
      }
  }
  stop = true;
  flipper.get();
  EXPECT_EQ(mixed, 0) << "reads that mixed two states of the cache";
  exec("UPDATE emails_cache SET kind = 'poll'");
  auto after = cached_uids_with_kind(*db, "acc", "INBOX", uids);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->at(1000), "poll") << "the read connection stayed on an old state";
}

TEST_F(CacheReads, EffectiveCategoryPrecedence) {
  struct Case {
    const char *user, *rule, *sender, *model, *autoc, *expected;
  };
  const Case cases[] = {
      {nullptr, "newsletters", "promotions", "notifications", "primary", "newsletters"},
      {"promotions", "newsletters", nullptr, nullptr, nullptr, "promotions"},
      {nullptr, nullptr, "promotions", "notifications", nullptr, "promotions"},
      {nullptr, nullptr, nullptr, "notifications", "promotions", "notifications"},
      {nullptr, nullptr, nullptr, nullptr, "promotions", "promotions"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, "primary"},
      {"", "newsletters", nullptr, nullptr, nullptr, ""},  // empty text wins
  };
  std::uint32_t uid = 1;
  for (const auto& c : cases) {
    exec("DELETE FROM category_senders");
    if (c.sender)
      exec(std::string("INSERT INTO category_senders (sender, category, updated_at) VALUES ('bob@x.test', '") +
           c.sender + "', 0)");
    {
      auto g = db->lock();
      auto st = g->prepare(
          "INSERT INTO emails_cache (id, account_id, folder, uid, from_addr, category_user, category_rule, "
          "category_model, category_auto) VALUES (?1, 'acc', 'INBOX', ?2, 'Bob@X.test', ?3, ?4, ?5, ?6)");
      ASSERT_TRUE(st);
      auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
      ASSERT_TRUE(st->bind_all(cache_id("acc", "INBOX", uid), std::int64_t{uid}, opt(c.user), opt(c.rule),
                               opt(c.model), opt(c.autoc)));
      ASSERT_TRUE(st->run());
    }
    auto cats = message_categories_for_uids(*db, "acc", "INBOX", {uid});
    ASSERT_TRUE(cats);
    EXPECT_EQ(cats->at(uid), c.expected) << uid;
    auto page = folder_page(*db, "acc", "INBOX", 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->front().category, c.expected) << uid;  // the page reads the same expression
    exec("DELETE FROM emails_cache");
    ++uid;
  }
}

// The sender table holds fully lower-cased keys; a sender written with
// non-ASCII capitals must still find its entry (SQL's LOWER would not).
TEST_F(CacheReads, SenderCategoryMatchesNonAsciiCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"ÉLODIE@Exemple.fr", "élodie@exemple.fr"},
      {"STRASSE@Beispiel.de", "strasse@beispiel.de"},
      {"Δημήτρης@Παράδειγμα.gr", "δημήτρης@παράδειγμα.gr"},
  };
  std::uint32_t uid = 1;
  for (const auto& [from, key] : cases) {
    exec("DELETE FROM category_senders");
    exec(std::string("INSERT INTO category_senders (sender, category, updated_at) VALUES ('") + key +
         "', 'promotions', 0)");
    {
      auto g = db->lock();
      auto st = g->prepare(
          "INSERT INTO emails_cache (id, account_id, folder, uid, from_addr) VALUES (?1, 'acc', 'INBOX', ?2, ?3)");
      ASSERT_TRUE(st);
      ASSERT_TRUE(st->bind_all(cache_id("acc", "INBOX", uid), std::int64_t{uid}, std::string(from)));
      ASSERT_TRUE(st->run());
    }
    auto cats = message_categories_for_uids(*db, "acc", "INBOX", {uid});
    ASSERT_TRUE(cats);
    EXPECT_EQ(cats->at(uid), "promotions") << from;
    exec("DELETE FROM emails_cache");
    ++uid;
  }
}

TEST_F(CacheReads, DeleteTakesIndexRowsAndRawCopyOrNothing) {
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1, "hello world")));
  exec("INSERT INTO local_messages (account_id, folder, uid, raw) VALUES ('acc', 'INBOX', 1, x'00')");
  exec("INSERT INTO thread_names (h, cache_id, at) VALUES (1, 'acc:INBOX:1', NULL)");

  // A failing step rolls the whole delete back.
  exec("CREATE TRIGGER keep_raw BEFORE DELETE ON local_messages BEGIN SELECT RAISE(ABORT, 'no'); END");
  ASSERT_FALSE(messages_delete(*db, "acc", "INBOX", 1));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_search_meta"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'hello'"), 1);
  exec("DROP TRIGGER keep_raw");

  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 1));
  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 1));  // twice: still fine
  for (const char* t : {"emails_cache", "emails_search_meta", "local_messages", "thread_names"})
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'hello'"), 0);
}

// When the message's index row cannot be looked up, deleting the message
// alone would leave its full-text row to match whatever message is stored
// later: the delete fails and keeps everything.
TEST_F(CacheReads, DeleteFailsWhenTheIndexRowCannotBeLookedUp) {
  ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", detail(1, "hello world")));
  exec("ALTER TABLE emails_search_meta RENAME TO meta_away");
  EXPECT_FALSE(messages_delete(*db, "acc", "INBOX", 1));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'hello'"), 1);
  exec("ALTER TABLE meta_away RENAME TO emails_search_meta");
  ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 1));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_cache"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM emails_fts WHERE emails_fts MATCH 'hello'"), 0);
}

TEST_F(CacheReads, FlagNamesAreExactAndNeverReachTheSql) {
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(1)));
  struct Case {
    const char* flag;
    const char* column;  // nullptr: nothing changes
  };
  for (auto c : {Case{"seen", "seen"}, Case{"flagged", "flagged"}, Case{"answered", "answered"},
                 Case{"forwarded", "forwarded"}, Case{"Seen", nullptr}, Case{"deleted", nullptr},
                 Case{"seen = 1, flagged", nullptr}, Case{"", nullptr}}) {
    exec("UPDATE emails_cache SET seen = 0, flagged = 0, answered = 0, forwarded = 0");
    ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 1, c.flag, true)) << c.flag;
    EXPECT_EQ(scalar("SELECT seen + flagged + answered + forwarded FROM emails_cache"), c.column ? 1 : 0) << c.flag;
    if (c.column) {
      EXPECT_EQ(scalar(std::string("SELECT ") + c.column + " FROM emails_cache"), 1) << c.flag;
    }
  }
  auto flags = message_flags_get(*db, "acc", "INBOX", 1);
  ASSERT_TRUE(flags && *flags);
  auto none = message_flags_get(*db, "acc", "INBOX", 2);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(CacheReads, FolderPagesOfFifty) {
  fill("INBOX", 120);
  // Equal times order by UID, higher first; an undated message comes last.
  exec("UPDATE emails_cache SET received_at = 5000 WHERE uid IN (7, 8)");
  exec("UPDATE emails_cache SET received_at = NULL WHERE uid = 9");
  exec("UPDATE emails_cache SET thread_refs = '{\"a\":1}' WHERE id = 'acc:INBOX:8'");
  exec("UPDATE emails_cache SET thread_refs = '[\"<r@x>\"]' WHERE id = 'acc:INBOX:7'");
  struct Case {
    std::uint32_t page;
    std::size_t rows;
    std::uint32_t first, last;
  };
  for (auto c : {Case{0, 50, 8, 73}, Case{1, 50, 72, 23}, Case{2, 20, 22, 9}, Case{3, 0, 0, 0}}) {
    auto rows = folder_page(*db, "acc", "INBOX", c.page);
    ASSERT_TRUE(rows) << c.page;
    ASSERT_EQ(rows->size(), c.rows) << c.page;
    if (!c.rows) continue;
    EXPECT_EQ(rows->front().uid, c.first) << c.page;
    EXPECT_EQ(rows->back().uid, c.last) << c.page;
  }
  auto first = folder_page(*db, "acc", "INBOX", 0);
  EXPECT_EQ((*first)[0].references, std::vector<std::string>{});  // an object is no list
  EXPECT_EQ((*first)[1].references, std::vector<std::string>{"<r@x>"});
  EXPECT_EQ((*first)[0].category, "primary");
  EXPECT_EQ((*first)[0].folder, "INBOX");
  auto empty = folder_page(*db, "acc", "Nothing", 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Dates in runs of seven equal values straddle the page borders, a few
// rows are undated, and another folder's rows sit between them in the
// index: the pages, read one after the other, hold every row of the folder
// once, in the list's order (newer first, then the higher UID, undated
// last), and a slice of any size and offset is the same part of it.
TEST_F(CacheReads, PagesHoldEveryRowOnceWhateverTheTiesAtTheirBorders) {
  constexpr std::uint32_t kRows = 333;
  fill("INBOX", kRows);
  fill("Other", 40);
  exec("UPDATE emails_cache SET received_at = 1000 + uid / 7");
  exec("UPDATE emails_cache SET received_at = NULL WHERE folder = 'INBOX' AND uid % 61 = 0");
  std::vector<std::uint32_t> expected(kRows);
  std::iota(expected.begin(), expected.end(), 1u);
  auto dated = [](std::uint32_t uid) { return uid % 61 != 0; };
  std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (dated(a) != dated(b)) return dated(a);
    if (dated(a) && a / 7 != b / 7) return a / 7 > b / 7;
    return a > b;
  });
  std::vector<std::uint32_t> paged;
  for (std::uint32_t page = 0;; ++page) {
    auto rows = folder_page(*db, "acc", "INBOX", page);
    ASSERT_TRUE(rows) << page;
    for (const auto& r : *rows) paged.push_back(r.uid);
    if (rows->size() < kFolderPageSize) break;
  }
  EXPECT_EQ(paged, expected);
  struct Slice {
    std::uint32_t limit, offset;
  };
  for (const auto s : {Slice{17, 0}, Slice{17, 100}, Slice{50, 300}, Slice{400, 0}, Slice{10, 333}}) {
    auto rows = folder_page_list(*db, "acc", "INBOX", s.limit, s.offset);
    ASSERT_TRUE(rows) << s.offset;
    std::vector<std::uint32_t> got;
    for (const auto& r : *rows) got.push_back(r.uid);
    const auto from = std::min<std::size_t>(s.offset, expected.size());
    const auto to = std::min<std::size_t>(from + s.limit, expected.size());
    EXPECT_EQ(got, std::vector<std::uint32_t>(expected.begin() + from, expected.begin() + to))
        << s.limit << " from " << s.offset;
  }
}

// A page continued after the last row of the one before it is the same
// page the offset counts, over a folder of a few thousand rows whose dates
// come in long runs of equal values (hundreds share each, so the runs
// straddle many page borders), all with the same subject, some undated,
// another folder's rows between them in the index. Every page, the first
// to the last, is compared with the list's order worked out here.
TEST_F(CacheReads, ContinuedPagesAreTheCountedOnes) {
  constexpr std::uint32_t kRows = 3210;
  fill("INBOX", kRows);
  fill("Other", 300);
  exec("UPDATE emails_cache SET subject = 'Same subject', received_at = 1000 + uid / 300");
  exec("UPDATE emails_cache SET received_at = NULL WHERE folder = 'INBOX' AND (uid % 97 = 0 OR uid > 3150)");
  auto dated = [](std::uint32_t uid) { return uid % 97 != 0 && uid <= 3150; };
  std::vector<std::uint32_t> expected(kRows);
  std::iota(expected.begin(), expected.end(), 1u);
  std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (dated(a) != dated(b)) return dated(a);
    if (dated(a) && a / 300 != b / 300) return a / 300 > b / 300;
    return a > b;
  });
  auto uids_of = [](const std::vector<MailListItem>& rows) {
    std::vector<std::uint32_t> out;
    for (const auto& r : rows) out.push_back(r.uid);
    return out;
  };
  std::vector<std::uint32_t> continued;
  std::optional<FolderPageKey> after;
  for (std::uint32_t page = 0;; ++page) {
    auto counted = folder_page(*db, "acc", "INBOX", page);
    ASSERT_TRUE(counted) << page;
    auto rows = after ? folder_page_after(*db, "acc", "INBOX", *after, kFolderPageSize) : counted;
    ASSERT_TRUE(rows) << page;
    ASSERT_EQ(uids_of(*rows), uids_of(*counted)) << "page " << page;
    EXPECT_EQ(*rows, *counted) << "page " << page;
    const auto from = std::min<std::size_t>(std::size_t{page} * kFolderPageSize, expected.size());
    const auto to = std::min<std::size_t>(from + kFolderPageSize, expected.size());
    ASSERT_EQ(uids_of(*rows), std::vector<std::uint32_t>(expected.begin() + from, expected.begin() + to))
        << "page " << page;
    for (const auto& r : *rows) continued.push_back(r.uid);
    if (rows->size() < kFolderPageSize) break;
    after = folder_page_key(rows->back());
  }
  EXPECT_EQ(continued, expected);

  // From any place, the rows that follow it; a place whose row is gone
  // (UID 0 or one past the folder) still has its followers.
  struct Place {
    std::optional<std::int64_t> received_at;
    std::uint32_t uid;
    std::size_t first;  // index in `expected` of the first row after it
  };
  const auto at = [&](std::uint32_t uid) {
    return static_cast<std::size_t>(std::find(expected.begin(), expected.end(), uid) - expected.begin());
  };
  // Date 1000 holds UIDs 1 to 299 and date 1010 the highest dated UID,
  // 3150; the newest undated row is UID 3210, and below UID 3151 it is 3104.
  for (const auto& p : {Place{1010, 3100, at(3100) + 1}, Place{1010, kRows + 5, 0}, Place{1001, 300, at(299)},
                        Place{1000, 0, at(kRows)}, Place{999, 1, at(kRows)},
                        Place{std::nullopt, kRows + 1, at(kRows)}, Place{std::nullopt, 3151, at(3104)},
                        Place{std::nullopt, 1, expected.size()}}) {
    auto rows = folder_page_after(*db, "acc", "INBOX", FolderPageKey{p.received_at, p.uid}, 60);
    ASSERT_TRUE(rows);
    const auto to = std::min(p.first + 60, expected.size());
    EXPECT_EQ(uids_of(*rows), std::vector<std::uint32_t>(expected.begin() + static_cast<std::ptrdiff_t>(p.first),
                                                         expected.begin() + static_cast<std::ptrdiff_t>(to)))
        << (p.received_at ? std::to_string(*p.received_at) : "undated") << " " << p.uid;
  }

  // Both ranges are found in the list's index alone, from their first row:
  // neither walks the rows before them nor reads a message row to order.
  auto g = db->lock();
  test::cache::StatementLog log(g->raw());
  { auto release = std::move(g); }
  ASSERT_TRUE(folder_page_after(*db, "acc", "INBOX", FolderPageKey{1005, 1600}, kFolderPageSize));
  ASSERT_TRUE(folder_page_after(*db, "acc", "INBOX", FolderPageKey{std::nullopt, 3200}, kFolderPageSize));
  auto again = db->lock();
  std::size_t ranges = 0;
  for (const auto& [statement, plan] : test::cache::message_row_plans(*again, log)) {
    if (statement.find("received_at") == std::string::npos || statement.find("LIMIT") == std::string::npos) continue;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << statement << "\n" << plan;
    EXPECT_NE(plan.find("COVERING INDEX idx_emails_folder_page (account_id=? AND folder=? AND "), std::string::npos)
        << statement << "\n" << plan;
    ++ranges;
  }
  EXPECT_EQ(ranges, 2u);
}

TEST_F(CacheReads, PagesCarryLabelsAndOnlyRecordedDeliveryNotices) {
  fill("INBOX", 3);
  exec("UPDATE emails_cache SET kind = 'dsn', message_id = '<n' || uid || '@x>'");
  exec("UPDATE emails_cache SET message_id = NULL WHERE uid = 3");
  exec("INSERT INTO emails_cache (id, account_id, folder, uid, message_id) VALUES ('acc:Sent:1', 'acc', 'Sent', 1, '<sent@x>')");
  exec("INSERT INTO delivery_notices (account_id, notice_id, original_id) VALUES ('acc', 'n1@x', 'sent@x'), "
       "('acc', 'n2@x', 'never-sent@x')");
  exec("INSERT INTO email_labels (cache_id, label_id, source) VALUES ('acc:INBOX:2', 'l2', 'user'), "
       "('acc:INBOX:2', 'l1', 'model'), ('acc:INBOX:2', 'gone', 'off')");
  auto rows = folder_page(*db, "acc", "INBOX", 0);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].kind, std::nullopt);  // uid 3: no Message-ID
  EXPECT_EQ((*rows)[1].kind, std::nullopt);  // uid 2: the sent message is not cached
  EXPECT_EQ((*rows)[2].kind, "dsn");         // uid 1: recorded, original cached
  EXPECT_EQ((*rows)[1].labels, (std::vector<std::string>{"l1", "l2"}));
  EXPECT_TRUE((*rows)[0].labels.empty());
}

TEST_F(CacheReads, FolderCountsLeaveSpecialKindsOutOfUnread) {
  fill("INBOX", 4);
  fill("Reactions", 3);
  exec("UPDATE emails_cache SET kind = 'reaction' WHERE folder = 'Reactions'");
  exec("UPDATE emails_cache SET seen = 1 WHERE folder = 'INBOX' AND uid = 1");
  auto counts = folder_counts_list(*db, "acc");
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::vector<FolderCounts>{{"INBOX", 3, 4}, {"Reactions", 0, 3}}));
  auto ab = account_cache_counts(*db, "acc");
  ASSERT_TRUE(ab);
  EXPECT_EQ(*ab, (std::pair<std::int64_t, std::int64_t>{7, 0}));
}

TEST_F(CacheReads, MissingUidsNeedACompleteListingToEmptyAFolder) {
  for (std::uint32_t u : {5u, 10u, 11u, 12u, 13u, 4294967295u}) {
    exec("INSERT INTO emails_cache (id, account_id, folder, uid) VALUES ('acc:INBOX:" + std::to_string(u) +
         "', 'acc', 'INBOX', " + std::to_string(u) + ")");
  }
  const CompleteListing good{7, 7, 7, 2};
  struct Case {
    const char* name;
    std::vector<std::uint32_t> listed;
    std::optional<CompleteListing> proof;
    std::vector<std::uint32_t> missing;
  };
  const std::vector<Case> cases = {
      {"partial listing", {10, 12}, std::nullopt, {11, 13, 4294967295u}},
      {"empty listing", {}, std::nullopt, {4294967295u}},
      {"whole folder, complete", {10, 12}, good, {5, 11, 13, 4294967295u}},
      {"whole folder, validity changed", {10, 12}, CompleteListing{7, 8, 8, 2}, {11, 13, 4294967295u}},
      {"whole folder, changed while listing", {10, 12}, CompleteListing{7, 7, 8, 2}, {11, 13, 4294967295u}},
      {"whole folder, count short", {10, 12}, CompleteListing{7, 7, 7, 3}, {11, 13, 4294967295u}},
      {"whole folder, empty listing of a non-empty folder", {}, CompleteListing{7, 7, 7, 40}, {4294967295u}},
      {"whole folder, server folder really empty", {}, CompleteListing{7, 7, 7, 0},
       {5, 10, 11, 12, 13, 4294967295u}},
      {"whole folder, unknown validity", {}, CompleteListing{0, 0, 0, 0}, {4294967295u}},
  };
  for (const auto& c : cases) {
    auto missing = cached_uids_missing(*db, "acc", "INBOX", c.listed, c.proof);
    ASSERT_TRUE(missing) << c.name;
    auto got = *missing;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.missing) << c.name;
  }
}

TEST_F(CacheReads, KeysAndStoredReferences) {
  struct RefCase {
    std::optional<std::string> raw;
    std::vector<std::string> refs;
  };
  const RefCase refs[] = {
      {std::nullopt, {}},
      {"[\"<a@x>\",\"<b@x>\"]  \n", {"<a@x>", "<b@x>"}},
      {"not json", {}},
      {"{\"a\":1}", {}},
      {"[\"a\", 1]", {}},
      {"[] x", {}},
      {std::string(200, '[') + std::string(200, ']'), {}},
  };
  for (const auto& c : refs) EXPECT_EQ(parse_thread_refs(c.raw), c.refs) << c.raw.value_or("(none)");

  EXPECT_EQ(message_key(" <m1> ", std::nullopt, "c"), "m1");
  EXPECT_EQ(message_key("<>", "1789", "c"), std::string("\x01gm:1789"));
  EXPECT_EQ(message_key(std::nullopt, std::nullopt, "acc:INBOX:1"), std::string("\0acc:INBOX:1", 12));
  EXPECT_NE(message_key(std::nullopt, std::nullopt, "acc:INBOX:1"), message_key(std::nullopt, std::nullopt, "acc:INBOX:2"));
}

TEST_F(CacheReads, CountMapsAndSearchRows) {
  {
    auto g = db->lock();
    auto st = g->prepare("SELECT 'a', 4294967296 UNION ALL SELECT 'b', 3 UNION ALL SELECT 'c', -1 UNION ALL "
                         "SELECT NULL, 2 UNION ALL SELECT 'b', 5");
    ASSERT_TRUE(st);
    auto m = folder_count_map(*st);
    EXPECT_EQ(m, (std::map<std::string, std::uint32_t>{{"a", 0}, {"b", 5}, {"c", 0}}));
  }
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", envelope(1, "<m@x>")));
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Sent", envelope(2)));
  exec("UPDATE emails_cache SET thread_id = 'T1' WHERE id = 'acc:INBOX:1'");
  auto g = db->lock();
  auto st = g->prepare(search_rows_sql(3));
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->bind_all("acc:Sent:2", "acc:INBOX:1", "acc:nowhere:3"));
  auto rows = summaries_by_id(*st);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows["acc:INBOX:1"].threadId, "T1");
  EXPECT_EQ(rows["acc:Sent:2"].folder, "Sent");
  EXPECT_EQ(rows["acc:Sent:2"].category, "primary");
}

TEST_F(CacheReads, RulePreviewAndBodyUids) {
  fill("INBOX", 8);
  exec("UPDATE emails_cache SET from_name = 'N' || uid, subject = 'S' || uid WHERE uid > 1");
  struct Case {
    const char* match;
    std::vector<core::records::Condition> conditions;
    std::uint64_t count;
    std::size_t samples;
  };
  const std::vector<Case> cases = {
      {"any", {}, 0, 0},
      {"all", {}, 8, 5},
      {"all", {{"from", "N3"}}, 1, 1},
      {"any", {{"from", "N3"}, {"from", "N4"}}, 2, 2},
      {"all", {{"from", "N3"}, {"from", "N4"}}, 0, 0},
  };
  CacheHooks h;
  h.rule_condition_matches = [](const core::records::Condition& c, const RuleSubject& s) {
    return s.from_name == c.value;
  };
  set_cache_hooks(h);
  for (const auto& c : cases) {
    core::records::Rule rule;
    rule.match = c.match;
    rule.conditions = c.conditions;
    auto p = rule_preview(*db, rule);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->count, c.count) << c.match << c.conditions.size();
    EXPECT_EQ(p->samples.size(), c.samples) << c.match << c.conditions.size();
  }
  set_cache_hooks({});
  core::records::Rule all;
  auto p = rule_preview(*db, all);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->samples.front(), (std::pair<std::string, std::string>{"N8", "S8"}));  // newest first
  exec("UPDATE emails_cache SET received_at = 99999 WHERE uid = 1");
  p = rule_preview(*db, all);
  EXPECT_EQ(p->samples.front(), (std::pair<std::string, std::string>{"", ""}));  // no sender, no subject

  // A cached body with an invitation whose extras are missing is fetched
  // again, so it does not count as complete.
  exec("UPDATE emails_cache SET body_cached_at = 1, attachments_json = '[]' WHERE uid IN (2, 3, 4)");
  exec("UPDATE emails_cache SET attachments_json = "
       "'[{\"name\":\"invite.ics\",\"mime\":\"text/calendar\",\"size\":1,\"contentId\":null,"
       "\"contentBase64\":null}]' WHERE uid = 3");
  auto bodies = cached_body_uids(*db, "acc", "INBOX");
  ASSERT_TRUE(bodies);
  EXPECT_EQ(*bodies, (std::set<std::uint32_t>{2, 4}));
  EXPECT_EQ(cached_uids(*db, "acc", "INBOX")->size(), 8u);
  // Asked for some UIDs (a page's), the answer is the same within them;
  // UIDs past the first piece of an IN list count as the first ones do.
  std::vector<std::uint32_t> long_list;
  for (std::uint32_t u = 1000; u < 1500; ++u) long_list.push_back(u);
  long_list.insert(long_list.end(), {3, 4});
  const struct {
    const char* what;
    std::vector<std::uint32_t> uids;
    std::set<std::uint32_t> bodies;
  } among[] = {
      {"none asked", {}, {}},
      {"a body and the invitation", {2, 3}, {2}},
      {"every cached UID and one more", {1, 2, 3, 4, 5, 6, 7, 8, 99}, {2, 4}},
      {"the invitation and a body past the first piece", long_list, {4}},
  };
  for (const auto& c : among) {
    auto got = cached_body_uids(*db, "acc", "INBOX", c.uids);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.bodies) << c.what;
  }
}

// The whole-folder look for cached bodies answers from its two indexes
// exactly as from the message rows, over bodies stored, never stored,
// removed and moved, and invitations with and without their extras; and
// with the indexes it reads no message row (each row holds its bodies
// before the columns the look tests).
TEST_F(CacheReads, FolderBodyUidsFromTheirIndexesAnswerAsTheRowsDo) {
  fill("INBOX", 9);
  const std::string invitation =
      "'[{\"name\":\"invite.ics\",\"mime\":\"text/calendar\",\"size\":1,\"contentId\":null,\"contentBase64\":null}]'";
  exec("UPDATE emails_cache SET body_cached_at = 1, attachments_json = '[]' WHERE uid IN (1, 2, 3, 4, 5)");
  exec("UPDATE emails_cache SET body_cached_at = 1, attachments_json = " + invitation + " WHERE uid IN (6, 7)");
  // An invitation with no body cached, and one whose extras are stored.
  exec("UPDATE emails_cache SET attachments_json = " + invitation + " WHERE uid = 8");
  exec("INSERT INTO mail_extras (account_id, folder, uid, kind) VALUES ('acc', 'INBOX', 7, 'calendar')");
  using Answer = std::pair<std::set<std::uint32_t>, std::set<std::uint32_t>>;  // INBOX, Archive
  auto answer = [&] {
    auto inbox = cached_body_uids(*db, "acc", "INBOX");
    auto archive = cached_body_uids(*db, "acc", "Archive");
    EXPECT_TRUE(inbox && archive);
    return Answer{inbox.value_or(std::set<std::uint32_t>{}), archive.value_or(std::set<std::uint32_t>{})};
  };
  const struct {
    const char* what;
    std::function<void()> change;
    Answer expected;
  } stages[] = {
      {"bodies and invitations", [] {}, {{1, 2, 3, 4, 5, 7}, {}}},
      {"a body removed with its message, one moved, a summary moved",
       [&] {
         ASSERT_TRUE(messages_delete(*db, "acc", "INBOX", 2));
         ASSERT_TRUE(message_row_move(*db, "acc", "INBOX", 3, "Archive", 30));
         ASSERT_TRUE(message_row_move(*db, "acc", "INBOX", 9, "Archive", 31));
       },
       {{1, 4, 5, 7}, {30}}},
      {"a body dropped from its row, an invitation moved away from its extras",
       [&] {
         exec("UPDATE emails_cache SET body_cached_at = NULL WHERE uid = 4");
         ASSERT_TRUE(message_row_move(*db, "acc", "INBOX", 7, "Archive", 32));
       },
       {{1, 5}, {30}}},
      {"bodies stored, one of them an invitation, onto summaries",
       [&] {
         exec("UPDATE emails_cache SET body_cached_at = 2 WHERE uid IN (4, 8, 31)");
         exec("INSERT INTO mail_extras (account_id, folder, uid, kind) VALUES ('acc', 'Archive', 32, 'calendar')");
       },
       {{1, 4, 5}, {30, 31, 32}}},
  };
  for (const auto& stage : stages) {
    ASSERT_TRUE(body_uid_indexes_create(*db)) << stage.what;
    stage.change();
    const Answer indexed = answer();
    exec("DROP INDEX idx_emails_body_uids; DROP INDEX idx_emails_body_invitations");
    EXPECT_EQ(answer(), indexed) << stage.what;
    EXPECT_EQ(indexed, stage.expected) << stage.what;
  }

  ASSERT_TRUE(body_uid_indexes_create(*db));
  ASSERT_TRUE(body_uid_indexes_create(*db));  // made once, then kept
  auto g = db->lock();
  test::cache::StatementLog log(g->raw());
  { auto release = std::move(g); }
  ASSERT_TRUE(cached_body_uids(*db, "acc", "INBOX"));
  auto again = db->lock();
  std::set<std::string> indexes;
  for (const auto& [statement, plan] : test::cache::message_row_plans(*again, log)) {
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << statement << "\n" << plan;
    for (const char* index : {"COVERING INDEX idx_emails_body_uids (", "INDEX idx_emails_body_invitations ("})
      if (plan.find(index) != std::string::npos) indexes.insert(index);
  }
  EXPECT_EQ(indexes, (std::set<std::string>{"COVERING INDEX idx_emails_body_uids (", "INDEX idx_emails_body_invitations ("}));
}

// Every mail query fails a row it cannot read with the database's error for
// the column that failed, which names it, never with a text of its own: a
// damaged cache then says which column is wrong.
TEST_F(CacheReads, QueriesFailABadRowWithTheFailingColumnsError) {
  struct Case {
    const char* query;
    std::string damage;  // SQL that leaves one row of the query unreadable
    std::string repair;  // and the SQL that takes it away again
    std::function<std::optional<std::string>()> error;  // the query's error text, if any
    const char* column;
  };
  auto err = [](const auto& r) -> std::optional<std::string> {
    if (r) return std::nullopt;
    return r.error().text();
  };
  const Case cases[] = {
      {"delivery reports",
       "INSERT INTO delivery_reports VALUES ('acc', 'm@x', 'r@x', x'61', '2.0.0', NULL, 1)",
       "DELETE FROM delivery_reports",
       [&] { return err(delivery_reports_list(*db, "acc")); }, "action"},
      {"similar-message candidates",
       "INSERT INTO emails_cache (id, account_id, folder, uid, subject) VALUES ('acc:S:1', 'acc', 'S', 1, x'00');"
       "INSERT INTO email_sem VALUES ('acc:S:1', x'0000803f')",
       "DELETE FROM email_sem; DELETE FROM emails_cache",
       [&] { return err(similar_rows_all(*db)); }, "subject"},
      {"contact tallies",
       "INSERT INTO emails_cache (id, account_id, folder, uid, from_addr, from_name) "
       "VALUES ('acc:T:1', 'acc', 'T', 1, 'bob@example.test', x'00')",
       "DELETE FROM emails_cache",
       [&] { return err(contacts_rebuild(*db)); }, "from_name"},
      {"address-book members", "INSERT INTO contacts (email, books) VALUES ('carol@example.test', x'6231')",
       "DELETE FROM contacts",
       [&] { return err(contact_books_set(*db, "b1", {})); }, "books"},
      {"folder counts", "INSERT INTO emails_cache (id, account_id, folder, uid) VALUES ('acc:F:1', 'acc', x'46', 1)",
       "DELETE FROM emails_cache",
       [&] { return err(folder_counts_list(*db, "acc")); }, "folder"},
      {"known POP3 messages", "INSERT INTO pop3_uidl VALUES ('pop', x'75', 1, 1)",
       "DELETE FROM pop3_uidl",
       [&] { return err(pop3_uidl_list(*db, "pop")); }, "uidl"},
      {"newsletter subscribers done", "INSERT INTO newsletter_done VALUES ('j', x'73', 1)",
       "DELETE FROM newsletter_done",
       [&] { return err(newsletter_done_ids(*db, "j")); }, "subscriber_id"},
      {"S/MIME certificates", "INSERT INTO smime_identities VALUES ('fp', 'not a blob', x'00', 1)",
       "DELETE FROM smime_identities",
       [&] { return err(smime_identity_certs(*db)); }, "cert"},
      {"folder page",
       "INSERT INTO emails_cache (id, account_id, folder, uid, subject) VALUES ('acc:P:1', 'acc', 'P', 1, x'00')",
       "DELETE FROM emails_cache",
       [&] { return err(folder_page(*db, "acc", "P", 0)); }, "subject"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    exec(c.damage);
    const auto e = c.error();
    exec(c.repair);
    ASSERT_TRUE(e) << "the damaged row was read";
    EXPECT_NE(e->find(c.column), std::string::npos) << *e;
    EXPECT_NE(e->find("Invalid column type"), std::string::npos) << *e;
  }
}

}  // namespace
}  // namespace kelv::test::cache
