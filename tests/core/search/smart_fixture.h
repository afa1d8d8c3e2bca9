// A store for the learned models: cached messages with model vectors and
// their category columns, written directly, and a seeded corpus whose four
// categories point in four distinct directions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/cache/row_readers.h"
#include "core/storage/search/search_fixture.h"

namespace kelv::test::search {

struct SmartMsg {
  int n = 0;  // received_at, and the uid
  std::vector<float> vec = {};
  std::optional<std::string> category_auto = std::nullopt;
  std::optional<std::string> category_user = std::nullopt;
  std::optional<std::string> category_gmail = std::nullopt;
  std::optional<std::string> category_rule = std::nullopt;
  std::optional<std::string> from_addr = std::nullopt;
};

// A unit vector near category `c`'s direction: its own block of axes plus a
// little seeded noise (a small linear congruential generator, the same on
// every platform).
inline std::vector<float> corpus_vector(int c, std::uint32_t seed) {
  std::vector<float> v(256, 0.0f);
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(s >> 24) - 128) / 2048.0f;
  }
  for (int k = 0; k < 8; ++k) v[static_cast<std::size_t>(c * 8 + k)] += 0.35f;
  float n = 0;
  for (float x : v) n += x * x;
  for (float& x : v) x /= std::sqrt(n);
  return v;
}

class SmartStoreTest : public SearchStoreTest {
 protected:
  static std::string id_of(int n) { return "acc:INBOX:" + std::to_string(n); }
  void add(const SmartMsg& m) {
    auto g = db->lock();
    auto st = g->prepare(
        "INSERT INTO emails_cache(id, account_id, folder, uid, subject, from_addr, received_at, category_auto, "
        "category_user, category_gmail, category_rule) VALUES (?1, 'acc', 'INBOX', ?2, 's', ?3, ?2, ?4, ?5, ?6, ?7)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind_all(id_of(m.n), static_cast<std::int64_t>(m.n), m.from_addr, m.category_auto,
                             m.category_user, m.category_gmail, m.category_rule));
    ASSERT_TRUE(st->run());
    if (m.vec.empty()) return;
    const auto blob = core::storage::rows::floats_to_le_bytes(m.vec);
    auto v = g->prepare("INSERT INTO email_sem(cache_id, vec) VALUES (?1, ?2)");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->bind(1, id_of(m.n)));
    ASSERT_TRUE(v->bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())));
    ASSERT_TRUE(v->run());
  }
  std::optional<std::string> text(const std::string& sql) {
    auto g = db->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st);
    auto more = st->step();
    if (!more || !*more) return std::nullopt;
    auto t = st->opt_text(0);
    return t ? *t : std::nullopt;
  }
  std::int64_t number(const std::string& sql) {
    auto g = db->lock();
    auto st = g->prepare(sql);
    if (!st) {
      ADD_FAILURE() << sql << ": " << st.error().text();
      return -1;
    }
    auto more = st->step();
    if (!more || !*more) {
      ADD_FAILURE() << sql << ": no row";
      return -1;
    }
    return *st->int64(0);
  }
};

}  // namespace kelv::test::search
