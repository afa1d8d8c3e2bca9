// The contacts commands and the stored sources over a real cache database,
// an in-memory keyring and a scripted contacts server.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/carddav/sources.h"
#include "core/carddav/upkeep.h"
#include "core/commands/contacts/contact_commands.h"
#include "core/keyring/keyring.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/contacts.h"
#include "core/storage/db/settings.h"
#include "dav_answers.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::contacts {
namespace {

using carddav::Source;
using test::HttpStandIn;
using test::StandInRequest;
namespace dav = test::dav;

// Expected as a source's lastError when a book answers 403; compared as a whole, so a change of
// the wording breaks the test.
constexpr const char* kRejected = "username or password rejected by the contacts server";

// Gives every test its own directory, database, keyring and server. The interface language and the
// keyring backend are process-wide, so SetUp installs them and TearDown puts them back for
// whatever test runs next.
class ContactsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    lang::set_ui_lang(1);
    keyring::set_keyring_backend(keyring_);
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The commands reach the database through state_, while the tests read and seed it directly
    // through db_. Both are the same handle, so a command's writes are visible to the checks at
    // once.
    state_.db->publish(db_);
    // One server with two books; the books answer per test.
    server_.route("/", dav::multi(dav::response("/", dav::principal("/p/ann/"))));
    // Discovery from "/" takes three steps: the principal /p/ann/, its home set /books/, then the
    // books listed there. Of the two books one is named "Work" and the other has no name.
    server_.route("/p/ann/", dav::multi(dav::response("/p/ann/", dav::home_set("/books/"))));
    server_.route("/books/", dav::multi(dav::response("/books/work/", dav::book("Work")) +
                                        dav::response("/books/home/", dav::book())));
    // Books that are themselves the server address answer discovery too.
    propfind_["/single/"] = dav::multistatus(dav::response("/single/", dav::book("Work")));
    propfind_["/unnamed/"] = dav::multistatus(dav::response("/unnamed/", dav::book()));
    book("/books/work/", {{"Ann", "Ann@Work.example"}, {"Bob", "bob@work.example"}});
    book("/books/home/", {{"Mum", "mum@home.example"}});
    // book() reads the propfind_ entry of its path at the moment of the call, so the entries for
    // /single/ and /unnamed/ have to be filled in before these two lines.
    book("/single/", {{"Cy", "cy@x.example"}});
    book("/unnamed/", {});
  }
  void TearDown() override {
    keyring::set_keyring_backend(nullptr);
    lang::set_ui_lang(0);
  }

  // Sets the route of one book, and tests call it again to change the cards. A path with a
  // propfind_ entry answers PROPFIND with that discovery text and other methods with the cards; a
  // path without one gives the cards to any method. The handler holds copies of both texts because
  // it runs after this call has returned.
  void book(const std::string& path, std::vector<std::pair<std::string, std::string>> cards) {
    std::string rs;
    for (const auto& [fn, email] : cards) rs += dav::response(path + email + ".vcf", dav::card_data(dav::vcard(fn, email)));
    const std::string cards_answer = dav::multistatus(rs);
    const std::string discovery = propfind_.contains(path) ? propfind_[path] : std::string();
    server_.route(path, [cards_answer, discovery](const StandInRequest& r) {
      const bool finding = r.method == "PROPFIND" && !discovery.empty();
      return test::reply(207, {}, finding ? discovery : cards_answer);
    });
  }

  // Runs a command's coroutine to its end on the calling thread. The outer result tells whether
  // the run itself worked and is unwrapped here; the command's own result is what the caller gets
  // and still has to check. EXPECT is used because ASSERT cannot leave a function that returns a
  // value.
  template <class F>
  auto run(F make) {
    auto r = shim::block_on(std::move(make));
    EXPECT_TRUE(r);
    return std::move(*r);
  }

  // The spaces around "ann" are sent with every add, so the tests that expect "ann" as username or
  // in the Authorization header also prove the trimming.
  Result<Source> add(std::string url, std::string password = "secret", std::string account = {}) {
    return run([this, url, password, account]() { return add_carddav_source(state_, url, " ann ", password, account); });
  }

  std::vector<storage::Contact> contacts() { return *storage::contacts_list(*db_); }

  test::TempDir dir_;
  std::shared_ptr<keyring::MemorySecretBackend> keyring_ = std::make_shared<keyring::MemorySecretBackend>();
  std::shared_ptr<storage::CacheDb> db_;
  state::AppState state_{"/tmp/unused"};
  std::map<std::string, std::string> propfind_;
  // Declared last and so destroyed first, while the database and the other members its requests
  // may lead to still exist.
  HttpStandIn server_;
};

