// The browser's methods: the read-only gate, the parameter checks that come
// before any command, the accounts kept away from web sessions, the
// preference methods, and against a private Dovecot the chunked attachment
// download and the results written as the records' own writer writes them.
#include "bridge/executor.h"

#include <gtest/gtest.h>

#include "core/commands/messages/mail_lists.h"
#include "core/commands/run_command.h"
#include "core/crypto/base64.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/records/codec.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::bridge {
namespace {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::DovecotServer;

// Runs bridge methods on a store in a temporary directory and records the events they emit. Tests
// call open_store themselves instead of getting it from a SetUp, because one of them needs a state
// whose database failed to open.
class Executor : public ::testing::Test {
 protected:
  // The state has to be managed before the database is published, since publishing goes through
  // it. A fatal assertion in here leaves only this function, not the test that called it.
  void open_store() {
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<state::AppState>(dir_.path()));
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    handle_.state<state::AppState>().db->publish(db_);
    // The backend is global, so secrets go to memory for the length of the test and TearDown takes
    // it away again before the next one.
    keyring::set_keyring_backend(std::make_shared<keyring::MemorySecretBackend>());
    // The callback captures the fixture, so it must not be called once the fixture is gone.
    // Counting here lets a test see how often a change asked for a sync.
    session_->request_settings_sync = [this] { ++sync_requests_; };
  }
  void TearDown() override { keyring::set_keyring_backend(nullptr); }

  void add_account(const std::string& id, std::int64_t created, bool google, std::uint16_t port = 1) {
    records::Account a;
    a.id = id;
    a.email = id + "@example.test";
    a.imapHost = "localhost";
    a.imapPort = port;
    a.createdAt = created;
    // Both fields are set together: the sign-in method and the provider make up the google_oauth
    // reason that the exclusion test expects.
    if (google) {
      a.authMethod = records::AuthMethod::Oauth;
      a.provider = "google";
    }
    ASSERT_TRUE(storage::account_insert(*db_, a));
  }

  // Waits for the method to finish, so tests read its result like that of a plain function. The
  // same session object goes into each call, which is how an attachment kept by one call is found
  // by the next.
  std::expected<Json, BridgeError> call(const std::string& method, Json params, bool read_only = false) {
    return test::run([&] { return execute_bridge_method(handle_, method, params, read_only, session_); });
  }
  // Folds a result into one string, so a table can hold the expected outcome as text. The code
  // comes first, then the message: a refusal whose two parts are equal reads "read_only
  // read_only", and a success reads "ok".
  static std::string refusal(const std::expected<Json, BridgeError>& r) {
    return r ? std::string("ok") : r.error().code + " " + r.error().message;
  }
  std::vector<std::string> events(std::string_view name) {
    // The recorder's mutex guards its list, so payloads are copied out under it and the caller can
    // read them without holding it.
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    for (const auto& [n, payload] : sink_->events)
      if (n == name) out.push_back(payload);
    return out;
  }

  // Declared first and so destroyed last: the handle and the database are released before the
  // directory object goes.
  test::TempDir dir_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<storage::CacheDb> db_;
  // One session for the whole test, holding the attachment slot and the sync callback between
  // calls.
  std::shared_ptr<BridgeSessionState> session_ = std::make_shared<BridgeSessionState>();
  int sync_requests_ = 0;
};

