// Pairing a browser session through the relay stand-in: links and codes,
// the resolver's refusals in the user's language, a new pairing replacing
// the running session, and the registry's commands.
#include "bridge/pairing.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>

#include <thread>

#include "core/api/settings_sync/run.h"
#include "bridge/host.h"
#include "core/commands/run_command.h"
#include "core/keyring/keyring.h"
#include "bridge/test_browser.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "support/event_recorder.h"
#include "support/relay_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::bridge {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

template <class P>
bool eventually(P pred, std::chrono::milliseconds limit = 5s) {
  // The loop can be left without a single test, for instance with a limit of zero; the last line
  // still evaluates the predicate once.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

// Whether the settings synchronisation is asked to run within `limit`
// (a request made earlier and not yet taken counts).
bool settings_sync_requested(std::chrono::milliseconds limit) {
  return test::run([limit]() -> boost::asio::awaitable<bool> {
    using namespace boost::asio::experimental::awaitable_operators;
    // Waits for whichever comes first and cancels the other. Index 0 is the wake, index 1 the end
    // of the time limit. A call with a limit of 0 ms serves to use up an earlier request, so that
    // a later call sees only a new one.
    auto woke = co_await (api::settings_sync::settings_sync_wake() || shim::clock().sleep_for(limit));
    co_return woke.index() == 0;
  });
}

// The channel and the fingerprint below are 22 characters each, the length the link reader
// requires. The cases derive their broken variants from them by dropping, adding or replacing a
// character.
const std::string kChannel = "ChannelChannelChannel_";
const std::string kFingerprint = "Fingerprint-Fingerpri0";

TEST(WebSessionLink, Reading) {
  // Surrounding spaces and line ends are tolerated, but the prefix must be in lower case and both
  // parts need their exact length and alphabet. A six-digit code is not a link, which is how the
  // two kinds of input are told apart.
  const struct {
    std::string text;
    bool link;
  } cases[] = {
      {"kelvaran-web:" + kChannel + ":" + kFingerprint, true},
      {"  kelvaran-web:" + kChannel + ":" + kFingerprint + "\n", true},
      {"KELVARAN-WEB:" + kChannel + ":" + kFingerprint, false},
      {"kelvaran-web:" + kChannel.substr(1) + ":" + kFingerprint, false},  // 21 characters
      {"kelvaran-web:" + kChannel.substr(1) + "+:" + kFingerprint, false},  // outside the alphabet
      {"kelvaran-web:" + kChannel + ":" + kFingerprint + "x", false},
      {"kelvaran-web:" + kChannel + kFingerprint, false},
      {"123456", false},
  };
  for (const auto& c : cases) {
    auto l = parse_web_session_link(c.text);
    EXPECT_EQ(l.has_value(), c.link) << c.text;
    if (l) {
      EXPECT_EQ(*l, std::pair(kChannel, kFingerprint));
    }
  }
}

// Drives the real pairing functions on a real store, with the relay and the keyring replaced. The
// session under test sits in a process-wide registry reached through free functions, so TearDown()
// has to empty it before the next test.
class Pairing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The API key lives in the credential store; none is stored here.
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    app_ = shim::AppHandle::create(sink_);
    app_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    // The state must be managed before this line, since the open store is published through it.
    app_.state<state::AppState>().db->publish(db_);
    // pair_web_session() receives no configuration: it reads the relay's address and the session
    // token from the store, so both are written before a test pairs.
    ASSERT_TRUE(storage::kv_setting_set(*db_, "api_base_url", relay_.base_url()));
    ASSERT_TRUE(storage::kv_setting_set(*db_, "directory_session_token", "tok"));
  }
  void TearDown() override {
    // The session's task returns before the stand-ins, the store and the
    // process's libraries go.
    end_web_session();
    EXPECT_TRUE(wait_for_web_session_tasks(std::chrono::seconds(10)));
    // The language and the keyring backend are process-wide as well. They are put back so that a
    // test's choice does not carry over into the next one.
    lang::set_ui_lang(0);
    keyring::set_keyring_backend(nullptr);
  }

  // The next message of the host to the browser, opened.
  std::optional<Json> next(test::TestBrowser& browser) {
    auto f = relay_.web_receive(kChannel);
    if (!f) return std::nullopt;
    return browser.open(*f);
  }

  // Returns once the channel is joined or the pairing is refused; the session itself goes on in
  // the background, and tests follow it through web_session_status().
  Result<records::BridgeHostStatus> pair(const std::string& code) {
    return test::run([&] { return pair_web_session(app_, code); });
  }

  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle app_;
  std::shared_ptr<storage::CacheDb> db_;
  test::RelayStandIn relay_;
};

