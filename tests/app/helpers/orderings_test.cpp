/*
 * Checks the ordering helpers in two ways: small lists with a hand-written result, and thousands
 * of random texts compared with Python's stable sort. For the second way, random_texts makes the
 * keys, python_order writes them to a file, runs a script and reads back indices, and in_order
 * applies these to the input to get the expected list. Ties matter throughout, since the helpers
 * are expected to keep the input order of equal items. The Python comparisons need popen and an
 * interpreter at /usr/bin/python3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "app/helpers/orderings.h"
#include "core/records/folder_order.h"
#include "support/temp_dir.h"

namespace kelv::app::helpers {
namespace {

using core::records::Folder;
using core::records::FolderRole;

std::vector<std::string> names_of(const std::vector<Folder>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.name);
  return out;
}

// The display name falls back to the name when none is given. Passing both lets a test make them
// disagree and so show which one decides.
Folder folder(const char* name, FolderRole role, const char* display = nullptr) {
  return Folder{name, display ? display : name, 0, 0, role, true};
}

TEST(Orderings, SidebarFolders) {
  std::vector<Folder> fs{folder("Work", FolderRole::Other), folder("archive", FolderRole::Archive),
                         folder("Drafts", FolderRole::Drafts), folder("INBOX", FolderRole::Inbox),
                         folder("Sent", FolderRole::Sent)};
  order_sidebar_folders(fs);
  EXPECT_EQ(names_of(fs), (std::vector<std::string>{"INBOX", "Drafts", "Sent", "archive", "Work"}));

  // Both folders have the same role, so the lower-cased text decides. Compared as raw bytes,
  // "Trash" would come first, because 'T' is below 'b'.
  std::vector<Folder> trash{folder("Trash", FolderRole::Trash), folder("bin", FolderRole::Trash)};
  order_sidebar_folders(trash);
  EXPECT_EQ(names_of(trash), (std::vector<std::string>{"bin", "Trash"}));

  // Other folders are compared piece by piece after cutting at "." and "/". ["projets"] is a
  // prefix of ["projets", "2024"], so the parent precedes its children, and "2024" precedes "a".
  std::vector<Folder> others{folder("Projets.2024", FolderRole::Other), folder("projets", FolderRole::Other),
                             folder("Projets/a", FolderRole::Other), folder("Archives", FolderRole::Other),
                             folder("INBOX", FolderRole::Inbox)};
  order_sidebar_folders(others);
  EXPECT_EQ(names_of(others), (std::vector<std::string>{"INBOX", "Archives", "projets", "Projets.2024", "Projets/a"}));

  // Same key after lower-casing: the order of the first step stays (display names decide).
  std::vector<Folder> same{folder("lists", FolderRole::Other, "b"), folder("Lists", FolderRole::Other, "a")};
  order_sidebar_folders(same);
  EXPECT_EQ(names_of(same), (std::vector<std::string>{"Lists", "lists"}));

  std::vector<Folder> sigma{folder("x", FolderRole::Trash, "ΟΔΟΣ"), folder("y", FolderRole::Trash, "οδοσ")};
  order_sidebar_folders(sigma);  // "οδος" (final sigma, U+03C2) sorts before "οδοσ"
  EXPECT_EQ(names_of(sigma), (std::vector<std::string>{"x", "y"}));

  std::vector<Folder> empty;
  order_sidebar_folders(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Orderings, OtherFolderPiecesWithEmptyPieces) {
  // Empty pieces count: "a." is ["a", ""] and sorts after ["a"]. If they were dropped, the two
  // would tie and "a." would stay in front, as it is in the input.
  std::vector<Folder> fs{folder("a.", FolderRole::Other), folder("a", FolderRole::Other),
                         folder("", FolderRole::Other), folder("a..b", FolderRole::Other)};
  order_other_folders(fs);
  EXPECT_EQ(names_of(fs), (std::vector<std::string>{"", "a", "a.", "a..b"}));
}

TEST(Orderings, MoveTargets) {
  std::vector<Folder> fs{folder("T", FolderRole::Trash), folder("S1", FolderRole::Sent),
                         folder("O1", FolderRole::Other), folder("Sp", FolderRole::Spam),
                         folder("A", FolderRole::Archive), folder("S2", FolderRole::Sent),
                         folder("I", FolderRole::Inbox), folder("D", FolderRole::Drafts)};
  order_move_targets(fs);
  // Sent and Other share one rank here, so S1, O1 and S2 keep their input order instead of being
  // grouped by role.
  EXPECT_EQ(names_of(fs), (std::vector<std::string>{"I", "A", "S1", "O1", "S2", "D", "Sp", "T"}));
}

// The positions (as digits) of rows with these times after the ordering.
std::string unified_order(const std::vector<std::optional<std::int64_t>>& times) {
  std::vector<UnifiedRow> rows;
  for (std::size_t i = 0; i < times.size(); ++i) {
    UnifiedRow r;
    // The input position travels in the account id, so joining the ids afterwards spells out the
    // permutation. This stays readable for up to ten rows, while a position is one digit.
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
  // Newest first: 9 at position 2, then the two fives at 0 and 3 in input order, then the row
  // without a time.
  EXPECT_EQ(unified_order({5, std::nullopt, 9, 5}), "2031");
  // The extreme values would overflow a comparison made by subtraction. The missing time is not
  // read as 0, or position 2 would come before the -1 at position 4.
  EXPECT_EQ(unified_order({0, INT64_MIN, std::nullopt, INT64_MAX, -1, 1}), "350412");

  // Reactions run the other way, oldest first: -2 leads, and the two at 3 keep their order.
  std::vector<ReactionEntry> reactions{{"m", {"👍"}, "a", {}, 3}, {"m", {"🎉"}, "b", {}, -2}, {"m", {}, "c", {}, 3}};
  order_reactions_by_time(reactions);
  EXPECT_EQ(reactions[0].fromAddr + reactions[1].fromAddr + reactions[2].fromAddr, "bac");

  // The result holds positions, not counts: the group of 3 at index 1 leads, and the two groups of
  // 2 follow in input order.
  EXPECT_EQ(order_emoji_groups({2, 3, 2}), (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(order_emoji_groups({}), (std::vector<std::size_t>{}));

  std::vector<LanguageCandidate> langs{{"fr", 1, 0.4}, {"en", 1, 0.9}, {"de", 1, 0.7}};
  order_language_candidates(langs);
  EXPECT_EQ(langs[0].code + langs[1].code + langs[2].code, "endefr");
  // Without the NaN between them, "c" with 0.9 would move ahead of "a" with 0.5.
  std::vector<LanguageCandidate> nan{{"a", 0, 0.5}, {"b", 0, std::nan("")}, {"c", 0, 0.9}};
  order_language_candidates(nan);  // the NaN ties with both neighbours: nothing passes it
  EXPECT_EQ(nan[0].code + nan[1].code + nan[2].code, "abc");

  // Entries flagged false come before those flagged true, and within each half the input order
  // stays.
  std::vector<std::pair<int, bool>> hits{{1, true}, {2, false}, {3, true}, {4, false}};
  order_settings_search_hits(hits);
  EXPECT_EQ(hits, (std::vector<std::pair<int, bool>>{{2, false}, {4, false}, {1, true}, {3, true}}));

  // A type local to the test shows that the helper works on any row type and learns the time
  // through the callable it is given.
  struct Placed {
    std::int64_t at;
    char id;
  };
  std::vector<Placed> placed{{-5, 'a'}, {7, 'b'}, {7, 'c'}, {0, 'd'}};
  order_placed_conversations(placed, [](const Placed& p) { return p.at; });
  EXPECT_EQ(std::string({placed[0].id, placed[1].id, placed[2].id, placed[3].id}), "bcda");
}

// The texts written for a Python helper, and the indices it answers: the
// items sorted by `key` (a Python expression of the bytes `k`) with Python's
// stable sorted(), which compares bytes and lists of bytes lexicographically.
std::vector<std::size_t> python_order(const std::vector<std::string>& items, const std::string& key) {
  test::TempDir dir;
  const auto in = dir / "items.bin";
  {
    // The enclosing block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream f(in, std::ios::binary);
    for (const auto& k : items) {
      // A length prefix is used because keys may hold NUL or any other byte that could serve as a
      // separator. The four bytes are written in host order and the script reads them as
      // little-endian, so the two agree on little-endian machines.
      const std::uint32_t n = static_cast<std::uint32_t>(k.size());
      f.write(reinterpret_cast<const char*>(&n), 4);
      f.write(k.data(), static_cast<std::streamsize>(k.size()));
    }
  }
  const auto script = dir / "order.py";
  // The stream is a temporary that is destroyed at the end of this statement, so the script is
  // complete on disk before it is run. The key text is pasted in as Python code, with `k` bound to
  // the bytes of one item.
  std::ofstream(script) << "import re,struct,sys\n"
                           "d=open(sys.argv[1],'rb').read();i=0;ks=[]\n"
                           "while i<len(d):\n"
                           "  n=struct.unpack('<I',d[i:i+4])[0];ks.append(d[i+4:i+4+n]);i+=4+n\n"
                           "order=sorted(range(len(ks)),key=lambda j:(lambda k:"
                        << key << ")(ks[j]))\n"
                                  "print(' '.join(map(str,order)))\n";
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + in.string() + "'";
  std::vector<std::size_t> order;
  // If the pipe cannot be opened, the order stays empty and the size check below reports it.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    unsigned long v = 0;
    while (std::fscanf(p, "%lu", &v) == 1) order.push_back(v);
    // The exit status is checked because an exception in the script would otherwise show up merely
    // as missing output.
    EXPECT_EQ(pclose(p), 0);
  }
  // The non-fatal form is needed here: the ASSERT macros can be used only in functions that return
  // void.
  EXPECT_EQ(order.size(), items.size());
  return order;
}

// Entry i of the order is the input index of the item that belongs at place i. The indices must be
// valid for the list, as they are not checked here.
template <class T>
std::vector<T> in_order(const std::vector<T>& items, const std::vector<std::size_t>& order) {
  std::vector<T> out;
  for (auto i : order) out.push_back(items[i]);
  return out;
}

// Joins zero to five entries of the alphabet, so empty texts and duplicates turn up often and ties
// get tested. The raw generator with a modulo gives the same texts on every standard library,
// which the standard distributions do not promise.
std::vector<std::string> random_texts(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string k;
    const int len = static_cast<int>(rng() % 6);
    for (int j = 0; j < len; ++j) k += alphabet[rng() % alphabet.size()];
    out.push_back(k);
  }
  return out;
}

// Random UTF-8 keys with shared prefixes, bytes above 0x7F and NUL.
TEST(Orderings, ByteOrderEqualsPythonSort) {
  std::mt19937 rng(20261218);
  // The NUL entry is built with an explicit length, since the literal "\0" would become an empty
  // string.
  const auto keys = random_texts(rng, {"a", "A", "b", "é", "É", "z", "0", " ", "/", "ß", "\xF0\x9F\x98\x80",
                                       "\u00FF", "\u0100", "~", std::string(1, '\0'), "aa"},
                                 3000);
  // Python compares bytes as unsigned values, so "é", which starts with 0xC3, must come after "z".
  // A comparison of signed chars would fail here.
  const auto expected = in_order(keys, python_order(keys, "k"));

  std::vector<std::string> sample = keys;
  order_report_sample_keys(sample);
  EXPECT_EQ(sample, expected);

  std::vector<std::string> distinct = keys;
  order_distinct_strings(distinct);
  std::vector<std::string> expected_distinct = expected;
  // std::unique removes only neighbours that are equal, which is enough because the expected list
  // is already sorted.
  expected_distinct.erase(std::unique(expected_distinct.begin(), expected_distinct.end()), expected_distinct.end());
  EXPECT_EQ(distinct, expected_distinct);
}

// Folder names cut into pieces at "/" and "." after lower-casing (Python's
// str.lower() and ICU agree on these letters, final sigma included): the
// other-folder ordering equals Python's stable sort by the lists of pieces,
// and the sidebar's first step its sort by (rank, lower-cased name).
TEST(Orderings, FolderOrdersEqualPythonSort) {
  std::mt19937 rng(31);
  const auto names = random_texts(rng, {"a", "B", "é", "É", "/", ".", "σ", "Σ", "ΟΣ", "2024", "x"}, 2000);
  std::vector<Folder> others;
  // Passing c_str() loses nothing, because this alphabet has no NUL that could cut a name short.
  for (const auto& n : names) others.push_back(folder(n.c_str(), FolderRole::Other));
  std::vector<Folder> ordered = others;
  order_other_folders(ordered);
  // re.split keeps empty pieces, as the helper must: "a." becomes the pieces "a" and "". Encoding
  // them makes Python compare bytes, not characters.
  EXPECT_EQ(names_of(ordered),
            in_order(names, python_order(names, "[p.encode() for p in re.split('[/.]', k.decode().lower())]")));

  std::vector<std::string> keyed;
  std::vector<Folder> mixed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto role = static_cast<FolderRole>(rng() % 6);  // other folders are ordered again after this step
    // The numbered name is unique, so two folders with the same role and display text can still be
    // told apart and a swapped tie is noticed.
    mixed.push_back(folder(("f" + std::to_string(i)).c_str(), role, names[i].c_str()));
    // The rank goes in as one leading character, which the Python key cuts off again with k[:1].
    // This works for ranks from 0 to 9.
    keyed.push_back(std::string(1, static_cast<char>('0' + core::records::folder_sidebar_rank(role))) + names[i]);
  }
  std::vector<Folder> sidebar = mixed;
  order_sidebar_folders(sidebar);
  EXPECT_EQ(sidebar, in_order(mixed, python_order(keyed, "(k[:1], k[1:].decode().lower().encode())")));
}

}  // namespace
}  // namespace kelv::app::helpers