TEST_F(Executor, AReadOnlySessionReachesOnlyTheReadingMethods) {
  open_store();
  // The account named below does not exist, and several methods lack other parameters too. Getting
  // read_only for them all shows that the gate stands before the parameter checks.
  const char* changing[] = {"send",     "sendForward", "move",  "archiveFolder",   "delete",       "markRead",
                            "flag",     "replied",     "category", "label",        "block",        "calendarRespond",
                            "calendarSend", "react",   "saveDraft", "discardDraft", "setPrefs"};
  for (const char* m : changing) {
    EXPECT_EQ(refusal(call(m, Json{{"accountId", "nobody"}}, true)), "read_only read_only") << m;
    EXPECT_TRUE(bridge_method_changes(m));
  }
  // Names are matched with their exact case. An unknown name gets the same answer in both modes,
  // so the gate does not hide it behind read_only.
  for (const char* m : {"Send", "", "SETPREFS"}) {
    EXPECT_EQ(refusal(call(m, Json::object(), true)), "unknown_method unknown_method") << m;
    EXPECT_EQ(refusal(call(m, Json::object(), false)), "unknown_method unknown_method") << m;
  }
  // Methods that need no parameters accept null or even a string in their place, while a method
  // that needs an account treats a non-object as one with accountId missing.
  EXPECT_EQ(refusal(call("prefs", nullptr, true)), "ok");
  EXPECT_EQ(refusal(call("accounts", "not an object", true)), "ok");
  EXPECT_EQ(refusal(call("folders", "not an object", true)), "invalid_params accountId");
  EXPECT_EQ(refusal(call("attachment", Json{{"accountId", "nobody"}}, true)), "invalid_params accountId");
}

