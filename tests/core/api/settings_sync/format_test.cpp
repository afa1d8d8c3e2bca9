// The plaintexts a run seals (things and tombstones), and what a run offers
// of a large example table.
#include "core/api/settings_sync/format.h"

#include <gtest/gtest.h>

#include "core/api/directory/sync_items.h"
#include "core/records/account.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/store_fixture.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/model_examples.h"
#include "support/temp_dir.h"

namespace kelv::core::api::settings_sync {
namespace {

// The span only points into the text, so the text must outlive the read. The literals and named
// strings used here do.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SyncPlaintext, ThingsAndTombstonesBothWays) {
  // The JSON library sorts the keys of data, so "a" is written before "b". The outer keys are not
  // in sorted order: collection, id, data is an order the writer sets itself, and the exact text
  // is compared.
  const nlohmann::json data = {{"b", 1}, {"a", nullptr}};
  const auto thing = thing_plaintext("prefs", "main", data);
  EXPECT_EQ(thing, R"({"collection":"prefs","id":"main","data":{"a":null,"b":1}})");
  const auto read = read_item_plaintext(bytes_of(thing)).value();
  ASSERT_TRUE(std::holds_alternative<ItemThing>(read));
  EXPECT_EQ(std::get<ItemThing>(read).data, data);
  const auto tomb = tombstone_plaintext("signatures", "sig-1");
  EXPECT_EQ(tomb, R"({"collection":"signatures","id":"sig-1","deleted":true})");
  const auto dead = read_item_plaintext(bytes_of(tomb)).value();
  ASSERT_TRUE(std::holds_alternative<ItemTombstone>(dead));
  EXPECT_EQ(std::get<ItemTombstone>(dead).id, "sig-1");
  // A null thing is still a thing.
  EXPECT_TRUE(std::holds_alternative<ItemThing>(
      read_item_plaintext(bytes_of(R"({"collection":"prefs","id":"main","data":null})")).value()));
}

TEST(SyncPlaintext, UnreadableFormsAreParseErrors) {
  // Besides broken JSON, missing fields and wrong types, this covers the line between the two
  // forms: "deleted" must be true, and a tombstone must not carry data as well.
  for (const char* bad : {"", "[]", "{", R"({"id":"x","data":1})", R"({"collection":"c","data":1})",
                          R"({"collection":"c","id":"x"})", R"({"collection":"c","id":"x","deleted":false})",
                          R"({"collection":"c","id":"x","deleted":true,"data":1})", R"({"collection":1,"id":"x","data":1})"}) {
    auto r = read_item_plaintext(bytes_of(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::Parse) << bad;
  }
}

// The content is read by the records' reader: its array form too, and its
// own errors, with where they were found.
TEST(SyncPlaintext, ContentReadsAsARecord) {
  // In the array form the position gives the meaning: collection, id, data. The data may be an
  // array itself, as it is here.
  const auto listed = read_item_plaintext(bytes_of(R"(["prefs","main",[1,"two"]])"));
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_TRUE(std::holds_alternative<ItemThing>(*listed));
  EXPECT_EQ(std::get<ItemThing>(*listed).collection, "prefs");
  EXPECT_EQ(std::get<ItemThing>(*listed).data, nlohmann::json::parse(R"([1,"two"])"));
  // Columns count from 1 and mark where the problem shows. A missing field is known only at the
  // closing brace, column 27; the wrong type is reported at the integer, column 15; the short
  // array at its bracket, column 9.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"collection":"c","id":"x"})", "parse: sync item: missing field `data` at line 1 column 27"},
      {R"({"collection":1,"id":"x","data":1})",
       "parse: sync item: invalid type: integer `1`, expected a string at line 1 column 15"},
      {R"(["c","x"])", "parse: sync item: invalid length 2, expected struct Plain with 3 elements at line 1 column 9"},
  };
  lang::set_ui_lang(1);
  for (const auto& c : cases) {
    auto r = read_item_plaintext(bytes_of(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error);
  }
  lang::set_ui_lang(0);
}

TEST(SyncPushBody, ChunksOfTheListInOrder) {
  std::vector<SyncItemIn> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"k", "senders", "id" + std::to_string(i), "ct", std::nullopt});
  // The body starts at entry 3 and the 400 reaches past the end of the list, so it holds just the
  // two entries left, id3 and id4.
  const auto body = push_body(entries, 3, 400);
  ASSERT_EQ(body["items"].size(), 2u);
  // The entry's first field and its unset optional are left out of the JSON.
  EXPECT_EQ(body["items"][0], (nlohmann::json{{"collection", "senders"}, {"itemId", "id3"}, {"ciphertext", "ct"}}));
}

TEST(SyncCollect, FiveThousandThreeExamplesOfferTheNewestFiveThousand) {
  test::TempDir dir;
  // The directory is declared before the database, so it is destroyed after it and the file is no
  // longer in use when the directory goes.
  auto db = test::store::open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  records::Account a;
  a.id = "acc-1";
  a.email = "ana@example.org";
  a.imapHost = a.smtpHost = "mail.example.org";
  ASSERT_TRUE(storage::account_insert(*db, a));
  // Thousands of one-row transactions: no need to wait for the disk here.
  ASSERT_TRUE(db->lock()->exec("PRAGMA synchronous = OFF"));
  // The id joins the same kind, account and message id that the stored JSON holds.
  auto id_of = [](int n) { return "category:acc-1:<m" + std::to_string(n) + "@example.org>"; };
  // Numbers 0 to 5002 are stored in rising order, so with room for 5000 it is 0, 1 and 2 that have
  // to go.
  for (int n = 0; n < 5003; ++n) {
    ASSERT_TRUE(storage::synced_example_store(
        *db, id_of(n),
        {{"kind", "category"}, {"account", "acc-1"}, {"messageId", "<m" + std::to_string(n) + "@example.org>"},
         {"category", "primary"}}));
  }
  auto items = directory::collect_sync_items(*db);
  ASSERT_TRUE(items) << items.error().text();
  std::vector<std::string> offered;
  for (const auto& i : *items) {
    // The collected items can include other collections, so only the examples are counted.
    if (i.collection == "examples") offered.push_back(i.local_id);
  }
  ASSERT_EQ(offered.size(), 5000u);
  EXPECT_EQ(offered.front(), id_of(5002)) << "newest first";
  EXPECT_EQ(offered.back(), id_of(3));
  // The stored table itself has been cut to 5000, not just the list that is offered.
  EXPECT_EQ(storage::example_ids_list(*db)->size(), 5000u) << "the three oldest are gone";
}

}  // namespace
}  // namespace kelv::core::api::settings_sync
