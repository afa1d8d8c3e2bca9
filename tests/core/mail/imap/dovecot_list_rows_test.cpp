// List rows cut from whole messages against the rows of the list fetch on
// a real Dovecot: the bench corpus (real list mail, bench/data/mail-corpus)
// and the shapes of tests/data/imap/list-rows are appended, then each
// message's row built from one FETCH of the whole message must be the row
// the list fetch with preview gives, field for field. Where the message's
// shape leaves part 1's place or the envelope in doubt no row is cut; the
// table says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "core/mail/imap/fetches.h"
#include "core/records/codec.h"
#include "support/env_guard.h"

namespace kelv::core::mail::imap {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

struct Sample {
  std::string name;
  std::string bytes;
  bool corpus = false;
  bool cut = true;  // a row is cut from the whole message (shapes only)
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Sample> samples() {
  // The shapes whose part 1 or envelope is left to the server.
  const std::set<std::string> doubt = {"header-only.eml", "top-rfc822.eml",   "odd-delimiter.eml",
                                       "prefix-boundary.eml", "eight-bit.eml", "from-comment.eml",
                                       "from-group.eml", "from-two.eml", "from-escaped.eml", "from-dotted.eml",
                                       "from-folded-deep.eml", "subject-twice.eml"};
  std::vector<Sample> out;
  for (const char* dir : {KELV_LIST_ROWS_CASES, KELV_BENCH_CORPUS}) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".eml") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const auto name = f.filename().string();
      out.push_back({name, read_file(f), dir == std::string_view(KELV_BENCH_CORPUS), !doubt.contains(name)});
    }
  }
  return out;
}

TEST(DovecotListRows, RowsCutFromWholeMessagesAreTheListFetchRows) {
  std::string why;
  auto server = DovecotServer::start(why);
  ASSERT_TRUE(server) << why;
  test::EnvGuard env;
  env.set("SSL_CERT_FILE", server->cert_file().string());
  const ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{DovecotServer::password}};
  const auto all = samples();
  ASSERT_GT(all.size(), 200u);

  std::map<std::uint32_t, records::MailListItem> listed;
  std::map<std::uint32_t, WholeWithRow> whole;
  test::with_imap_session(target, cred, [&](ImapClient& c) -> asio::awaitable<void> {
    for (const auto& s : all) {
      auto a = co_await c.append("INBOX", "", std::nullopt, s.bytes, 30s);
      EXPECT_TRUE(a) << s.name;
    }
    auto sel = co_await c.select("INBOX", 30s);
    EXPECT_TRUE(sel);
    std::vector<std::uint32_t> uids;
    for (std::uint32_t u = 1; u <= all.size(); ++u) uids.push_back(u);
    auto rows = co_await fetch_list_summaries(c, "INBOX", uids, true);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
    if (rows)
      for (auto& r : *rows) listed[r.uid] = r;
    auto got = co_await fetch_whole_with_rows_on(
        c, "INBOX", uids,
        [&](WholeWithRow&& w) -> Result<void> {
          whole[w.uid] = std::move(w);
          return {};
        },
        60s);
    EXPECT_TRUE(got) << (got ? "" : got.error().text());
  });

  ASSERT_EQ(listed.size(), all.size());
  ASSERT_EQ(whole.size(), all.size());
  std::size_t corpus = 0, corpus_cut = 0;
  for (std::uint32_t uid = 1; uid <= all.size(); ++uid) {
    const auto& s = all[uid - 1];
    const auto& w = whole[uid];
    if (s.corpus) {
      ++corpus;
      corpus_cut += w.row.has_value();
    } else {
      EXPECT_EQ(w.row.has_value(), s.cut) << s.name;
    }
    if (w.row) {
      EXPECT_EQ(records::write_json(*w.row), records::write_json(listed[uid])) << s.name;
    }
  }
  // Real list mail is nearly all in the plain shapes: the few rows asked
  // again cost the download little.
  EXPECT_GE(corpus_cut * 10, corpus * 9) << corpus_cut << " of " << corpus;
}

}  // namespace
}  // namespace kelv::core::mail::imap