TEST_F(Executor, ParametersAreRefusedBeforeAnyCommandRuns) {
  open_store();
  add_account("acc", 1, false);
  // A complete message address for an account that exists, so a case built on it is refused for
  // the one thing it changes or leaves out.
  const Json msg{{"accountId", "acc"}, {"folder", "INBOX"}, {"uid", 1}};
  // Takes the base by value, so msg stays as it is for the next case; calls can be nested to set
  // two fields, as the label case does.
  auto with = [&](Json base, const char* name, Json value) {
    base[name] = std::move(value);
    return base;
  };
  // Lengths are tested one past the limit: 201 for an account id, 1001 for a folder, 65 for a
  // label id, 51 block entries. The uid 4294967296 is 2^32, one more than 32 bits hold, and the
  // string "12" is not converted to a number. The thread id in upper case is refused, while its
  // lower-case form passes and leaves the refusal to "before". A line break in inReplyTo is
  // refused because the text after it would read as a header of its own.
  const struct {
    const char* method;
    Json params;
    const char* refusal;
  } cases[] = {
      {"folders", Json{{"accountId", std::string(201, 'a')}}, "invalid_params accountId"},
      {"folders", Json{{"accountId", "unknown"}}, "invalid_params accountId"},
      {"folders", Json{{"accountId", ""}}, "invalid_params accountId"},
      {"move", Json{{"accountId", "acc"}, {"folder", "INBOX"}, {"target", "Archive"}}, "invalid_params uid"},
      {"move", with(msg, "uid", 4294967296ll), "invalid_params uid"},
      {"move", with(msg, "uid", -1), "invalid_params uid"},
      {"move", with(msg, "uid", "12"), "invalid_params uid"},
      {"move", with(msg, "folder", std::string(1001, 'f')), "invalid_params folder"},
      {"move", msg, "invalid_params target"},
      {"thread", Json{{"accountId", "acc"}, {"threadId", "ABCDEF0123456789"}}, "invalid_params threadId"},
      {"threadPage", Json{{"accountId", "acc"}, {"threadId", "abcdef0123456789"}, {"before", 5}}, "invalid_params before"},
      {"markRead", msg, "invalid_params read"},
      {"label", with(with(msg, "labelId", std::string(65, 'l')), "on", true), "invalid_params labelId"},
      {"react", with(msg, "emoji", "a b"), "invalid_params emoji"},
      {"block", Json{{"entries", Json(std::vector<int>(51, 1))}}, "invalid_params entries"},
      {"contacts", Json{{"q", 5}}, "invalid_params q"},
      {"contacts", Json{{"q", std::string(201, 'q')}}, "invalid_params q"},
      {"send", Json{{"accountId", "acc"}, {"email", {{"to", {"b@example.org"}}, {"attachments", {{{"path", "/etc/passwd"}}}}}}},
       "invalid_params pièces jointes non prises en charge depuis le web"},
      {"send", Json{{"accountId", "acc"}, {"email", {{"to", {"b@example.org"}}, {"inReplyTo", "<a@x>\r\nBcc: x@y"}}}},
       "invalid_params email"},
      {"sendForward", Json{{"accountId", "acc"}, {"email", {{"to", {"b@example.org"}}}}}, "invalid_params accountId"},
      {"sendForward",
       Json{{"accountId", "acc"}, {"email", {{"to", {"b@example.org"}}}}, {"forward", {{"accountId", "acc"}, {"folder", "INBOX"}, {"uid", 1}}}},
       "invalid_params asAttachment"},
      {"saveDraft", Json{{"accountId", "acc"}, {"draft", nullptr}}, "invalid_params draft"},
      {"discardDraft", Json{{"accountId", "acc"}, {"messageId", 5}, {"key", "k"}}, "invalid_params messageId"},
      {"attachment", with(msg, "index", nullptr), "invalid_params index"},
      {"search", Json{{"query", ""}}, "invalid_params query"},
      {"calendarRespond", with(msg, "partstat", "accepted"), "invalid_params partstat"},
      {"calendarSend", Json{{"accountId", "acc"}, {"event", 5}, {"method", "REQUEST"}}, "invalid_params event"},
      // The event is read before the method is checked: an invited person
      // given as the list of the address and a null name passes; a list of
      // the address alone, or an empty one, refuses the whole event.
      {"calendarSend",
       Json{{"accountId", "acc"}, {"event", {{"title", "T"}, {"attendees", Json::array({Json::array({"b@example.org", nullptr})})}}}, {"method", "request"}},
       "invalid_params method"},
      {"calendarSend",
       Json{{"accountId", "acc"}, {"event", {{"title", "T"}, {"attendees", Json::array({Json::array({"b@example.org"})})}}}, {"method", "REQUEST"}},
       "invalid_params event"},
      {"calendarSend",
       Json{{"accountId", "acc"}, {"event", {{"title", "T"}, {"attendees", Json::array({Json::array()})}}}, {"method", "REQUEST"}},
       "invalid_params event"},
      {"calendarStatus", Json{{"accountId", "acc"}, {"eventUid", "e"}, {"folder", "INBOX"}}, "invalid_params uid"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(call(c.method, c.params)), c.refusal) << c.method << " " << c.params.dump();
  // Checked after the whole table, so it covers all the refused calls at once, and the setup
  // before them as well.
  EXPECT_TRUE(sink_->events.empty()) << "a refused call emits nothing";
}

TEST_F(Executor, AFailedDatabaseOpeningIsReportedOnceWithItsCause) {
  // Built by hand instead of through open_store, because no database may be published here: the
  // recorded failure is all the state has to offer.
  handle_ = shim::AppHandle::create(sink_);
  handle_.manage(std::make_shared<state::AppState>(dir_.path()));
  handle_.state<state::AppState>().db->record_open_failure(CoreError::message("disque plein"));
  // The parameters satisfy both the methods that want an account and the one that wants prefs, so
  // the database is the only reason left to refuse. The cause must follow the general text exactly
  // once.
  for (const char* m : {"accounts", "folders", "drafts", "setPrefs"})
    EXPECT_EQ(refusal(call(m, Json{{"accountId", "acc"}, {"prefs", Json::object()}})),
              "failed base indisponible : disque plein")
        << m;
}

TEST_F(Executor, GoogleAccountsAreListedButNeverReached) {
  open_store();
  add_account("acc", 1, false);
  add_account("g1", 2, true);
  add_account("g2", 3, true);
  // Excluded accounts stay in the list with a flag, so the web page can show them and say why they
  // cannot be opened.
  auto accounts = call("accounts", nullptr);
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 3u);
  EXPECT_EQ((*accounts)[1]["excluded"], true);
  EXPECT_EQ((*accounts)[0]["excluded"], false);
  EXPECT_EQ(bridge_excluded_accounts(handle_),
            (Json::array({{{"email", "g1@example.test"}, {"reason", "google_oauth"}},
                          {{"email", "g2@example.test"}, {"reason", "google_oauth"}}})));

  // Only the message address is given, though move also wants a target and react an emoji. The
  // same answer for the whole list means the account is checked before the other parameters.
  const Json message{{"accountId", "g1"}, {"folder", "INBOX"}, {"uid", 1}};
  for (const char* m : {"folders", "emails", "email", "attachment", "thread", "threadPage", "receipts", "unreadExtras",
                        "drafts", "draftLosses", "reactions", "send", "sendForward", "move", "archiveFolder", "delete",
                        "markRead", "flag", "replied", "category", "label", "react", "saveDraft", "discardDraft",
                        "calendarStatus", "calendarRespond", "calendarSend"}) {
    EXPECT_EQ(refusal(call(m, message)), "excluded_account excluded_account") << m;
  }
  // The account is named here in a search, which otherwise runs without one, as a filter; the
  // exclusion holds for it too.
  EXPECT_EQ(refusal(call("search", Json{{"query", "x"}, {"accountId", "g1"}})), "excluded_account excluded_account");
  // The sending account is allowed and the parameters are complete, so the refusal can come only
  // from the account that holds the original message.
  const Json forward_from_google{{"accountId", "acc"},
                                 {"email", {{"to", {"b@example.org"}}}},
                                 {"forward", {{"accountId", "g2"}, {"folder", "INBOX"}, {"uid", 1}, {"asAttachment", true}}}};
  EXPECT_EQ(refusal(call("sendForward", forward_from_google)), "excluded_account excluded_account");
}

