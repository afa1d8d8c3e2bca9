// Write-then-read is the identity on generated values of every written
// record, through JSON text and through value trees; and where a record is
// written in name order, our bytes equal Python's json.dumps with
// sort_keys=True, ensure_ascii=False and compact separators.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/records/directory.h"
#include "core/records/events.h"
#include "core/records/launch.h"
#include "core/records/message.h"
#include "core/records/outcomes.h"
#include "core/records/reply_draft.h"
#include "core/records/sync.h"
#include "core/records/transfer.h"
#include "record_gen.h"
#include "support/temp_dir.h"

namespace kelv::core::records {
namespace {

using testing::Gen;
using testing::GenContext;

// The fixture is empty because typed tests need a class template to instantiate for the listed
// types; the values come from Gen in the test body.
template <class T>
class Identity : public ::testing::Test {};

using Written = ::testing::Types<Folder, EmailAddress, Attachment, AttachedMessage, MailListItem, MailDetail, Uncached,
                                 MailMeta, CalendarInvite, MailSecurity, ReplyDraft, Account, Pop3Options, Signature,
                                 sync::State, autoverify::PendingMap, OAuthTokens, Source, PublicBundle, EphPub, Envelope,
                                 RecipientBlock, Manifest, HeaderV2, IdentitySeeds, DeviceBundle, BridgeHostStatus,
                                 AccountView, LaunchMailto, MessageCopy>;
TYPED_TEST_SUITE(Identity, Written);

TYPED_TEST(Identity, TextAndTree) {
  // The seed is fixed for a type on a given platform, so a failure comes back on the next run.
  // Records of equal size start from the same seed.
  GenContext g(0x5eed + sizeof(TypeParam));
  for (int k = 0; k < 10000; ++k) {
    const auto value = Gen<TypeParam>::make(g);
    const auto text = write_json(value);
    const auto back = read_json<TypeParam>(text);
    ASSERT_TRUE(back) << text << "\n" << back.error().text();
    ASSERT_TRUE(*back == value) << text;
    const auto tree = read_json_value<TypeParam>(to_json_value(value));
    ASSERT_TRUE(tree) << tree.error().text();
    ASSERT_TRUE(*tree == value) << text;
    // The tree writer puts names in sorted order, so reading its text back also shows that the
    // reader takes members in an order other than the declared one.
    const auto tree_text = write_json_tree(value);
    const auto from_tree_text = read_json<TypeParam>(tree_text);
    // The result is tested before it is dereferenced, because a failed read holds no record to
    // compare.
    ASSERT_TRUE(from_tree_text && *from_tree_text == value) << tree_text;
  }
}

// Hostile input: truncated and mutated texts of real records never crash a
// reader; each read gives a record or one error with a position.
template <class T>
void mutate_and_read(std::uint64_t seed) {
  GenContext g(seed);
  // A brace list has no hidden terminator, so sizeof gives its 17 characters, the explicit NUL
  // among them. The bytes 0xFF and 0xC3 are there to break UTF-8.
  const char noise[] = {'[', ']', '{', '}', '"', '\\', ',', ':', '-', '0', 'e', '.', 'n', '\xff', '\xc3', ' ', '\0'};
  for (int k = 0; k < 3000; ++k) {
    std::string text = write_json(Gen<T>::make(g));
    switch (g.below(3)) {
      // The cut may fall anywhere from 0 to the full length, so an empty text and an unchanged one
      // can both come up.
      case 0: text.resize(g.below(text.size() + 1)); break;
      case 1:
        for (auto n = g.below(4) + 1; n > 0; --n) text[g.below(text.size())] = noise[g.below(sizeof noise)];
        break;
      // This inserts up to 299 copies of one of the first four noise characters. A long run of "["
      // drives the reader deep into nested arrays.
      default: text.insert(g.below(text.size() + 1), std::string(g.below(300), noise[g.below(4)])); break;
    }
    // Success is accepted here, since a mutation may well leave valid JSON behind.
    const auto r = read_json<T>(text);
    if (!r) {
      ASSERT_FALSE(r.error().message.empty());
      // Lines count from 1, so a 0 would mean an error that carries no position.
      ASSERT_GT(r.error().line, 0u) << text;
    }
  }
}

TEST(HostileInput, MutatedRecordsNeverCrash) {
  // A failed ASSERT inside the helper leaves that call alone, so the remaining types are still
  // tried.
  mutate_and_read<MailDetail>(1);
  mutate_and_read<DeviceBundle>(2);
  mutate_and_read<HeaderV2>(3);
  mutate_and_read<sync::State>(4);
  mutate_and_read<Json>(5);
}

// Name-ordered text of generated values, and the declaration-order text
// Python is given to sort.
struct Sample {
  std::string ours;
  std::string declared;
};

template <class T>
void add_samples(std::vector<Sample>& out, std::uint64_t seed, int n) {
  GenContext g(seed);
  g.floats = false;  // Python spells floats its own way (1e+16)
  for (int k = 0; k < n; ++k) {
    const auto v = Gen<T>::make(g);
    out.push_back({write_json_tree(v), write_json(v)});
  }
}

TEST(PythonDifferential, NameSortedRecordsMatchJsonDumps) {
  if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  std::vector<Sample> samples;
  add_samples<Account>(samples, 1, 1000);
  add_samples<Signature>(samples, 2, 1000);
  add_samples<Folder>(samples, 3, 1000);
  add_samples<MailListItem>(samples, 4, 1000);
  add_samples<MailDetail>(samples, 5, 1000);
  add_samples<ReplyDraft>(samples, 6, 1000);
  add_samples<PublicBundle>(samples, 7, 500);
  add_samples<EphPub>(samples, 8, 500);
  add_samples<Envelope>(samples, 9, 500);
  add_samples<AccountView>(samples, 10, 1000);
  add_samples<BridgeHostStatus>(samples, 11, 500);
  add_samples<DownloadProgress>(samples, 12, 500);
  add_samples<SmartStatus>(samples, 13, 500);
  add_samples<sync::Plain>(samples, 14, 1000);

  kelv::test::TempDir dir;
  {
    // The inner block closes the file, which flushes it before Python opens it. A sample fits on
    // one line because JSON escapes line breaks inside strings.
    std::ofstream in(dir / "in.jsonl", std::ios::binary);
    for (const auto& s : samples) in << s.declared << '\n';
  }
  {
    std::ofstream script(dir / "sort.py");
    // Splitting on "\n" alone keeps other Unicode line separators inside strings intact, and [:-1]
    // drops the empty piece after the last newline.
    script << "import json, sys\n"
              "data = open(sys.argv[1], encoding='utf-8', newline='\\n').read().split('\\n')[:-1]\n"
              "with open(sys.argv[2], 'w', encoding='utf-8', newline='\\n') as out:\n"
              "    for line in data:\n"
              "        out.write(json.dumps(json.loads(line), separators=(',', ':'), ensure_ascii=False,"
              " sort_keys=True) + '\\n')\n";
  }
  const auto cmd = "python3 '" + (dir / "sort.py").string() + "' '" + (dir / "in.jsonl").string() + "' '" +
                   (dir / "out.jsonl").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.jsonl", std::ios::binary);
  std::stringstream all;
  all << out.rdbuf();
  const auto text = all.str();
  std::size_t pos = 0;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const auto end = text.find('\n', pos);
    // This must come before the arithmetic below: with end at npos, end + 1 would wrap to 0 and
    // start the text again.
    ASSERT_NE(end, std::string::npos) << "python gave fewer lines";
    ASSERT_EQ(text.substr(pos, end - pos), samples[k].ours) << "sample " << k << ": " << samples[k].declared;
    pos = end + 1;
  }
}

}  // namespace
}  // namespace kelv::core::records
