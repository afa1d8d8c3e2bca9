// The connection report: one outcome gives exactly one of auth_failed,
// reachability, or reachability then server_refused, each payload with every
// member and nothing else.
#include <gtest/gtest.h>

#include "core/sync/account_status.h"

#include <filesystem>

#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::sync {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

TEST(AccountStatusReport, OneOutcomeOneShape) {
  records::Account account;
  account.id = "cpt-é";
  account.email = "zoë@exemple.fr";
  struct Case {
    const char* what;
    AccountStatus status;
    Events want;
  } const cases[] = {
      {"reached", AccountStatus::Reachable,
       {{"mail:reachability", R"({"accountId":"cpt-é","email":"zoë@exemple.fr","reachable":true})"}}},
      {"not reached", AccountStatus::Unreachable,
       {{"mail:reachability", R"({"accountId":"cpt-é","email":"zoë@exemple.fr","reachable":false})"}}},
      {"credentials refused", AccountStatus::RefusedCredentials,
       {{"mail:auth_failed", R"({"accountId":"cpt-é","email":"zoë@exemple.fr","side":"incoming"})"}}},
      {"refused", AccountStatus::Refused,
       {{"mail:reachability", R"({"accountId":"cpt-é","email":"zoë@exemple.fr","reachable":true})"},
        {"mail:server_refused",
         R"({"accountId":"cpt-é","email":"zoë@exemple.fr","certificate":false,"message":"too many connections"})"}}},
      {"certificate refused, certificate unknown", AccountStatus::RefusedCertificate,
       {{"mail:reachability", R"({"accountId":"cpt-é","email":"zoë@exemple.fr","reachable":true})"},
        {"mail:server_refused",
         R"({"accountId":"cpt-é","email":"zoë@exemple.fr","certificate":true,"message":"too many connections"})"}}},
  };
  for (const auto& c : cases) {
    auto sink = std::make_shared<test::EventRecorder>();
    const auto app = shim::AppHandle::create(sink);
    report_account_status(app, account, c.status, "too many connections");
    EXPECT_EQ(sink->events, c.want) << c.what;
  }
}

// Members go out in the order the receivers are told: accountId, email,
// certificate, message, and a known certificate's facts after those.
TEST(AccountStatusReport, ServerRefusedMembersInTheirOrder) {
  records::Account account;
  account.id = "a1";
  account.email = "me@example.org";
  auto sink = std::make_shared<test::EventRecorder>();
  const auto app = shim::AppHandle::create(sink);
  report_account_status(app, account, AccountStatus::RefusedCertificate, "unknown issuer",
                        net::RefusedCertificate{"ab:cd", false}, true);
  ASSERT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[1].second,
            R"({"accountId":"a1","email":"me@example.org","certificate":true,"message":"unknown issuer",)"
            R"("fingerprint":"ab:cd","side":"smtp","pinned":""})");
}

// Each server's refusal of the credentials is its own: the refusal names
// the server, and only that server's acceptance ends it. The account stays
// refused while the other server still refuses, and an acceptance with no
// refusal to end says nothing.
TEST(AccountStatusReport, EachServerEndsOnlyItsOwnCredentialRefusal) {
  records::Account account;
  account.id = "a1";
  account.email = "me@example.org";
  auto sink = std::make_shared<test::EventRecorder>();
  auto app = shim::AppHandle::create(sink);
  auto state = std::make_shared<state::AppState>(std::filesystem::temp_directory_path() / "kelv-account-status");
  app.manage(state);
  report_account_status(app, account, AccountStatus::RefusedCredentials, "", std::nullopt, /*outgoing=*/true);
  report_account_status(app, account, AccountStatus::RefusedCredentials, "", std::nullopt, /*outgoing=*/false);
  struct Step {
    const char* what;
    bool outgoing;
    Events want;
    bool refused_after;
  } const steps[] = {
      {"the outgoing server accepts", true,
       {{"mail:auth_accepted", R"({"accountId":"a1","email":"me@example.org","side":"smtp","refused":true})"}}, true},
      {"it accepts again", true, {}, true},
      {"the incoming server accepts", false,
       {{"mail:auth_accepted", R"({"accountId":"a1","email":"me@example.org","side":"incoming","refused":false})"}},
       false},
  };
  ASSERT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[0].second, R"({"accountId":"a1","email":"me@example.org","side":"smtp"})");
  EXPECT_EQ(sink->events[1].second, R"({"accountId":"a1","email":"me@example.org","side":"incoming"})");
  for (const auto& step : steps) {
    sink->events.clear();
    report_credentials_accepted(app, account, step.outgoing);
    EXPECT_EQ(sink->events, step.want) << step.what;
    EXPECT_EQ(state->credentials_refused("a1"), step.refused_after) << step.what;
  }
}

// A server that answered anyone (a folder read, the queue's replay) ends
// an unreachable report at once, with the watcher's own words; once only,
// and nothing when there is no such report to end: none was made, the
// watcher reported the server back since, or it refused, which is an
// answer too.
TEST(AccountStatusReport, AnAnswerEndsAnUnreachableReportOnce) {
  test::TempDir dir;
  auto sink = std::make_shared<test::EventRecorder>();
  auto app = shim::AppHandle::create(sink);
  auto state = std::make_shared<state::AppState>(dir.path());
  app.manage(state);
  auto db = storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  ASSERT_TRUE(state->db->publish(*db));
  records::Account account;
  account.id = "a1";
  account.email = "me@example.org";
  account.imapHost = account.smtpHost = "127.0.0.1";
  ASSERT_TRUE(storage::account_insert(**db, account));
  const Events back = {{"mail:reachability", R"({"accountId":"a1","email":"me@example.org","reachable":true})"}};
  const struct {
    const char* what;
    std::vector<AccountStatus> reported;
    Events want;
  } cases[] = {
      {"no report before", {}, {}},
      {"reported unreachable", {AccountStatus::Unreachable}, back},
      {"reported back since", {AccountStatus::Unreachable, AccountStatus::Reachable}, {}},
      {"refusing since", {AccountStatus::Unreachable, AccountStatus::Refused}, {}},
      {"refusing the credentials since", {AccountStatus::Unreachable, AccountStatus::RefusedCredentials}, {}},
  };
  for (const auto& c : cases) {
    for (const auto status : c.reported) report_account_status(app, account, status, "");
    sink->events.clear();
    report_account_answered(app, account.id);
    report_account_answered(app, account.id);
    EXPECT_EQ(sink->events, c.want) << c.what;
  }
}

}  // namespace
}  // namespace kelv::core::sync