// A sent message's receipt summary carries its delivery reports in their
// JSON form: each report's five fields, a missing diagnostic as null.
TEST_F(Executor, ReceiptsCarryTheDeliveryReports) {
  open_store();
  add_account("acc", 1, false);
  // A receipt is requested from bob alone, yet the report for eve is expected in the summary as
  // well: reports are tied to the message, not to the list of people asked.
  ASSERT_TRUE(storage::receipts_requested_save(*db_, "acc", "m1@example.test", {"bob@example.org"}, 10));
  ASSERT_TRUE(storage::delivery_report_upsert(*db_, "acc", "m1@example.test", "bob@example.org", "failed", "5.1.1",
                                              std::string("550 5.1.1 unknown"), 20));
  ASSERT_TRUE(storage::delivery_report_upsert(*db_, "acc", "m1@example.test", "eve@example.org", "delayed", "",
                                              std::nullopt, 30));
  auto r = call("receipts", Json{{"accountId", "acc"}});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  const auto& summary = (*r)[0];
  EXPECT_EQ(summary["messageId"], "m1@example.test");
  // Compared as parsed values, so the order of keys inside a report is free, but the order of the
  // reports is not: bob at 20 comes before eve at 30.
  EXPECT_EQ(summary["deliveries"],
            Json::parse(R"([{"recipient":"bob@example.org","action":"failed","status":"5.1.1",)"
                        R"("diagnostic":"550 5.1.1 unknown","at":20},)"
                        R"({"recipient":"eve@example.org","action":"delayed","status":"","diagnostic":null,"at":30}])"));
}

TEST_F(Executor, PreferencesFromTheWeb) {
  open_store();
  // blockedSenders is stored next to an ordinary preference to show two things: reading leaves it
  // out, and a later write from the web does not lose it.
  ASSERT_TRUE(storage::kv_setting_set(*db_, "prefs", R"({"blockedSenders":["x@y"],"replyPosition":"top"})"));
  EXPECT_EQ(call("prefs", nullptr), (Json{{"replyPosition", "top"}}));

  // A known preference with a bad value is refused under its own name. When no known name is
  // present at all, the refusal names prefs as a whole.
  EXPECT_EQ(refusal(call("setPrefs", Json{{"prefs", {{"replyPosition", "middle"}}}})), "invalid_params replyPosition");
  EXPECT_EQ(refusal(call("setPrefs", Json{{"prefs", {{"unknownThing", true}}}})), "invalid_params prefs");
  // Looked at before the accepted call, so that the single event and single sync request counted
  // further down can belong only to that call.
  EXPECT_TRUE(events("sync:changed").empty());
  EXPECT_EQ(sync_requests_, 0);

  // An unknown name beside a known one is not an error: conversations is stored and other is
  // dropped, as the stored value shows at the end.
  EXPECT_EQ(call("setPrefs", Json{{"prefs", {{"conversations", true}, {"other", 1}}}}), (Json{{"ok", true}}));
  const auto changed = events("sync:changed");
  ASSERT_EQ(changed.size(), 1u);
  // Compared as raw text, so the order of the fields and the absence of spaces matter here, unlike
  // in the parsed comparisons.
  EXPECT_EQ(changed.front(),
            R"({"pushed":0,"pulled":0,"accountsChanged":[],"accountsDeleted":[],"signaturesChanged":false,)"
            R"("prefsChanged":true,"modelChanged":false,"undecryptable":0})");
  EXPECT_EQ(sync_requests_, 1);
  auto stored = storage::kv_setting_get(*db_, "prefs");
  // Two layers are checked: whether the read worked, and whether the setting exists. Hence the
  // double dereference below.
  ASSERT_TRUE(stored && *stored);
  // The new value is merged into the old object: replyPosition and the hidden blockedSenders are
  // still there.
  EXPECT_EQ(Json::parse(**stored),
            (Json{{"blockedSenders", {"x@y"}}, {"conversations", true}, {"replyPosition", "top"}}));
}