TEST_F(ContactsCommands, AddDiscoversStoresAndSynchronises) {
  auto added = add(server_.url("/"));
  ASSERT_TRUE(added) << added.error().text();
  // The id is twelve lowercase hex digits. It names the source in the keyring as "carddav-" plus
  // id and in a contact's books as "carddav:" plus id; the two separators differ.
  EXPECT_EQ(added->id.size(), 12u);
  EXPECT_EQ(added->id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(added->label, "127.0.0.1") << "two books: the host";
  EXPECT_EQ(added->username, "ann");
  EXPECT_EQ(added->books, (std::vector<std::string>{server_.url("/books/work/"), server_.url("/books/home/")}));
  EXPECT_EQ(added->lastCount, 3u);
  EXPECT_EQ(added->lastError, std::nullopt);
  EXPECT_TRUE(added->lastSync);
  EXPECT_EQ(carddav::load_carddav_sources(*db_), std::vector<Source>{*added});
  EXPECT_EQ(*keyring::keyring_get(keyring::kService, "carddav-" + added->id), "secret");

  auto rows = contacts();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& c : rows) EXPECT_EQ(c.books, std::vector<std::string>{"carddav:" + added->id}) << c.email;
  auto ann = std::find_if(rows.begin(), rows.end(), [](const auto& c) { return c.email == "ann@work.example"; });
  ASSERT_NE(ann, rows.end());
  EXPECT_EQ(ann->name, "Ann");

  struct Label {
    const char* path;
    const char* want;
  };
  // A single book lends its name to the label, with the host in brackets; a single book without a
  // name leaves just the host, as two books do.
  for (const auto& l : {Label{"/single/", "Work (127.0.0.1)"}, Label{"/unnamed/", "127.0.0.1"}}) {
    auto s = add(server_.url(l.path));
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->label, l.want);
  }
  // Adding the same server under other paths makes new sources: one from "/" plus the two of the
  // loop.
  EXPECT_EQ(carddav::load_carddav_sources(*db_).size(), 3u);
}

TEST_F(ContactsCommands, FirstSyncRefusedStillAddsTheSource) {
  // The work book still answers with two cards before this one is refused, so the empty contact
  // list at the end shows that a source's cards are stored together or not at all.
  server_.route("/books/home/", test::reply(403));
  auto added = add(server_.url("/"));
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(added->lastError, kRejected);
  EXPECT_EQ(added->lastCount, std::nullopt);
  // lastSync records the attempt, not a success: it is set here although the count stays unset.
  EXPECT_TRUE(added->lastSync);
  EXPECT_EQ(carddav::load_carddav_sources(*db_), std::vector<Source>{*added});
  EXPECT_TRUE(contacts().empty()) << "a failed book leaves the members as they were";
}

TEST_F(ContactsCommands, RefusalsBeforeAnyRequest) {
  EXPECT_EQ(add(server_.url("/"), "").error().text(), "enter the contacts server password");
  // Both the address and the password are wrong in this call, so the error that comes back reveals
  // which check runs first.
  EXPECT_EQ(add("http://dav.example/", "").error().text(), "the contacts server must use https")
      << "the address is checked before the password";
  // Two spaces are left empty by the trimming and count as no username.
  auto no_user = run([this]() { return add_carddav_source(state_, server_.url("/"), "  ", "pw", ""); });
  EXPECT_EQ(no_user.error().text(), "enter the contacts server username");
  records::Account oauth;
  oauth.id = "acc-oauth";
  oauth.email = "ann@example.org";
  oauth.authMethod = records::AuthMethod::Oauth;
  ASSERT_TRUE(storage::account_insert(*db_, oauth));
  // With an entry present in the keyring, the refusal can only come from the account's sign-in
  // method and not from a missing password.
  ASSERT_TRUE(keyring::keyring_set(keyring::kService, "acc-oauth", "token-json"));
  auto linked = add(server_.url("/"), "", "acc-oauth");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().text().find("does not sign in with a password"), std::string::npos);
  // Covers all four refusals above: none of them may reach the server or leave a source behind.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(carddav::load_carddav_sources(*db_).empty());
}

TEST_F(ContactsCommands, LinkedSourceUsesTheMailPasswordAndOwnsNoEntry) {
  records::Account mail;
  mail.id = "acc-1";
  mail.email = "ann@example.org";
  ASSERT_TRUE(storage::account_insert(*db_, mail));
  ASSERT_TRUE(keyring::keyring_set(keyring::kService, "acc-1", "mail-pw"));
  auto added = add(server_.url("/"), "", "acc-1");
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(added->accountId, "acc-1");
  // The one entry is the mail account's own; a linked source reads the password from there and
  // stores no copy under its own id.
  EXPECT_EQ(keyring_->size(), 1u);
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.header("Authorization"), "Basic " + base::text::base64_encode("ann:mail-pw"));
  }
  auto removed = run([this, id = added->id]() { return remove_carddav_source_command(state_, id); });
  ASSERT_TRUE(removed) << removed.error().text();
  // Removing the source must leave the mail account's password alone, or the account could no
  // longer sign in.
  EXPECT_EQ(*keyring::keyring_get(keyring::kService, "acc-1"), "mail-pw");
  EXPECT_TRUE(carddav::load_carddav_sources(*db_).empty());
  EXPECT_TRUE(contacts().empty()) << "contacts with no book and no mail leave with the source";
}

