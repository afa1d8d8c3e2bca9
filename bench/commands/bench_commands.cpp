// Figures of the mail commands:
//   open_cached_p99_ms        opening a cached message (no server) in a
//                             cache of 100,000 messages (goal: <= 5 ms)
//   page_p99_ms               a page of 50 of a 100,000-message folder with
//                             conversation sizes (goal: <= 10 ms)
//   page_at_N_median_ms       page N of that folder, as scrolling reaches
//                             it (a deep page should cost what the first
//                             does)
//   prefetch_1000x20k_ms      the bodies of 1,000 messages of 20 KiB fetched
//                             from Dovecot and stored (goal: <= 3000 ms)
//   imaplib_fetch_1000x20k_ms the same FETCH from Python's imaplib, without
//                             parsing or storing, in the same run
//   suggest_p99_ms            recipient suggestions for a typed prefix of 1
//                             to 4 characters over 50,000 contacts
//                             (goal: <= 5 ms)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/bench_checks.h"
#include "support/bench_pairs.h"
#include "support/bench_print.h"
#include "support/python_timing.h"
#include "core/commands/contacts/contact_commands.h"
#include "core/commands/messages/cache_upkeep.h"
#include "core/commands/messages/mail_lists.h"
#include "core/commands/messages/message_open.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/contacts.h"
#include "core/storage/cache/messages.h"
#include "shim/event_sink.h"
#include "shim/runtime.h"
#include "support/temp_dir.h"