// A conversation read from the cache: one entry per message, every copy of
// it listed (labels only on a copy that has some), the zone offset only
// when the message carries one, the conversation's id on each message.
TEST_F(Executor, ConversationsComeInTheirRecordForm) {
  open_store();
  add_account("acc", 1, false);
  // Writes one envelope to the cache with no server involved. The parent is the message id this
  // one replies to, which links the rows into a conversation.
  const auto put = [&](std::uint32_t uid, const char* mid, const char* subject, std::int64_t at,
                       std::optional<std::string> parent, const char* folder) {
    records::MailListItem m;
    m.uid = uid;
    m.messageId = mid;
    m.subject = subject;
    m.receivedAt = at;
    m.inReplyTo = std::move(parent);
    ASSERT_TRUE(storage::envelopes_upsert(*db_, "acc", folder, m));
  };
  // Three rows but two messages: uid 2 in INBOX and uid 7 in Archive share a message id, so they
  // must come back as one entry with two copies.
  put(1, "<a@x>", "Plan", 100, std::nullopt, "INBOX");
  put(2, "<b@x>", "Re: Plan", 200, "<a@x>", "INBOX");
  put(7, "<b@x>", "Re: Plan", 200, "<a@x>", "Archive");
  {
    // The braces limit the lock to these two statements, so it is released before the storage
    // calls that follow use the same database.
    auto g = db_->lock();
    // Only the Archive copy gets an offset. The merged entry is still expected to carry it, so the
    // value may come from any copy and not just the first.
    ASSERT_TRUE(g->exec("UPDATE emails_cache SET meta_json = '{\"tzOffset\":60}' WHERE uid = 7"));
    // The cache id is account, folder and uid joined by colons, and has to match the row stored
    // for uid 1 for the label to show up.
    ASSERT_TRUE(g->exec("INSERT INTO email_labels (cache_id, label_id, source) VALUES ('acc:INBOX:1', 'z', 'user')"));
  }
  // Runs once the envelopes are in, since the conversation ids are worked out from the stored
  // rows.
  ASSERT_TRUE(storage::assign_conversations(*db_, "acc"));
  // Used only to learn the conversation's id: it is the first half of the pair found under uid 1,
  // and both calls below need it.
  auto sizes = storage::thread_sizes(*db_, "acc", "INBOX", {1});
  ASSERT_TRUE(sizes && sizes->contains(1));
  const std::string t = sizes->at(1).first;

  auto whole = call("thread", Json{{"accountId", "acc"}, {"threadId", t}});
  ASSERT_TRUE(whole) << refusal(whole);
  ASSERT_EQ(whole->size(), 2u) << whole->dump();
  const Json& first = (*whole)[0];
  const Json& second = (*whole)[1];
  EXPECT_EQ(first["copies"], Json::parse(R"([{"folder":"INBOX","labels":["z"],"uid":1}])"));
  EXPECT_FALSE(first.contains("tzOffset")) << first.dump();
  EXPECT_EQ(second["copies"], Json::parse(R"([{"folder":"INBOX","uid":2},{"folder":"Archive","uid":7}])"));
  EXPECT_EQ(second["tzOffset"], 60);
  for (const auto& m : *whole) EXPECT_EQ(m["threadId"], t) << m.dump();

  // With a limit of one, the page holds the latest message and counts the other as earlier. The
  // message must equal the one from the whole conversation, so both methods share one form.
  auto page = call("threadPage", Json{{"accountId", "acc"}, {"threadId", t}, {"limit", 1}});
  ASSERT_TRUE(page) << refusal(page);
  EXPECT_EQ((*page)["earlier"], 1);
  ASSERT_EQ((*page)["messages"].size(), 1u);
  EXPECT_EQ((*page)["messages"][0], second);
}

