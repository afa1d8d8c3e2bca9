/*
 * Feeds runs of connection outcomes to `watch_backoff_next` and compares the wait and the status
 * it returns. A `WatchBackoff` carries the delay, the failure streak and the short-session count
 * from one call to the next, so an expected value depends on the steps before it.
 * `watch_backoff_connected` clears part of that state and tells whether the connection is news.
 * The last test pins the exact debug texts of outcomes and durations.
 */
#include <gtest/gtest.h>

#include "core/sync/watch_backoff.h"

namespace kelv::core::sync {
namespace {

using namespace std::chrono_literals;
using D = shim::Clock::Duration;
using O = WatchOutcome;

O unreachable(bool timeout = false) { return {O::Unreachable{timeout}}; }
O rejected(bool cert = false) { return {O::Rejected{cert}}; }
O dropped(std::chrono::milliseconds held) { return {O::Dropped{held}}; }

struct Step {
  O outcome;
  D wait;
  // Empty means the step must report nothing; it is compared too, so a repeated report fails as
  // surely as a missing one.
  std::optional<AccountStatus> status;
};

TEST(WatchBackoff, WaitsAndStatusesFollowTheRunOfOutcomes) {
  const auto S3 = AccountStatus::Unreachable;
  struct Case {
    const char* name;
    // Order matters within a case: in the rejected one, two rejections, a third and an unreachable
    // server wait 5, 10, 20 and 40 s, because the kinds share one delay. The next unreachable
    // waits 80 s and limits the stored delay to 120 s, where the following rejection goes on.
    std::vector<Step> steps;
  } cases[] = {
      {"server down: silent once, reported once, capped at 120 s",
       {{unreachable(), 5s, {}},
        {unreachable(), 10s, S3},
        {unreachable(), 20s, {}},
        {unreachable(), 40s, {}},
        {unreachable(), 80s, {}},
        {unreachable(), 120s, {}},
        {unreachable(), 120s, {}}}},
      {"three time-outs in a row raise the cap to 900 s",
       {{unreachable(true), 5s, {}},
        {unreachable(true), 10s, S3},
        {unreachable(true), 20s, {}},
        {unreachable(true), 40s, {}},
        {unreachable(true), 80s, {}},
        {unreachable(true), 160s, {}},
        {unreachable(true), 320s, {}},
        {unreachable(true), 640s, {}},
        {unreachable(true), 900s, {}},
        {unreachable(false), 120s, {}}}},
      {"rejected: reported once with the certificate flag, up to 900 s",
       {{rejected(true), 5s, AccountStatus::RefusedCertificate},
        {rejected(true), 10s, {}},
        {rejected(false), 20s, {}},
        {unreachable(), 40s, {}},
        {unreachable(), 80s, S3},
        {rejected(false), 120s, AccountStatus::Refused},
        {rejected(false), 240s, {}}}},
      {"short sessions back off 5, 10 ... 640 then 900",
       {{dropped(59s), 5s, {}},
        {dropped(59s), 10s, {}},
        {dropped(1s), 20s, {}},
        {dropped(1s), 40s, {}},
        {dropped(1s), 80s, {}},
        {dropped(1s), 160s, {}},
        {dropped(1s), 320s, {}},
        {dropped(1s), 640s, {}},
        {dropped(1s), 900s, {}},
        {dropped(1s), 900s, {}},
        {dropped(60s), 5s, {}},
        {dropped(30s), 5s, {}}}},
      {"a long session resets the delay and the reports",
       {{unreachable(), 5s, {}},
        {unreachable(), 10s, S3},
        {dropped(10min), 5s, {}},
        {unreachable(), 10s, {}},
        {unreachable(), 20s, S3}}},
  };
  for (const auto& c : cases) {
    // A new state for each case, kept across its steps.
    WatchBackoff b;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& s = c.steps[i];
      auto d = watch_backoff_next(b, s.outcome, false);
      EXPECT_EQ(d.kind, WaitDecision::Kind::Wait) << c.name << " step " << i;
      EXPECT_EQ(d.wait, s.wait) << c.name << " step " << i;
      EXPECT_EQ(d.status, s.status) << c.name << " step " << i;
    }
  }
}

TEST(WatchBackoff, CredentialsStopStoppingWinsAndConnectingStartsOver) {
  WatchBackoff b;
  (void)watch_backoff_next(b, unreachable(), false);
  auto d = watch_backoff_next(b, {O::Credentials{}}, false);
  EXPECT_EQ(d.kind, WaitDecision::Kind::NoRetry);
  EXPECT_EQ(d.status, AccountStatus::RefusedCredentials);
  // `delay` holds the next wait, not the last one: the unreachable outcome waited 5 s and doubled
  // it to 10 s.
  EXPECT_EQ(b.delay, 10s) << "refused credentials leave the back-off alone";

  for (const O& o : {unreachable(), rejected(), dropped(1s), O{O::Credentials{}}}) {
    WatchBackoff s;
    // A streak no other step would leave at 5 shows that stopping returns before the state is
    // touched, whatever the outcome.
    s.unreachable_streak = 5;
    auto stop = watch_backoff_next(s, o, true);
    EXPECT_EQ(stop.kind, WaitDecision::Kind::Stop);
    EXPECT_FALSE(stop.status);
    EXPECT_EQ(s.unreachable_streak, 5u);
  }

  WatchBackoff fresh;
  EXPECT_TRUE(watch_backoff_connected(fresh)) << "the first connection reports reachable";
  // Nothing failed since the last call, so there is no change to report.
  EXPECT_FALSE(watch_backoff_connected(fresh));
  (void)watch_backoff_next(fresh, dropped(1s), false);
  (void)watch_backoff_next(fresh, unreachable(), false);
  (void)watch_backoff_next(fresh, unreachable(), false);
  EXPECT_TRUE(watch_backoff_connected(fresh)) << "after an unreachable report";
  // Connecting undoes the two unreachable outcomes, whose doubling had moved the delay on from 5
  // s.
  EXPECT_EQ(fresh.delay, 5s);
  EXPECT_EQ(fresh.unreachable_streak, 0u);
  EXPECT_EQ(fresh.short_sessions, 1u) << "short sessions survive a connection";
}

TEST(WatchBackoff, DebugTexts) {
  EXPECT_EQ(outcome_debug_text(unreachable(true)), "Unreachable { timeout: true }");
  EXPECT_EQ(outcome_debug_text(rejected(false)), "Rejected { certificate: false }");
  EXPECT_EQ(outcome_debug_text(dropped(59s)), "Dropped { held: 59s }");
  EXPECT_EQ(outcome_debug_text({O::Credentials{}}), "Credentials");
  // Fractions stay in seconds from one second up, smaller values turn to milliseconds, and 900 s
  // is not turned into minutes.
  EXPECT_EQ(duration_debug_text(1500ms), "1.5s");
  EXPECT_EQ(duration_debug_text(250ms), "250ms");
  EXPECT_EQ(duration_debug_text(900s), "900s");
}

}  // namespace
}  // namespace kelv::core::sync
