// List commands by mail: the subject grammar, the choice of list, the
// cached command-address table, and a batch against a loopback lists
// service (only authenticated senders are acted on).
#include "core/lists/list_commands.h"

#include <gtest/gtest.h>

#include "core/keyring/keyring.h"
#include "core/lists/app_tasks.h"
#include "core/state/app_state.h"
#include "core/storage/features/features_fixture.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/http_stand_in.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;

TEST(ListCommandGrammar, Subjects) {
  using A = ListAction;
  struct Case {
    const char* subject;
    std::optional<ListCommand> command;
  };
  // A command is one keyword, optionally followed by one word, and nothing else. Case is folded
  // for accented letters too, and the word after the keyword comes back in lower case:
  // "Désinscription Nouvelles" gives "nouvelles". The keyword has to match whole and stand first,
  // so "Re: subscribe", "subscribed" and "l'inscription" give no command.
  const Case cases[] = {
      {"  DÉSINSCRIPTION  ", ListCommand{A::Unsubscribe, std::nullopt}},
      {"Désinscription Nouvelles", ListCommand{A::Unsubscribe, "nouvelles"}},
      {"subscribe news", ListCommand{A::Subscribe, "news"}},
      {"Abonnement", ListCommand{A::Subscribe, std::nullopt}},
      {"ABMELDEN\tklub", ListCommand{A::Unsubscribe, "klub"}},
      // Any Unicode white space separates the words, as mail programs put
      // a no-break space or a wide space between them.
      {"subscribe\u00a0news", ListCommand{A::Subscribe, "news"}},
      {"Abmelden\u3000klub", ListCommand{A::Unsubscribe, "klub"}},
      {"unsubscribe\u2003news\u00a0now", std::nullopt},
      {"abbestellen", ListCommand{A::Unsubscribe, std::nullopt}},
      {"unsubscribe news now", std::nullopt},
      {"Re: subscribe", std::nullopt},
      {"resubscribe", std::nullopt},
      {"subscribed", std::nullopt},
      {"l'inscription", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_list_command(c.subject), c.command) << c.subject;
}

TEST(ListCommandGrammar, ChoiceOfList) {
  // The values are the list's id, slug, name and command address, in that order.
  const ListCommandAddress news{"l1", "news", "News", "cmd@example.org"};
  const ListCommandAddress club{"l2", "club", "Club", "cmd@example.org"};
  // Without a slug in the subject, the choice succeeds only when there is a single candidate. With
  // two or none, nothing is chosen, so no list is guessed.
  EXPECT_EQ(find_list_for_command({news}, std::nullopt), news);
  EXPECT_FALSE(find_list_for_command({news, club}, std::nullopt));
  EXPECT_FALSE(find_list_for_command({}, std::nullopt));
  EXPECT_EQ(find_list_for_command({news, club}, "club"), club);
  // The slug is compared exactly. The word from a subject has already been put in lower case, so
  // "club" does not reach a list whose slug is "Club".
  EXPECT_FALSE(find_list_for_command({ListCommandAddress{"l3", "Club", "C", "x"}}, "club"));
  // This is the settings key that mark() reads in the batch tests. It ends with the account id, so
  // each account keeps its own mark.
  EXPECT_EQ(format_display_to_string("a1"), "listes_cmd_uid:a1");
}

// The result is a DMARC pass for the given domain. Whether it counts depends on the From address
// of the mail it is filed under, so a pass for another domain serves as the unaligned case.
records::AuthResults aligned(const std::string& domain) {
  records::AuthResults a;
  a.authservId = "mx.example.org";
  a.dmarc = "pass";
  a.dmarcFrom = domain;
  return a;
}

// A test fills auth and the routes, calls run() with mails and a mark, then checks three results:
// the commands sent to the service, the events emitted and the mark saved in the database.
class ListCommandsBatch : public test::features::FeaturesTest {
 protected:
  test::HttpStandIn server;
  // Time stands still unless a test advances it, which lets the cache's age be set to the second.
  shim::ScopedManualClock clock;
  records::Account account;
  std::vector<ListMailCommandEvent> events;
  // Keyed by uid. A uid without an entry stands for a mail that has no authentication results.
  std::map<std::uint32_t, records::AuthResults> auth;
  // Only l1 is usable for the account: its address matches once case is ignored, l2 has another
  // address, and l3 has the right address but no slug. A bare "subscribe" is still unambiguous, so
  // l3 must not count as a candidate.
  std::string lists_body = R"({"lists":[
      {"id":"l1","slug":"news","name":"News","commandAddress":"CMD@example.org"},
      {"id":"l2","slug":"other","name":"Other","commandAddress":"else@example.org"},
      {"id":"l3","name":"No slug","commandAddress":"cmd@example.org"}]})";

  void SetUp() override {
    FeaturesTest::SetUp();
    // The cache lives outside the fixture. Without this call, a table fetched by an earlier test
    // could be served here and the hit counts would be wrong.
    list_command_cache_clear();
    account.id = "a1";
    account.email = "cmd@example.org";
    // The handler reads lists_body when a request arrives, so a test can still change the text
    // after SetUp.
    server.route("/v1/lists", [this](const test::StandInRequest&) { return test::reply(200, {}, lists_body); });
    server.route("/v1/lists/l1/mail-command", test::reply(200, {}, R"({"result":"confirmation sent"})"));
  }

  ListCommandEnv env() {
    ListCommandEnv e;
    e.db = db.get();
    e.account = account;
    e.lists = [this]() -> Result<ListsSession> {
      return ListsSession{{server.url(""), "tok"}, api::build_lists_http_client(), 1};
    };
    // The answer is the whole auth map, whichever uids were asked for.
    e.auth_of = [this](std::vector<std::uint32_t>)
        -> asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>> { co_return auth; };
    e.emit = [this](const ListMailCommandEvent& ev) { events.push_back(ev); };
    return e;
  }

  void run(std::vector<records::MailListItem> items, std::uint32_t mark) {
    auto e = env();
    ASSERT_TRUE(shim::block_on([&]() -> asio::awaitable<void> { co_await process_list_mail_commands(e, items, mark); }));
  }

  static records::MailListItem mail(std::uint32_t uid, std::string from, std::string subject,
                                    std::optional<std::string> name = std::nullopt) {
    records::MailListItem m;
    m.uid = uid;
    m.fromAddr = std::move(from);
    m.subject = std::move(subject);
    m.fromName = std::move(name);
    m.messageId = "<m" + std::to_string(uid) + "@example.net>";
    return m;
  }

  // Gives an empty optional while no mark has been saved for the account.
  std::optional<std::string> mark() { return *storage::kv_setting_get(*db, "listes_cmd_uid:a1"); }
  std::vector<test::StandInRequest> commands() const {
    std::vector<test::StandInRequest> out;
    for (auto& r : server.requests()) {
      if (r.target.ends_with("/mail-command")) out.push_back(r);
    }
    return out;
  }
};