TEST_F(Executor, ReactionsCarryTheirTime) {
  open_store();
  add_account("acc", 1, false);
  // The id is saved and asked for with angle brackets but comes back as t@x without them. The
  // sender is the account's own address, because this is a reaction it sent.
  ASSERT_TRUE(storage::reaction_sent_save(*db_, "acc", "<t@x>", {"🎉"}, 250));
  auto r = call("reactions", Json{{"accountId", "acc"}, {"messageIds", Json::array({"<t@x>"})}});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(*r, Json::parse(R"([{"target":"t@x","emoji":["🎉"],"fromAddr":"acc@example.test","fromName":null,"at":250}])"))
      << r->dump();
  // An empty list of ids is a valid question with an empty answer, not a missing parameter.
  auto none = call("reactions", Json{{"accountId", "acc"}, {"messageIds", Json::array()}});
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_EQ(*none, Json::array());
}

// ---- against Dovecot ----

class ExecutorOnDovecot : public Executor {
 protected:
  // The certificate path is set before the first connection, so that TLS accepts the private
  // server's certificate. If the server does not start, the reason is shown and the test body does
  // not run.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    open_store();
    records::Account a;
    a.id = "acc";
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = server_->imaps_port();
    a.createdAt = 1;
    ASSERT_TRUE(storage::account_insert(*db_, a));
    // Stored under the account's id, and only after open_store has put the in-memory keyring in
    // place; otherwise the password would go to whichever backend was there before.
    ASSERT_TRUE(keyring::secret_set("acc", DovecotServer::password));
  }

  // Puts a message in INBOX through an IMAP session of its own. The mailbox starts empty, so the
  // first message added gets uid 1, the number the tests ask for.
  void append(const std::string& raw) {
    // The coroutine reports success as a bool because fatal assertions expand to a plain return,
    // which a coroutine does not allow; the assertion is made outside it.
    auto r = shim::block_on([&]() -> asio::awaitable<bool> {
      imap::ImapTarget target{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
      const imap::SessionCredential cred{imap::SessionCredential::Password{DovecotServer::password}};
      auto c = co_await imap::connect_imap(target, cred);
      if (!c) co_return false;
      auto added = co_await c->append("INBOX", "()", std::nullopt, raw, 5s);
      (void)co_await c->logout(5s);
      co_return added.has_value();
    });
    ASSERT_TRUE(r && *r);
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
};

// Builds a multipart message with a short text and one attachment per entry, in the order given,
// so the position in contents is the index that the attachment method expects.
std::string with_attachments(const std::vector<std::string>& contents) {
  std::string raw =
      "From: Bob <bob@example.org>\r\nTo: alice@example.test\r\nSubject: files\r\nMessage-ID: <f@example.org>\r\n"
      "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n";
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto b64 = base::text::base64_encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents[i].data()), contents[i].size()));
    raw += "--b\r\nContent-Type: application/octet-stream; name=f" + std::to_string(i) +
           ".bin\r\nContent-Disposition: attachment; filename=f" + std::to_string(i) +
           ".bin\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // Cuts the base64 into lines of 76 characters, the longest MIME allows; substr shortens the
    // last one by itself. Standard base64 has no hyphen, so no line can be taken for the boundary.
    for (std::size_t p = 0; p < b64.size(); p += 76) raw += b64.substr(p, 76) + "\r\n";
  }
  return raw + "--b--\r\n";
}