TEST_F(Pairing, ALinkJoinsItsChannelAndChecksTheAnnouncedBrowser) {
  test::TestBrowser browser;
  const std::string link = "kelvaran-web:" + kChannel + ":" + browser.fingerprint();
  // The spaces and line end stand for a pasted link and must not get in the way of reading it.
  auto status = pair(" " + link + "\r\n");
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->state, "waiting_web");
  EXPECT_FALSE(status->readOnly);
  EXPECT_FALSE(status->verification);
  EXPECT_FALSE(status->endReason);
  EXPECT_EQ(status->startedAt, status->lastActivity);
  EXPECT_TRUE(relay_.resolve_bodies().empty()) << "a link needs no resolution";
  EXPECT_EQ(relay_.authorizations().back(), "Bearer tok");

  relay_.web_send(kChannel, browser.hello_frame());
  auto reply = relay_.web_receive(kChannel);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(browser.finish(*reply));
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "verifying"; }));
  // The link carried the browser's fingerprint and the hello matched it, so there is no code to
  // compare, and the acceptance below gives write access at once.
  EXPECT_FALSE(web_session_status()->checkCode);

  accept_web_session(false);
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "active"; }));
  EXPECT_FALSE(web_session_status()->readOnly);
  auto accepted = relay_.web_receive(kChannel);
  ASSERT_TRUE(accepted);
  EXPECT_EQ((*browser.open(*accepted))["readOnly"], false);

  // Through the real executor: a call reads the store.
  relay_.web_send(kChannel, browser.call(1, "prefs"));
  auto answer = relay_.web_receive(kChannel);
  ASSERT_TRUE(answer);
  // No preferences are stored in this test, and the executor answers with an empty object rather
  // than an error.
  EXPECT_EQ(*browser.open(*answer), (Json{{"id", 1}, {"r", Json::object()}, {"t", "result"}}));

  revoke_web_session();
  // A revoked session stays registered with its final state and reason, so they can still be read
  // here. end_web_session() differs in that it removes the status.
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "ended"; }));
  EXPECT_EQ(web_session_status()->endReason, "revoked");
}

TEST_F(Pairing, ACodeIsResolvedAndItsSessionStartsReadOnly) {
  // The answer holds only a channel and no fingerprint. That is why this session shows a check
  // code and starts read-only although writing is allowed below.
  relay_.set_resolve("482913", {200, R"({"channel":")" + kChannel + R"("})"});
  auto status = pair("482913");
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(relay_.resolve_bodies(), std::vector<std::string>{R"({"code":"482913"})"});

  test::TestBrowser browser;
  relay_.web_send(kChannel, browser.hello_frame());
  auto reply = relay_.web_receive(kChannel);
  ASSERT_TRUE(reply && browser.finish(*reply));
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "verifying"; }));
  EXPECT_EQ(web_session_status()->checkCode, browser.check_code());
  accept_web_session(false);
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "active"; }));
  EXPECT_TRUE(web_session_status()->readOnly);
  EXPECT_EQ((*next(browser))["readOnly"], true);
  relay_.web_send(kChannel, browser.call(1, "setPrefs", {{"prefs", {{"conversations", true}}}}));
  // The host passes the read-only flag on and the executor refuses the change with a code of its
  // own; the session itself stays open.
  auto refused = next(browser);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["e"]["code"], "read_only");

  confirm_web_session_check();
  ASSERT_TRUE(eventually([] { return !web_session_status()->readOnly; }));
  // Besides checking the new rights, this takes the second acceptance message off the channel,
  // where it would otherwise be read as the answer to call 2.
  EXPECT_EQ((*next(browser))["readOnly"], false);
  (void)settings_sync_requested(0ms);
  relay_.web_send(kChannel, browser.call(2, "setPrefs", {{"prefs", {{"conversations", true}}}}));
  auto done = next(browser);
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["r"], (Json{{"ok", true}}));
  // The change reaches the other devices: the synchronisation is woken.
  EXPECT_TRUE(settings_sync_requested(5s));
}