// A book that fails, by its status or by an answer that breaks off after
// its head, ends its source's refresh with that failure's own text.
TEST_F(ContactsCommands, FailingBookKeepsMembersAndStopsTheLoop) {
  auto added = add(server_.url("/"));
  ASSERT_TRUE(added && added->lastCount == 3u);
  // The head announces 4096 bytes but the body holds 14, so the transfer ends early although the
  // status 207 looks like success.
  auto cut = test::reply(207, {}, "<d:multistatus");
  cut.announced_length = 4096;
  server_.route("/books/cut/", cut);
  struct Case {
    const char* book;
    const char* error;
  };
  for (const Case& k : {Case{"/books/gone/", "no address book at this address"}, Case{"/books/cut/", "transfer closed with"}}) {
    SCOPED_TRACE(k.book);
    Source three = *added;
    three.books = {server_.url("/books/work/"), server_.url(k.book), server_.url("/books/home/")};
    ASSERT_TRUE(carddav::save_carddav_sources(*db_, {three}));
    // If the new work card were stored before the failing book ended the refresh, Zed would
    // replace Ann and Bob. The unchanged count of three members further down rules that out.
    book("/books/work/", {{"Zed", "zed@work.example"}});
    const auto home_hits = server_.hits("/books/home/");
    auto after = run([this]() { return sync_carddav_sources(state_); });
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 1u);
    ASSERT_TRUE(after->front().lastError);
    // Compared by its beginning, since the transfer error goes on after these words.
    EXPECT_TRUE(after->front().lastError->starts_with(k.error)) << *after->front().lastError;
    EXPECT_EQ(after->front().lastCount, 3u) << "the count of the last success stays";
    EXPECT_EQ(server_.hits("/books/home/"), home_hits) << "the book after the failing one is not asked";
    EXPECT_EQ(contacts().size(), 3u);
  }
}

TEST_F(ContactsCommands, SourceWithoutBooksEmptiesItsMembersWithoutRequests) {
  ASSERT_TRUE(storage::contact_books_set(*db_, "carddav:00000000000e", {{"Old", "old@x.example"}}));
  // The count of 5 and the error "earlier" are stale values; the sync has to replace them with 0
  // and nothing.
  Source empty{"00000000000e", "h", server_.url("/"), "ann", std::nullopt, {}, std::nullopt, 5u, "earlier", std::nullopt};
  ASSERT_TRUE(keyring::keyring_set(keyring::kService, "carddav-00000000000e", "pw"));
  ASSERT_TRUE(carddav::save_carddav_sources(*db_, {empty}));
  auto after = run([this]() { return sync_carddav_sources(state_); });
  ASSERT_TRUE(after && after->size() == 1u);
  EXPECT_EQ(after->front().lastCount, 0u);
  EXPECT_EQ(after->front().lastError, std::nullopt);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(contacts().empty());
}

TEST_F(ContactsCommands, SourceRemovedDuringItsSyncStaysRemoved) {
  auto added = add(server_.url("/"));
  ASSERT_TRUE(added);
  const std::string id = added->id;
  auto db = db_;
  // Runs while the sync is waiting for the home book, so the source vanishes from the stored list
  // in the middle of its refresh. A sync that wrote back the list it had loaded at the start would
  // bring it back.
  server_.route("/books/home/", [db, id](const StandInRequest&) {
    EXPECT_TRUE(carddav::edit_carddav_sources(*db, [&](std::vector<Source>& l) {
      std::erase_if(l, [&](const Source& s) { return s.id == id; });
    }));
    return dav::multi("");
  });
  auto after = run([this]() { return sync_carddav_sources(state_); });
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
}

TEST_F(ContactsCommands, ConcurrentChangesOfTheListAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        Source s;
        s.id = std::to_string(t) + "-" + std::to_string(i);
        // The change runs inside edit_carddav_sources, which must load, change and save as one
        // step. With separate load and save calls two threads could start from the same list and
        // one entry would be lost; 8 threads times 20 distinct ids must give 160.
        ASSERT_TRUE(carddav::edit_carddav_sources(*db_, [&s](std::vector<Source>& l) { l.push_back(s); }));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(carddav::load_carddav_sources(*db_).size(), 160u);
}