TEST_F(ListCommandsBatch, AuthenticatedCommandsReachTheService) {
  // Uid 2 has no entry on purpose. Uid 4 has a good one, so its subject alone must stop it, and
  // uid 5 passes DMARC for a domain that is not the one in its From.
  auth[1] = aligned("example.net");
  auth[3] = aligned("example.net");
  auth[4] = aligned("example.net");
  auth[5] = aligned("elsewhere.example");  // From not aligned
  run({mail(1, "Ann@Example.net", "Abonnement", std::string(200, 'a')),
       mail(2, "bob@example.net", "subscribe"),         // no authentication results
       mail(3, "CMD@example.org", "subscribe"),         // the account itself
       mail(4, "cy@example.net", "hello there"),        // not a command
       mail(5, "dan@example.net", "unsubscribe news")},
      42);
  const auto sent = commands();
  ASSERT_EQ(sent.size(), 1u);
  const auto body = nlohmann::json::parse(sent[0].body);
  EXPECT_EQ(body["action"], "subscribe");
  EXPECT_EQ(body["email"], "Ann@Example.net");
  // The 200-character name is cut to 120 before it is sent.
  EXPECT_EQ(body["name"], std::string(120, 'a'));
  EXPECT_EQ(body["messageId"], "<m1@example.net>");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].listName, "News");
  // The event carries the address in lower case, while the request above keeps it as the sender
  // wrote it.
  EXPECT_EQ(events[0].email, "ann@example.net");
  EXPECT_EQ(events[0].result, "confirmation sent");
  // The mark becomes the value given to the run, not the highest uid handled. Mails that were
  // passed over do not hold it back.
  EXPECT_EQ(mark(), "42");
}