TEST_F(ExecutorOnDovecot, AnAttachmentTravelsInChunksFetchedOnce) {
  std::string big(150000, '\0');
  // The factor is odd, so the low byte goes through all 256 values before repeating: the content
  // holds zeros, line breaks and bytes above 127, which a text-minded path would damage.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) & 0xff);
  append(with_attachments({big, "small"}));
  const Json base{{"accountId", "acc"}, {"folder", "INBOX"}, {"uid", 1}, {"index", 0}};
  // Works on a copy of base, so offset and index from one request do not leak into the next.
  auto chunk = [&](std::uint32_t offset, int index = 0) {
    Json p = base;
    p["offset"] = offset;
    p["index"] = index;
    return call("attachment", p);
  };
  std::string joined;
  // 150000 bytes make two full chunks of 65536 and a rest of 150000 - 131072 = 18928, and only
  // that last one is marked done.
  const struct {
    std::uint32_t offset;
    std::size_t bytes;
    bool done;
  } steps[] = {{0, 65536, false}, {65536, 65536, false}, {131072, 18928, true}};
  for (const auto& s : steps) {
    auto r = chunk(s.offset);
    ASSERT_TRUE(r) << refusal(r);
    auto bytes = base::text::base64_decode((*r)["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), s.bytes);
    EXPECT_EQ((*r)["size"], 150000);
    EXPECT_EQ((*r)["offset"], s.offset);
    EXPECT_EQ((*r)["done"], s.done);
    joined.append(bytes->begin(), bytes->end());
  }
  EXPECT_EQ(joined, big);
  EXPECT_FALSE(session_->slot) << "the last chunk empties the slot";

  // An offset equal to the size is still valid and yields an empty last chunk; one byte further is
  // refused.
  auto at_end = chunk(150000);
  ASSERT_TRUE(at_end);
  EXPECT_EQ((*at_end)["data"], "");
  EXPECT_EQ((*at_end)["done"], true);
  // The finished download emptied the slot, so it is filled again here; without this, the check
  // after the refused offset would prove nothing.
  ASSERT_TRUE(chunk(0));
  EXPECT_EQ(refusal(chunk(150001)), "invalid_params offset");
  EXPECT_TRUE(session_->slot) << "a refused offset keeps the attachment";

  // The slot still holds attachment 0 at this point, so the right answer for index 1 shows that a
  // kept attachment is not handed out for another one. Its five bytes fit in a single chunk.
  auto other = chunk(0, 1);
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)["data"], "c21hbGw=");
  EXPECT_EQ((*other)["done"], true);
}

TEST_F(ExecutorOnDovecot, ResultsAreWrittenAsTheRecordsWriterWritesThem) {
  append(with_attachments({"x"}));
  // Has to come first: it brings the message from the server into the cache, which the direct read
  // below then compares with.
  auto listed = call("emails", Json{{"accountId", "acc"}, {"folder", "INBOX"}});
  ASSERT_TRUE(listed) << refusal(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["subject"], "files");
  auto cached = test::run([&] {
    return core::commands::messages::list_cached_emails(handle_.state<state::AppState>(), "acc", "INBOX", 0u);
  });
  ASSERT_TRUE(cached);
  // The bridge's answer must equal what the records' writer makes of the same cached rows, so a
  // field renamed or dropped on one side only is caught.
  EXPECT_EQ(*listed, records::to_json_value(*cached));

  auto folders = call("folders", Json{{"accountId", "acc"}});
  ASSERT_TRUE(folders) << refusal(folders);
  EXPECT_FALSE(folders->empty());
  EXPECT_TRUE((*folders)[0].contains("name")) << folders->dump();

  auto detail = call("email", Json{{"accountId", "acc"}, {"folder", "INBOX"}, {"uid", 1}});
  ASSERT_TRUE(detail) << refusal(detail);
  EXPECT_EQ((*detail)["subject"], "files");

  // A core failure keeps the core's own text.
  const auto moved = refusal(call("move", Json{{"accountId", "acc"}, {"folder", "INBOX"}, {"uid", 1}, {"target", "Nowhere"}}));
  // Only the start is compared, because the words after it depend on the server. The prefix shows
  // that the command did run and failed in the mail layer, not in the parameter checks.
  EXPECT_TRUE(moved.starts_with("failed IMAP: ")) << moved;
}

}  // namespace
}  // namespace kelv::bridge
