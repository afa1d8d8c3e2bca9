// A store with an account and a helper to cache messages and index them, for
// the search tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core/storage/cache/row_readers.h"
#include "core/storage/db/search_index.h"
#include "core/storage/db/upkeep.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::search {

struct Msg {
  std::string account = "acc";
  std::string folder = "INBOX";
  std::int64_t uid = 1;
  std::optional<std::string> subject = std::nullopt;
  std::optional<std::string> body_text = std::nullopt;
  std::optional<std::string> body_html = std::nullopt;
  std::optional<std::string> from_name = std::nullopt;
  std::optional<std::string> from_addr = std::nullopt;
  std::optional<std::int64_t> received_at = std::nullopt;
  std::optional<std::string> to_json = std::nullopt;
  std::optional<std::string> attachments_json = std::nullopt;
  std::string id() const { return account + ":" + folder + ":" + std::to_string(uid); }
};

// A small deterministic embedder for the tests: each lower-cased ASCII word
// hashed into one of 256 positions, scaled to unit length.
inline std::vector<float> toy_embed(std::string_view text) {
  std::vector<float> v(256, 0.0f);
  std::uint32_t h = 2166136261u;
  bool in_word = false;
  auto flush = [&] {
    if (in_word) v[h % 256] += 1.0f;
    h = 2166136261u;
    in_word = false;
  };
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      h = (h ^ static_cast<unsigned char>(std::tolower(c))) * 16777619u;
      in_word = true;
    } else {
      flush();
    }
  }
  flush();
  float n = 0;
  for (float x : v) n += x * x;
  if (n > 0)
    for (float& x : v) x /= std::sqrt(n);
  return v;
}

class SearchStoreTest : public store::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add_account("acc");
    add_account("other");
  }
  void add_account(const std::string& id) {
    exec("INSERT INTO accounts(id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, smtp_security, "
         "created_at) VALUES ('" + id + "', '" + id + "@example.org', 'h', 993, 'tls', 'h', 465, 'tls', 0)");
  }
  // Caches the message; with `index`, writes its full-text row queued at `queued_at`.
  void cache(const Msg& m, bool index = true, std::int64_t queued_at = 1) {
    auto g = db->lock();
    auto st = g->prepare(
        "INSERT INTO emails_cache(id, account_id, folder, uid, subject, body_text, body_html, from_name, from_addr, "
        "received_at, to_json, attachments_json, body_cached_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, 1)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind_all(m.id(), m.account, m.folder, m.uid, m.subject, m.body_text, m.body_html, m.from_name,
                             m.from_addr, m.received_at, m.to_json, m.attachments_json));
    auto r = st->run();
    ASSERT_TRUE(r) << r.error().text();
    if (!index) return;
    const auto text = core::storage::search_row_text(core::storage::index_source_from_columns(
        m.subject, m.from_name, m.from_addr, m.body_text, m.body_html, m.to_json, std::nullopt, m.attachments_json));
    auto u = core::storage::search_index_upsert(g.conn(), m.id(), text, queued_at);
    ASSERT_TRUE(u) << u.error().text();
  }
  // Stores the toy vector of `text` for the message, as the indexer would.
  std::string vector_blob(std::string_view text) { return core::storage::rows::floats_to_le_bytes(toy_embed(text)); }
};

}  // namespace kelv::test::search