namespace {

using namespace kelv;
using kelv::bench::check;
using kelv::bench::ms_since;
using Clock = std::chrono::steady_clock;

// A multiple of 50, so that all 2,000 pages are full; the page checks below treat any size other
// than 50 as a failure.
constexpr std::uint32_t kMessages = 100'000;
constexpr std::uint32_t kBodies = 2'000;
constexpr int kSamples = 1'000;

// Drops the events, so that what a command emits costs next to nothing in the figures.
class NullSink : public shim::EventSink {
 public:
  void dispatch(std::string_view, shim::EventPayload) override {}
};

std::string body_message(std::uint32_t i, std::size_t body_bytes) {
  std::string body;
  while (body.size() < body_bytes) body += "Line " + std::to_string(body.size()) + " of the message body text.\r\n";
  return "From: Sender " + std::to_string(i % 500) + " <s" + std::to_string(i % 500) +
         "@example.org>\r\nTo: alice@example.test\r\nSubject: Message " + std::to_string(i) +
         "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <m" + std::to_string(i) +
         "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

// An application state over a fresh cache in a temporary folder.
struct BenchApp {
  // The member order matters. The folder comes first because the state and the database are built
  // on its path, and as members are destroyed in reverse, it goes last, after both have let go of
  // it.
  test::TempDir dir;
  shim::AppHandle handle = shim::AppHandle::create(std::make_shared<NullSink>());
  // Refers to the state that handle manages. The comma expression in the constructor first hands
  // the state to the handle and then asks for it back; the other way round there would be nothing
  // to fetch.
  core::state::AppState& app;
  std::shared_ptr<core::storage::CacheDb> db;
  BenchApp()
      : app((handle.manage(std::make_shared<core::state::AppState>(dir.path())),
             handle.state<core::state::AppState>())),
        db(check(core::storage::db_open(dir.path() / "kelv-mails.sqlite", bench::kCacheKey, {}, {}), "open")) {
    // The commands take app and not the database, so they find this cache only once it has been
    // published there.
    app.db->publish(db);
  }
};

// Measures opening and paging on one cache without a mail server. The folder gets 100,000 rows
// without bodies, then up to 2,000 of them receive a full message, and the opens choose among
// those.
void bench_cache() {
  BenchApp b;
  auto& handle = b.handle;
  auto& app = b.app;
  auto& db = b.db;
  core::records::Account account;
  account.id = "acc";
  account.email = "alice@example.test";
  account.imapHost = "127.0.0.1";
  check(core::storage::account_insert(*db, account), "account");
  {
    // One lock and one transaction serve all rows. The block ends before the bodies are stored, so
    // the lock is free again when messages_store_full is given the database.
    auto g = db->lock();
    check(g->exec("BEGIN"), "begin");
    for (std::uint32_t uid = 1; uid <= kMessages; ++uid) {
      core::records::MailListItem item;
      item.uid = uid;
      item.folder = "INBOX";
      item.messageId = "m" + std::to_string(uid) + "@example.org";
      item.fromAddr = "s" + std::to_string(uid % 500) + "@example.org";
      item.subject = "Message " + std::to_string(uid);
      // Times rise with the uid, one second apart, so the order by date is unambiguous.
      item.receivedAt = 1'700'000'000 + uid;
      check(core::storage::envelope_row_upsert(g.conn(), "acc", "INBOX", item, std::nullopt), "row");
    }
    check(g->exec("COMMIT"), "commit");
  }
  std::mt19937 rng(7);
  std::vector<std::uint32_t> with_body;
  for (std::uint32_t k = 0; k < kBodies; ++k) {
    // Uids run from 1 to 100,000, hence the 1 added to the remainder. The same uid can be drawn
    // twice; it is then stored again with the same content and stands twice in with_body.
    const std::uint32_t uid = 1 + static_cast<std::uint32_t>(rng() % kMessages);
    auto d = check(core::mail::imap::parse_email_detail(uid, "INBOX", body_message(uid, 4096), true, false), "parse");
    check(core::storage::messages_store_full(*db, "acc", "INBOX", d), "store");
    with_body.push_back(uid);
  }

  std::vector<double> opens;
  for (int i = 0; i < kSamples; ++i) {
    // Draws from with_body, not from all uids, because a message without a stored body would need
    // the server, and there is none here.
    const auto uid = with_body[rng() % with_body.size()];
    const auto t = Clock::now();
    auto r = shim::block_on([&] { return core::commands::messages::get_email(handle, app, "acc", "INBOX", uid); });
    // The sample is taken before the outcome is checked, so a failed open is reported on stderr
    // but still counts among the 1,000 times.
    opens.push_back(ms_since(t));
    if (!r || !*r) std::fprintf(stderr, "open failed\n");
  }
  bench::print("open_cached_p99_ms", bench::percentile_at(opens, 99), "ms");

  std::vector<double> pages;
  for (int i = 0; i < kSamples; ++i) {
    // The remainder lies between 0 and 1999, the valid page numbers, so deep pages are read as
    // often as early ones.
    const std::uint32_t page = static_cast<std::uint32_t>(rng() % (kMessages / 50));
    const auto t = Clock::now();
    auto r = shim::block_on(
        [&] { return core::commands::messages::list_cached_emails(app, "acc", "INBOX", page); });
    pages.push_back(ms_since(t));
    if (!r || !*r || (*r)->size() != 50) std::fprintf(stderr, "page failed\n");
  }
  bench::print("page_p99_ms", bench::percentile_at(pages, 99), "ms");

  // The same page at growing depths, as scrolling reaches them: the median
  // of a few reads of each, so that a page deep in the folder can be set
  // against the first.
  for (const std::uint32_t depth : {0u, 100u, 160u, 400u, 1000u, kMessages / 50 - 1}) {
    // A fresh list for each depth keeps the medians apart. The last depth is page 1999, the end of
    // the folder.
    std::vector<double> at;
    for (int i = 0; i < 15; ++i) {
      const auto t = Clock::now();
      auto r = shim::block_on(
          [&] { return core::commands::messages::list_cached_emails(app, "acc", "INBOX", depth); });
      at.push_back(ms_since(t));
      if (!r || !*r || (*r)->size() != 50) std::fprintf(stderr, "page %u failed\n", depth);
    }
    bench::print("page_at_" + std::to_string(depth) + "_median_ms", bench::percentile_at(at, 50), "ms");
  }
}

// The script starts its own clock after connecting, logging in and selecting the folder, so the
// figure is the FETCH alone. Its range 1:1000 is fixed text and has to follow kPrefetch in
// bench_prefetch if that changes.
double imaplib_fetch(const test::DovecotServer& server) {
  const std::string script =
      "import imaplib, ssl, time, sys\n"
      "ctx = ssl.create_default_context(cafile=sys.argv[2])\n"
      "m = imaplib.IMAP4_SSL('localhost', int(sys.argv[1]), ssl_context=ctx)\n"
      "m.login(sys.argv[3], sys.argv[4])\n"
      "m.select('INBOX')\n"
      "t = time.perf_counter()\n"
      "typ, data = m.uid('FETCH', '1:1000', '(UID FLAGS BODY.PEEK[])')\n"
      "print('%.1f' % ((time.perf_counter() - t) * 1000))\n"
      "m.logout()\n";
  // The order of these arguments is the script's sys.argv[1] to [4]: port, certificate file, user,
  // password.
  return bench::python_timing_ms(script, {std::to_string(server.imaps_port()), server.cert_file().string(),
                                          test::DovecotServer::user, test::DovecotServer::password});
}

void bench_prefetch() {
  constexpr std::uint32_t kPrefetch = 1000;
  std::string why;
  // The messages are written straight into the maildir as files, without delivery over the
  // network. The ":2," at the end of the name is the maildir flag field, left empty, so the
  // messages are unread.
  auto server = test::DovecotServer::start(why, [](const std::filesystem::path& md) {
    for (std::uint32_t i = 1; i <= kPrefetch; ++i)
      std::ofstream(md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2,"),
                    std::ios::binary)
          << body_message(i, 20 * 1024);
  });
  // Without Dovecot the two prefetch figures are left out with a note on stderr, and the program
  // still ends normally.
  if (!server) {
    std::fprintf(stderr, "no Dovecot: %s\n", why.c_str());
    return;
  }
  // OpenSSL reads this variable for its default trusted certificates, so it has to be set before
  // the first connection to the test server.
  setenv("SSL_CERT_FILE", server->cert_file().c_str(), 1);
  test::TempDir dir;
  auto db = check(core::storage::db_open(dir.path() / "kelv-mails.sqlite", bench::kCacheKey, {}, {}), "open");
  core::records::Account account;
  account.id = "acc";
  account.email = test::DovecotServer::user;
  account.imapHost = "localhost";
  account.imapPort = server->imaps_port();
  check(core::storage::account_insert(*db, account), "account");
  const core::mail::imap::SessionCredential cred{
      core::mail::imap::SessionCredential::Password{test::DovecotServer::password}};
  std::vector<std::uint32_t> uids;
  // A new mailbox numbers its messages from 1, so the 1,000 files have the uids 1 to 1000.
  for (std::uint32_t i = 1; i <= kPrefetch; ++i) uids.push_back(i);
  const auto t = Clock::now();
  (void)shim::block_on(
      [&] { return core::commands::messages::prefetch_bodies(account, cred, "INBOX", uids, db); });
  bench::print("prefetch_1000x20k_ms", ms_since(t), "ms");
  // Runs while the server is still up and after the prefetch, on the same mailbox.
  bench::print("imaplib_fetch_1000x20k_ms", imaplib_fetch(*server), "ms");
}

}  // namespace

// Times suggestions for random prefixes over 50,000 generated contacts, in a cache of its own, so
// that the messages of bench_cache have no part in the figure.
void bench_suggestions() {
  constexpr int kContacts = 50'000;
  BenchApp b;
  auto& app = b.app;
  auto& db = b.db;
  // Names and addresses drawn from a few syllables, so that short prefixes
  // match thousands of contacts, as they do in a real address book.
  static constexpr const char* kSyllables[] = {"ma", "ri", "lo", "an", "be", "cha", "de", "el", "jo", "ka",
                                               "lu", "mi", "no", "pa", "ro", "sa", "te", "vi", "yo", "zu"};
  std::mt19937 rng(11);
  // Joins random syllables. Two of them give 20 * 20 = 400 possible words, so a first name is
  // shared by about 125 contacts on average.
  auto word = [&](int parts) {
    std::string w;
    for (int i = 0; i < parts; ++i) w += kSyllables[rng() % std::size(kSyllables)];
    return w;
  };
  {
    auto g = db->lock();
    check(g->exec("BEGIN"), "begin");
    for (int i = 0; i < kContacts; ++i) {
      const std::string first = word(2), last = word(3);
      // The index keeps addresses unique even when the names repeat; otherwise two contacts could
      // fall on one address and the table would hold fewer than 50,000.
      const std::string address = first + "." + last + std::to_string(i) + "@" + word(2) + ".example";
      std::string name = first + " " + last;
      // Plain ASCII arithmetic, which works because all syllables start with a letter from a to z:
      // "mari" becomes "Mari".
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      check(core::storage::contact_upsert_history(g.conn(), address, name, i % 7, i % 13, 1'700'000'000 + i,
                                                  true, std::nullopt),
            "contact");
      // Done inside the same transaction as the contact, so that the contact and its search row
      // are committed together.
      check(core::storage::contact_search_refresh(g.conn(), address), "search row");
    }
    check(g->exec("COMMIT"), "commit");
  }
  std::vector<double> times;
  for (int i = 0; i < kSamples; ++i) {
    // Draws a length from 1 to 4. A word of two syllables has at least four letters, so the prefix
    // always has the length drawn. It is built before the clock starts.
    std::string typed = word(2).substr(0, 1 + rng() % 4);
    const auto t = Clock::now();
    auto r = shim::block_on([&] { return core::commands::contacts::suggest_contacts(app, typed, std::nullopt); });
    times.push_back(ms_since(t));
    if (!r || !*r) std::fprintf(stderr, "suggestion failed\n");
  }
  // With 1,000 samples, about ten lie above this figure, so a few slow lookups are enough to move
  // it.
  bench::print("suggest_p99_ms", bench::percentile_at(times, 99), "ms");
}

int main() {
  // The benchmark that needs Dovecot comes last: if the server is not available, the figures of
  // the other two are already printed, and its change to SSL_CERT_FILE cannot affect them.
  bench_cache();
  bench_suggestions();
  bench_prefetch();
  return 0;
}