TEST_F(ListCommandsBatch, FailuresAndTheCache) {
  auth[1] = aligned("example.net");
  auth[2] = aligned("example.net");
  server.route("/v1/lists/l1/mail-command", test::reply(429, {}, R"({"error":"rate_limited"})"));
  // The first name is nothing but white space, which must be sent as null and not as an empty or
  // blank name.
  run({mail(1, "ann@example.net", "subscribe", std::string(" \r\n ")), mail(2, "bob@example.net", "subscribe")}, 7);
  // The first refusal does not stop the batch: the second command is tried too, and each gets its
  // own event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].result, "error: too many email commands for this list: try again in an hour");
  EXPECT_TRUE(nlohmann::json::parse(commands()[0].body)["name"].is_null());
  // A refused command still counts as handled, so the mark moves on.
  EXPECT_EQ(mark(), "7");
  // Two commands needed the table, but it was fetched once.
  EXPECT_EQ(server.hits("/v1/lists"), 1u);

  // Within 600 seconds the table comes from the cache; after a failed
  // fetch the old table still serves.
  clock->advance(std::chrono::seconds(599));
  run({}, 8);
  EXPECT_EQ(server.hits("/v1/lists"), 1u);
  // The table is now 599 + 1 = 600 seconds old, which is no longer within the limit, so the next
  // run has to ask again.
  clock->advance(std::chrono::seconds(1));
  server.route("/v1/lists", test::reply(503));
  server.route("/v1/lists/l1/mail-command", test::reply(204));
  events.clear();
  run({mail(1, "ann@example.net", "inscription")}, 9);
  // The second hit is the failed fetch. The command below it was still sent, which is possible
  // only with the old table.
  EXPECT_EQ(server.hits("/v1/lists"), 2u);
  ASSERT_EQ(events.size(), 1u);
  // A 204 has no body to take a result text from, so the event says "ok".
  EXPECT_EQ(events[0].result, "ok");
  EXPECT_EQ(mark(), "9");
}

// What the watcher's catch-up checks an account against: the lists' command
// addresses in lower case, from the lists service of the open database;
// none without a database or without a lists service.
TEST_F(ListCommandsBatch, CommandAddressesForTheCatchUp) {
  auto handle = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  // This local run hides the fixture's run() and asks for the addresses instead. The checks below
  // add one missing piece at a time, so their order matters.
  auto run = [&] {
    auto r = shim::block_on([&]() { return list_command_addresses_of(handle); });
    EXPECT_TRUE(r);
    return r ? *r : std::vector<std::string>{};
  };
  EXPECT_TRUE(run().empty()) << "no application state";
  handle.manage(std::make_shared<state::AppState>(dir.path()));
  EXPECT_TRUE(run().empty()) << "no database yet";
  handle.state<state::AppState>().db->publish(db);
  EXPECT_TRUE(run().empty()) << "no lists service: signed out";
  EXPECT_EQ(server.hits("/v1/lists"), 0u);
  // The session's settings read the keyring: an in-memory one here.
  keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
  // The keyring backend is global. Restoring it in a destructor also covers the early return of a
  // failed ASSERT below.
  struct RestoreKeyring {
    ~RestoreKeyring() { keyring::set_keyring_backend(nullptr); }
  } restore;
  ASSERT_TRUE(storage::kv_setting_set(*db, "listes_base_url", server.url("")));
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", "tok"));
  EXPECT_EQ(run(), (std::vector<std::string>{"cmd@example.org", "else@example.org"}));
}

TEST_F(ListCommandsBatch, NoListChosenOrNoCommandAddress) {
  // Both lists share the account's command address, so a subject without a slug cannot choose
  // between them.
  lists_body = R"({"lists":[{"id":"l1","slug":"news","name":"News","commandAddress":"cmd@example.org"},
                            {"id":"l2","slug":"club","name":"Club","commandAddress":"cmd@example.org"}]})";
  auth[1] = aligned("example.net");
  run({mail(1, "ann@example.net", "subscribe")}, 5);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(events.empty());
  // An ambiguous command is dropped for good: nothing is sent or announced, yet the mark moves
  // past it.
  EXPECT_EQ(mark(), "5");

  // The first run left a table in the cache, and it would serve even after a failed fetch. It has
  // to go for the service's absence to be felt.
  list_command_cache_clear();
  server.route("/v1/lists", test::reply(503));
  run({mail(1, "ann@example.net", "subscribe news")}, 6);
  EXPECT_EQ(mark(), "5");  // nothing cached, the service away: nothing moves
}

}  // namespace
}  // namespace kelv::core::lists