TEST_F(ContactsCommands, UnreadableSettingCountsAsEmpty) {
  // Valid JSON of the wrong shape, an object where a list is expected. Listing treats it as no
  // sources, and the next add replaces it.
  ASSERT_TRUE(storage::kv_setting_set(*db_, carddav::kSourcesSetting, R"({"not":"a list"})"));
  auto page = run([this]() { return list_contacts(state_); });
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->sources.empty());
  auto added = add(server_.url("/single/"));
  ASSERT_TRUE(added);
  EXPECT_EQ(carddav::load_carddav_sources(*db_), std::vector<Source>{*added});
}

TEST_F(ContactsCommands, SuggestionsHideAndShowAgain) {
  std::vector<records::EmailAddress> many;
  for (int i = 0; i < 120; ++i) many.push_back({"Person " + std::to_string(i), "p" + std::to_string(i) + "@x.example"});
  ASSERT_TRUE(storage::contacts_record_sent(*db_, many, 100, true));
  // p7 now comes from both sent mail and a book, so the row compared after hiding and showing
  // again carries data of both kinds.
  ASSERT_TRUE(storage::contact_books_set(*db_, "carddav:abc", {{"Pia", "p7@x.example"}}));
  struct Case {
    std::optional<std::int64_t> limit;
    std::size_t want;
  };
  // Without a limit 8 rows come back, 200 is cut to 50, and 3 is taken as it is. The 120 people
  // ensure that the limits and not the supply decide.
  for (const auto& c : {Case{std::nullopt, 8}, Case{200, 50}, Case{3, 3}}) {
    auto rows = run([this, c]() { return suggest_contacts(state_, "", c.limit); });
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), c.want);
  }
  auto before = contacts();
  auto p7 = *std::find_if(before.begin(), before.end(), [](const auto& r) { return r.email == "p7@x.example"; });
  // Hidden with a capital P and shown again in lower case, so both have to find the same row.
  ASSERT_TRUE(run([this]() { return hide_contact(state_, "P7@x.example"); }));
  auto hidden = contacts();
  EXPECT_EQ(hidden.size(), before.size() - 1);
  auto found = run([this]() { return suggest_contacts(state_, "p7@", std::nullopt); });
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  ASSERT_TRUE(run([this]() { return unhide_contact(state_, "p7@x.example"); }));
  auto again = contacts();
  auto back = *std::find_if(again.begin(), again.end(), [](const auto& r) { return r.email == "p7@x.example"; });
  EXPECT_EQ(back, p7);
  auto rebuilt = run([this]() { return rebuild_contacts(state_); });
  ASSERT_TRUE(rebuilt) << rebuilt.error().text();
}

TEST_F(ContactsCommands, UpkeepRefreshesOnItsSchedule) {
  auto added = add(server_.url("/single/"));
  ASSERT_TRUE(added);
  // Installed after the add, so that the task's waits pass only when the test advances the clock.
  shim::ScopedManualClock clock;
  auto hits = [this] { return server_.hits("/single/"); };
  const auto start = hits();
  auto task = shim::spawn([db = db_]() { return carddav::contacts_upkeep_task(db); });
  // Settled once the task sleeps again: its own wait is the only timer left
  // (a refresh's request time-out is one too while it runs) and due a whole
  // wait from now.
  auto settle = [&](std::size_t want_hits, shim::Clock::Duration wait) {
    // Polls in real time for up to 1000 times 10 ms and then gives up silently; the hit counts
    // checked afterwards report the failure.
    for (int i = 0; i < 1000 && (clock->pending() != 1 || clock->next_due_in() != wait || hits() < want_hits);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // The task must be asleep in its first wait before the clock moves; advancing earlier would pass
  // by a timer that is not yet set.
  settle(start, carddav::kUpkeepFirstWait);
  clock->advance(carddav::kUpkeepFirstWait);
  settle(start + 1, carddav::kUpkeepPeriod);
  EXPECT_EQ(hits(), start + 1) << "first refresh 20 s after start";
  // Eleven wakes, cycles 1 to 11, that must add no request; the advance after the loop is the
  // twelfth.
  for (int cycle = 1; cycle < 12; ++cycle) {
    clock->advance(carddav::kUpkeepPeriod);
    settle(start + 1, carddav::kUpkeepPeriod);
  }
  EXPECT_EQ(hits(), start + 1) << "only rebuilds in between";
  clock->advance(carddav::kUpkeepPeriod);
  settle(start + 2, carddav::kUpkeepPeriod);
  EXPECT_EQ(hits(), start + 2) << "the twelfth wake refreshes again";
  // The task keeps going back to sleep, so it is aborted and waited for before the clock and the
  // server go away.
  task.abort();
  (void)task.wait();
}

}  // namespace
}  // namespace kelv::core::commands::contacts
