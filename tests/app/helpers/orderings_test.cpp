#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "app/helpers/orderings.h"
#include "support/temp_dir.h"

namespace kelv::app::helpers {
namespace {

using core::records::Folder;
using core::records::FolderRole;

std::vector<std::string> names(const std::vector<Folder>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.name);
  return out;
}

Folder folder(const char* name, FolderRole role, const char* display = nullptr) {
  return Folder{name, display ? display : name, 0, 0, role, true};
}

TEST(Orderings, SidebarFolders) {
  std::vector<Folder> fs{folder("Work", FolderRole::Other), folder("archive", FolderRole::Archive),
                         folder("Drafts", FolderRole::Drafts), folder("INBOX", FolderRole::Inbox),
                         folder("Sent", FolderRole::Sent)};
  order_sidebar_folders(fs);
  EXPECT_EQ(names(fs), (std::vector<std::string>{"INBOX", "Drafts", "Sent", "archive", "Work"}));

  std::vector<Folder> trash{folder("Trash", FolderRole::Trash), folder("bin", FolderRole::Trash)};
  order_sidebar_folders(trash);
  EXPECT_EQ(names(trash), (std::vector<std::string>{"bin", "Trash"}));

  std::vector<Folder> others{folder("Projets.2024", FolderRole::Other), folder("projets", FolderRole::Other),
                             folder("Projets/a", FolderRole::Other), folder("Archives", FolderRole::Other),
                             folder("INBOX", FolderRole::Inbox)};
  order_sidebar_folders(others);
  EXPECT_EQ(names(others), (std::vector<std::string>{"INBOX", "Archives", "projets", "Projets.2024", "Projets/a"}));

  // Same key after lower-casing: the order of the first step stays (display names decide).
  std::vector<Folder> same{folder("lists", FolderRole::Other, "b"), folder("Lists", FolderRole::Other, "a")};
  order_sidebar_folders(same);
  EXPECT_EQ(names(same), (std::vector<std::string>{"Lists", "lists"}));

  std::vector<Folder> sigma{folder("x", FolderRole::Trash, "ΟΔΟΣ"), folder("y", FolderRole::Trash, "οδοσ")};
  order_sidebar_folders(sigma);  // "οδος" (final sigma, U+03C2) sorts before "οδοσ"
  EXPECT_EQ(names(sigma), (std::vector<std::string>{"x", "y"}));

  std::vector<Folder> empty;
  order_sidebar_folders(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Orderings, OtherFolderPiecesWithEmptyPieces) {
  std::vector<Folder> fs{folder("a.", FolderRole::Other), folder("a", FolderRole::Other),
                         folder("", FolderRole::Other), folder("a..b", FolderRole::Other)};
  order_other_folders(fs);
  EXPECT_EQ(names(fs), (std::vector<std::string>{"", "a", "a.", "a..b"}));
}

TEST(Orderings, MoveTargets) {
  std::vector<Folder> fs{folder("T", FolderRole::Trash), folder("S1", FolderRole::Sent),
                         folder("O1", FolderRole::Other), folder("Sp", FolderRole::Spam),
                         folder("A", FolderRole::Archive), folder("S2", FolderRole::Sent),
                         folder("I", FolderRole::Inbox), folder("D", FolderRole::Drafts)};
  order_move_targets(fs);
  EXPECT_EQ(names(fs), (std::vector<std::string>{"I", "A", "S1", "O1", "S2", "D", "Sp", "T"}));
}

// The positions (as digits) of rows with these times after the ordering.
std::string unified_order(const std::vector<std::optional<std::int64_t>>& times) {
  std::vector<UnifiedRow> rows;
  for (std::size_t i = 0; i < times.size(); ++i) {
    UnifiedRow r;
    r.account_id = std::to_string(i);
    r.item.receivedAt = times[i];
    rows.push_back(r);
  }
  order_unified_rows(rows);
  std::string order;
  for (const auto& r : rows) order += r.account_id;
  return order;
}

TEST(Orderings, UnifiedRowsReactionsGroupsLanguages) {
  EXPECT_EQ(unified_order({5, std::nullopt, 9, 5}), "2031");
  EXPECT_EQ(unified_order({0, INT64_MIN, std::nullopt, INT64_MAX, -1, 1}), "350412");

  std::vector<ReactionEntry> reactions{{"m", {"👍"}, "a", {}, 3}, {"m", {"🎉"}, "b", {}, -2}, {"m", {}, "c", {}, 3}};
  order_reactions_by_time(reactions);
  EXPECT_EQ(reactions[0].fromAddr + reactions[1].fromAddr + reactions[2].fromAddr, "bac");

  EXPECT_EQ(order_emoji_groups({2, 3, 2}), (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(order_emoji_groups({}), (std::vector<std::size_t>{}));

  std::vector<LanguageCandidate> langs{{"fr", 1, 0.4}, {"en", 1, 0.9}, {"de", 1, 0.7}};
  order_language_candidates(langs);
  EXPECT_EQ(langs[0].code + langs[1].code + langs[2].code, "endefr");
  std::vector<LanguageCandidate> nan{{"a", 0, 0.5}, {"b", 0, std::nan("")}, {"c", 0, 0.9}};
  order_language_candidates(nan);  // the NaN ties with both neighbours: nothing passes it
  EXPECT_EQ(nan[0].code + nan[1].code + nan[2].code, "abc");

  std::vector<std::pair<int, bool>> hits{{1, true}, {2, false}, {3, true}, {4, false}};
  order_settings_search_hits(hits);
  EXPECT_EQ(hits, (std::vector<std::pair<int, bool>>{{2, false}, {4, false}, {1, true}, {3, true}}));

  struct Placed {
    std::int64_t at;
    char id;
  };
  std::vector<Placed> placed{{-5, 'a'}, {7, 'b'}, {7, 'c'}, {0, 'd'}};
  order_placed_conversations(placed, [](const Placed& p) { return p.at; });
  EXPECT_EQ(std::string({placed[0].id, placed[1].id, placed[2].id, placed[3].id}), "bcda");
}

// Random UTF-8 keys, with shared prefixes, bytes above 0x7F and NUL, sorted
// by our orderings and by Python's sorted() of the same byte strings.
TEST(Orderings, ByteOrderEqualsPythonSort) {
  std::mt19937 rng(20261218);
  const std::vector<std::string> alphabet{"a", "A", "b", "é", "É", "z", "0", " ", "/", "ß", "\xF0\x9F\x98\x80",
                                          "\u00FF", "\u0100", "~", std::string(1, '\0'), "aa"};
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string k;
    const int len = static_cast<int>(rng() % 6);
    for (int j = 0; j < len; ++j) k += alphabet[rng() % alphabet.size()];
    keys.push_back(k);
  }
  test::TempDir dir;
  const auto in = dir / "keys.bin";
  const auto out = dir / "sorted.bin";
  {
    std::ofstream f(in, std::ios::binary);
    for (const auto& k : keys) {
      const std::uint32_t n = static_cast<std::uint32_t>(k.size());
      f.write(reinterpret_cast<const char*>(&n), 4);
      f.write(k.data(), static_cast<std::streamsize>(k.size()));
    }
  }
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read();i=0;ks=[]\n"
      "while i<len(d):\n"
      "  n=struct.unpack('<I',d[i:i+4])[0];ks.append(d[i+4:i+4+n]);i+=4+n\n"
      "o=open(sys.argv[2],'wb')\n"
      "for k in sorted(set(ks)): o.write(struct.pack('<I',len(k))+k)\n";
  const auto script_path = dir / "sort.py";
  std::ofstream(script_path) << script;
  const std::string cmd = "/usr/bin/python3 '" + script_path.string() + "' '" + in.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> expected;
  {
    std::ifstream f(out, std::ios::binary);
    std::uint32_t n = 0;
    while (f.read(reinterpret_cast<char*>(&n), 4)) {
      std::string k(n, '\0');
      f.read(k.data(), n);
      expected.push_back(k);
    }
  }
  std::vector<std::string> distinct = keys;
  order_distinct_strings(distinct);
  EXPECT_EQ(distinct, expected);

  std::vector<std::string> sample = expected;
  std::shuffle(sample.begin(), sample.end(), rng);
  order_report_sample_keys(sample);
  EXPECT_EQ(sample, expected);

}

}  // namespace
}  // namespace kelv::app::helpers
