#include "core/api/image_tokens.h"

#include <gtest/gtest.h>

#include "core/api/token_week.h"
#include "core/records/codec.h"
#include "core/storage/features/images.h"
#include "core/storage/db/sqlite.h"
#include "base/text/base64.h"
#include "service_fixture.h"
#include "support/blind_rsa_signer.h"
#include "support/log_capture.h"

namespace kelv::core::api {
namespace {

using test::api::ServiceTest;

class TokenStock : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    maker.set_token_week(week);
  }
  TokenRefill refill() {
    return run([this]() { return refill_image_tokens(db, week); });
  }
  std::vector<std::string> stored_tokens(std::int64_t w) {
    std::vector<std::string> out;
    while (auto t = *storage::image_token_take(*db, w)) out.push_back(*t);
    (void)storage::image_token_store(*db, w, out);
    return out;
  }
  const std::int64_t week = 1704067200;  // a Monday
};

TEST_F(TokenStock, RefillsDropsOldWeeksAndEveryTokenVerifies) {
  ASSERT_TRUE(storage::image_token_store(*db, week - 7 * 86400, {"old-1", "old-2"}));
  std::vector<std::string> nineteen;
  for (int i = 0; i < 19; ++i) nineteen.push_back("t" + std::to_string(i));
  ASSERT_TRUE(storage::image_token_store(*db, week, nineteen));
  // 19 stored, batch max 50: 21 requested.
  auto r = refill();
  EXPECT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.stored, 21);
  EXPECT_EQ(maker.blinded_requested(), 21u);
  EXPECT_EQ(*storage::image_token_count(*db, week - 7 * 86400), 0);
  EXPECT_EQ(*storage::image_token_count(*db, week), 40);
  int verified = 0;
  for (const auto& t : stored_tokens(week)) verified += test::MakerStandIn::token_verifies(t);
  EXPECT_EQ(verified, 21);

  // 40 stored: the key is asked for, no token is.
  auto full = refill();
  EXPECT_EQ(full.stored, 0);
  EXPECT_EQ(maker.blinded_requested(), 21u);
  EXPECT_EQ(maker.api.hits("/v1/tokens/key"), 2u);
}

TEST_F(TokenStock, QuietEndings) {
  // The service is still on last week: nothing requested, nothing dropped.
  ASSERT_TRUE(storage::image_token_store(*db, week - 7 * 86400, {"old"}));
  maker.set_token_week(week - 7 * 86400);
  auto behind = refill();
  EXPECT_FALSE(behind.error);
  EXPECT_EQ(behind.stored, 0);
  EXPECT_EQ(*storage::image_token_count(*db, week - 7 * 86400), 1);
  // Batch max smaller than the gap.
  maker.set_token_week(week);
  maker.set_batch_max(5);
  EXPECT_EQ(refill().stored, 5);
  // A limit past 32 bits is read as announced: the stock's room is taken.
  maker.set_batch_max(std::numeric_limits<std::uint64_t>::max());
  const auto wide = refill();
  EXPECT_FALSE(wide.error) << *wide.error;
  EXPECT_EQ(wide.stored, 35);
  // No credential: no request at all.
  ASSERT_TRUE(keyring::api_key_delete());
  const auto before = maker.api.requests().size();
  auto none = refill();
  EXPECT_FALSE(none.error);
  EXPECT_EQ(maker.api.requests().size(), before);
}

// A signing answer that is not JSON ends the run with the reader's own
// account of what is wrong, and stores nothing.
TEST_F(TokenStock, UnreadableSigningAnswerGivesTheReadersText) {
  for (const char* body : {"not json", "{\"blindSignatures\": [", ""}) {
    maker.api.route("/v1/tokens", test::reply(200, {}, body));
    auto r = refill();
    ASSERT_TRUE(r.error) << body;
    EXPECT_EQ(*r.error, records::read_json<records::Json>(std::string_view(body)).error().text()) << body;
    EXPECT_EQ(r.stored, 0) << body;
  }
  EXPECT_EQ(*storage::image_token_count(*db, week), 0);
}

// The task's log: the count of a run that went through, and only the
// warning when an error cut the run short, even after some tokens went in.
TEST_F(TokenStock, TheTaskLogsTheCountOnlyForARunThatWentThrough) {
  auto key = test::blind_rsa::load_rfc9474_vector();
  struct Case {
    const char* name;
    bool cut;  // the second signature is not a text
    std::int64_t stored;
    const char* line;
  } cases[] = {{"whole", false, 40, "info 40 jetons anonymes retirés"},
               {"cut", true, 1, "warning jetons anonymes non retirés : signature illisible"}};
  // The task reads the week from the clock.
  const std::int64_t now = token_week_start(std::chrono::system_clock::now());
  maker.set_token_week(now);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(storage::image_tokens_discard_other_weeks(*db, 0));
    if (c.cut) {
      maker.api.route("/v1/tokens", [&key](const test::StandInRequest& req) {
        const auto body = nlohmann::json::parse(req.body);
        auto first = base::text::base64url_decode(body["blinded"][0].get<std::string>());
        const auto sig = test::blind_rsa::server_sign(*first, key["d"], key["n"]);
        return test::reply(200, {},
                           nlohmann::json{{"blindSignatures", {base::text::base64url_encode(sig), 7}}}.dump());
      });
    }
    test::LogCapture log("api", spdlog::level::info);
    run([this]() -> asio::awaitable<bool> {
      co_await image_token_task(db, std::chrono::seconds(0));
      co_return true;
    });
    EXPECT_EQ(*storage::image_token_count(*db, now), c.stored);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace kelv::core::api
