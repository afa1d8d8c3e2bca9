#include "core/storage/db/search_vocabulary.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>

#include "base/text/unicode.h"

namespace kelv::core::storage {
namespace {

// Words added since the sorted list was last made are kept in a second,
// smaller sorted list; past this many they are merged into the first.
constexpr std::size_t kAddedBeforeMerge = 4096;

std::u32string code_points_of(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(base::text::next_code_point(s, i));
  return out;
}

// The trie walk over one sorted list of words. rows_[k] is the row of edit
// counts between the walked beginning of k code points and each beginning
// of the typed word; a beginning whose row has no count within the bound
// has no continuation within it either (a swap reaches back two rows, but
// its count is never below the row between them), so its words are
// skipped with one binary search.
class Walk {
 public:
  Walk(const std::vector<std::string>& words, std::string_view word, std::size_t most, std::vector<NearWord>& out)
      : words_(words), word_(word), q_(code_points_of(word)), most_(most), out_(out) {
    const std::size_t depth = q_.size() + most + 2;
    rows_.assign(depth, std::vector<std::size_t>(q_.size() + 1));
    cps_.assign(depth, 0);
    for (std::size_t j = 0; j <= q_.size(); ++j) rows_[0][j] = j;
  }

  void run() { walk(0, words_.size(), 0, 0); }

 private:
  // words_[lo, hi) all begin with the same `bytes` bytes, `k` code points.
  void walk(std::size_t lo, std::size_t hi, std::size_t bytes, std::size_t k) {
    const std::size_t n = q_.size();
    std::size_t i = lo;
    if (i < hi && words_[i].size() == bytes) ++i;  // the beginning itself is a word
    while (i < hi) {
      const std::string& w = words_[i];
      std::size_t pos = bytes;
      const char32_t c = base::text::next_code_point(w, pos);
      const std::size_t len = pos - bytes;
      const std::string_view key(w.data() + bytes, len);
      const auto next = std::partition_point(words_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                             words_.begin() + static_cast<std::ptrdiff_t>(hi),
                                             [&](const std::string& s) { return s.compare(bytes, len, key) == 0; });
      const std::size_t j_end = static_cast<std::size_t>(next - words_.begin());
      if (k + 1 < rows_.size()) {
        const auto& prev = rows_[k];
        auto& cur = rows_[k + 1];
        cps_[k] = c;
        cur[0] = k + 1;
        std::size_t least = cur[0];
        for (std::size_t j = 1; j <= n; ++j) {
          const std::size_t cost = q_[j - 1] == c ? 0 : 1;
          std::size_t v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
          if (k >= 1 && j >= 2 && q_[j - 1] == cps_[k - 1] && q_[j - 2] == c) v = std::min(v, rows_[k - 1][j - 2] + 1);
          cur[j] = v;
          least = std::min(least, v);
        }
        const std::string_view p(w.data(), bytes + len);
        if (least <= most_ && !p.starts_with(word_)) {
          if (cur[n] <= most_) out_.push_back(NearWord{std::string(p), cur[n], w.size() == p.size()});
          walk(i, j_end, bytes + len, k + 1);
        }
      }
      i = j_end;
    }
  }

  const std::vector<std::string>& words_;
  std::string_view word_;
  std::u32string q_;
  std::size_t most_;
  std::vector<NearWord>& out_;
  std::vector<std::vector<std::size_t>> rows_;
  std::vector<char32_t> cps_;
};

class Vocabulary {
 public:
  // Fills the memory from the terms table once.
  Result<void> load(Connection& c) {
    if (loaded_) return {};
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT term FROM emails_search_terms"));
    std::vector<std::string> words;
    for (;;) {
      KELV_TRY_ASSIGN(const bool has, st.step());
      if (!has) break;
      KELV_TRY_ASSIGN(auto t, st.text(0));
      words.push_back(std::move(t));
    }
    if (!std::is_sorted(words.begin(), words.end())) std::sort(words.begin(), words.end());
    // Words written while the table was read are in `added_` already.
    sorted_ = std::move(words);
    std::erase_if(added_, [&](const std::string& w) { return std::binary_search(sorted_.begin(), sorted_.end(), w); });
    loaded_ = true;
    return {};
  }

  bool loaded() const { return loaded_; }

  void add(std::string_view w) {
    if (std::binary_search(sorted_.begin(), sorted_.end(), w, std::less<>())) return;
    auto at = std::lower_bound(added_.begin(), added_.end(), w, std::less<>());
    if (at != added_.end() && *at == w) return;
    added_.insert(at, std::string(w));
    if (added_.size() < kAddedBeforeMerge) return;
    std::vector<std::string> merged;
    merged.reserve(sorted_.size() + added_.size());
    std::merge(std::make_move_iterator(sorted_.begin()), std::make_move_iterator(sorted_.end()),
               std::make_move_iterator(added_.begin()), std::make_move_iterator(added_.end()),
               std::back_inserter(merged));
    sorted_ = std::move(merged);
    added_.clear();
  }

  std::vector<NearWord> near(std::string_view word, std::size_t most) const {
    std::vector<NearWord> out;
    Walk(sorted_, word, most, out).run();
    Walk(added_, word, most, out).run();
    std::sort(out.begin(), out.end(), [](const NearWord& a, const NearWord& b) { return a.text < b.text; });
    // A beginning found in both lists is one, a word when it is one in either.
    std::vector<NearWord> unique;
    for (auto& w : out) {
      if (!unique.empty() && unique.back().text == w.text) {
        unique.back().is_word = unique.back().is_word || w.is_word;
        continue;
      }
      unique.push_back(std::move(w));
    }
    return unique;
  }

  std::mutex m;

 private:
  bool loaded_ = false;
  std::vector<std::string> sorted_;
  std::vector<std::string> added_;
};

// One memory per store file (per connection for a store without a file).
struct Registry {
  std::mutex m;
  std::map<std::string, std::shared_ptr<Vocabulary>> by_store;
};
Registry& registry() {
  static Registry r;
  return r;
}

std::string store_key(Connection& c) {
  const char* file = sqlite3_db_filename(c.raw(), "main");
  if (file && *file) return std::string("file:") + file;
  return "handle:" + std::to_string(reinterpret_cast<std::uintptr_t>(c.raw()));
}

std::shared_ptr<Vocabulary> vocabulary_of(Connection& c, bool create) {
  auto& r = registry();
  std::lock_guard l(r.m);
  const std::string key = store_key(c);
  auto it = r.by_store.find(key);
  if (it != r.by_store.end()) return it->second;
  if (!create) return nullptr;
  auto v = std::make_shared<Vocabulary>();
  r.by_store.emplace(key, v);
  return v;
}

}  // namespace

Result<std::vector<NearWord>> search_vocabulary_near(Connection& c, std::string_view word, std::size_t most) {
  auto v = vocabulary_of(c, true);
  std::lock_guard l(v->m);
  KELV_TRY(v->load(c));
  return v->near(word, most);
}

void search_vocabulary_add(Connection& c, std::span<const std::string_view> words) {
  auto v = vocabulary_of(c, false);
  if (!v) return;
  std::lock_guard l(v->m);
  if (!v->loaded()) return;
  for (auto w : words) v->add(w);
}

}  // namespace kelv::core::storage