TEST_F(Pairing, RefusalsInTheUsersLanguage) {
  relay_.set_resolve("111111", {429, R"({"error":"rate_limited"})"});
  relay_.set_resolve("222222", {200, R"({"other":1})"});
  // Language 0 is French, 1 English and 2 German. No answer is set for 999999, which gives the
  // text for an unknown code. 222222 is answered with status 200 but without a channel, so the
  // response counts as unreadable.
  const struct {
    std::uint8_t lang;
    const char* code;
    const char* text;
  } cases[] = {
      {0, "111111", "trop d'essais : patientez quelques minutes"},
      {1, "111111", "too many attempts: wait a few minutes"},
      {2, "111111", "zu viele Versuche: Warten Sie einige Minuten"},
      {0, "999999", "code inconnu ou expiré : affichez-en un nouveau dans le navigateur"},
      {1, "999999", "unknown or expired code: display a new one in the browser"},
      {2, "999999", "unbekannter oder abgelaufener Code: Lassen Sie im Browser einen neuen anzeigen"},
      {1, "222222", "unreadable relay response"},
  };
  for (const auto& c : cases) {
    lang::set_ui_lang(c.lang);
    auto r = pair(c.code);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.error().text(), c.text);
  }
  EXPECT_FALSE(web_session_status());

  // Without a session token nothing is sent, for a link as for a code.
  ASSERT_TRUE(storage::kv_setting_set(*db_, "directory_session_token", ""));
  // The count is taken after the refusals above, which did send requests. Only an increase from
  // here on would mean that something was sent without a token.
  const auto before = relay_.resolve_bodies().size();
  for (std::string code : {std::string("123456"), "kelvaran-web:" + kChannel + ":" + kFingerprint}) {
    lang::set_ui_lang(1);
    auto r = pair(code);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "not signed in to the Kelvaran directory");
  }
  EXPECT_EQ(relay_.resolve_bodies().size(), before);
  // Holds for the whole test: a code that was refused gave no channel to join either.
  EXPECT_EQ(relay_.joins(), 0u);
}

TEST_F(Pairing, ANewPairingReplacesTheRunningSession) {
  test::TestBrowser browser;
  ASSERT_TRUE(pair("kelvaran-web:" + kChannel + ":" + browser.fingerprint()));
  relay_.web_send(kChannel, browser.hello_frame());
  auto reply = relay_.web_receive(kChannel);
  ASSERT_TRUE(reply && browser.finish(*reply));
  accept_web_session(true);
  ASSERT_TRUE(eventually([] { return web_session_status()->state == "active"; }));
  // Takes the acceptance message, so that the later check for silence on this channel cannot be
  // met by an old frame.
  ASSERT_TRUE(next(browser));

  // Codes that the maker's API refuses pair nothing: the running session
  // goes on, told nothing, and still takes its commands.
  relay_.set_resolve("111111", {429, R"({"error":"too_many"})"});
  relay_.set_resolve("222222", {200, R"({"other":1})"});
  // Three ways to fail: a code with no answer set, a rate limit, and a success without a channel.
  // The running session may be replaced only after a code has given a channel, so none of them
  // touches it.
  for (std::string code : {"000000", "111111", "222222"}) {
    auto refused = pair(code);
    ASSERT_FALSE(refused) << code;
    ASSERT_TRUE(web_session_status()) << code;
    EXPECT_EQ(web_session_status()->state, "active") << code;
  }
  EXPECT_FALSE(relay_.web_receive(kChannel, 200ms)) << "nothing reached the browser";

  // A code that resolves replaces it, before the new channel is joined.
  const std::string other = "OtherChannelChannel_01";
  relay_.set_resolve("482913", {200, Json{{"channel", other}}.dump()});
  auto replaced = pair("482913");
  ASSERT_TRUE(replaced) << replaced.error().text();
  // The goodbye arrives on the old channel, sealed with the old session's keys, while the status
  // read next already belongs to the new session.
  EXPECT_EQ(next(browser), (Json{{"reason", "replaced"}, {"t", "bye"}}));
  EXPECT_EQ(web_session_status()->state, "waiting_web");
  end_web_session();
  EXPECT_FALSE(web_session_status());
  revoke_web_session();  // nothing registered: nothing happens
}

}  // namespace
}  // namespace kelv::bridge
