// Export, import in batches and removal against a loopback lists service.
#include "core/lists/list_management.h"

#include "core/api/lists_errors.h"
#include "core/lists/domain_check.h"

#include <gtest/gtest.h>

#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::core::lists {
namespace {

namespace asio = boost::asio;

class ListManagement : public ::testing::Test {
 protected:
  test::HttpStandIn server;
  // Built from server.url(), so server has to stay declared above it: members are initialised in
  // the order of their declaration.
  ListsSession session{{server.url(""), "tok"}, api::build_lists_http_client(), 1};

  // T cannot be deduced from a lambda, so callers name it. The check is an EXPECT because an
  // ASSERT needs a function returning void.
  template <class T>
  T run(std::function<asio::awaitable<T>()> f) {
    auto r = shim::block_on(std::move(f));
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
  }
};

TEST_F(ListManagement, ImportGoesInBatchesAndStopsAtTheFirstFailure) {
  std::vector<ImportRow> rows;
  for (int i = 0; i < 4500; ++i) rows.push_back({"p" + std::to_string(i) + "@example.net", std::nullopt});
  rows[0].name = "Première";
  std::vector<std::size_t> batch_sizes;
  // Zero means no failure: the handler compares it with the number of batches so far, which is at
  // least 1 by then.
  int fail_at = 0;
  server.route("/v1/lists/l1/import", [&](const test::StandInRequest& req) {
    const auto body = nlohmann::json::parse(req.body);
    // The size is noted before the answer is chosen, so a refused batch is counted as well.
    batch_sizes.push_back(body["rows"].size());
    if (static_cast<int>(batch_sizes.size()) == fail_at) return test::reply(400, {}, R"({"error":"list_full"})");
    // No "full" field: counts 0.
    return test::reply(200, {}, R"({"added":5,"pending":1,"duplicates":2,"suppressed":0,"invalid":"x"})");
  });
  auto all = run<ImportOutcome>([&]() { return import_list_subscribers(session, "l1", rows, "salon 2025", true); });
  EXPECT_EQ(batch_sizes, (std::vector<std::size_t>{2000, 2000, 500}));
  EXPECT_FALSE(all.error);
  // Three batches add up: 3 × 5 added, 3 × 1 pending and 3 × 2 duplicates. "invalid" holds a
  // string where a number belongs and counts as 0, like the absent field.
  EXPECT_EQ(all.totals, (ImportTotals{15, 3, 6, 0, 0, 0}));
  const auto first = nlohmann::json::parse(server.requests()[0].body);
  EXPECT_EQ(first["consentSource"], "salon 2025");
  EXPECT_EQ(first["confirm"], true);
  EXPECT_EQ(first["rows"][0], (nlohmann::json{{"email", "p0@example.net"}, {"name", "Première"}}));
  // A row without a name sends the field as null.
  EXPECT_TRUE(first["rows"][1]["name"].is_null());

  // fail_at is compared with the size of this vector, so it must start empty for 2 to mean the
  // second batch of this import.
  batch_sizes.clear();
  fail_at = 2;
  auto broken = run<ImportOutcome>([&]() { return import_list_subscribers(session, "l1", rows, "salon", false); });
  EXPECT_EQ(batch_sizes.size(), 2u);
  EXPECT_EQ(broken.error.transform([](const CoreError& e) { return e.text(1); }), "this list has reached its maximum size");
  // The totals keep what the first batch achieved, so the caller can report a partial import along
  // with the error.
  EXPECT_EQ(broken.totals, (ImportTotals{5, 1, 2, 0, 0, 0}));

  batch_sizes.clear();
  // With no rows there is no batch, and therefore no request at all.
  auto none = run<ImportOutcome>([&]() { return import_list_subscribers(session, "l1", {}, "salon", false); });
  EXPECT_TRUE(batch_sizes.empty());
  EXPECT_EQ(none.totals, ImportTotals{});
}

TEST_F(ListManagement, ExportStartsWithAByteOrderMark) {
  server.route("/v1/lists/l1/export.csv", test::reply(200, {{"Content-Type", "text/csv"}}, "email,name\r\né@x.fr,É\r\n"));
  auto csv = run<Result<std::string>>([&]() { return export_list_subscribers(session, "l1"); });
  ASSERT_TRUE(csv);
  // The service's body has no mark; the export adds it. The literal is split in two because a hex
  // escape takes in every hex digit that follows, and the "e" of "email" is one.
  EXPECT_EQ(*csv, "\xEF\xBB\xBF" "email,name\r\né@x.fr,É\r\n");
}

// An answer whose head came but whose body was cut short is not an
// unreachable service: an accepted one is unreadable, a refusal keeps its
// status.
TEST_F(ListManagement, AnswersCutShortAfterTheirHead) {
  auto cut = [](int status) {
    auto r = test::reply(status, {{"Content-Type", "text/csv"}}, "email,name\r\n");
    // The head announces 4096 bytes while the body has 12, so the client sees the connection end
    // too early.
    r.announced_length = 4096;
    return r;
  };
  server.route("/v1/lists/l1/export.csv", cut(200));
  server.route("/v1/lists/l2/export.csv", cut(403));
  server.route("/v1/lists/l1/import", cut(200));
  auto accepted = run<Result<std::string>>([&]() { return export_list_subscribers(session, "l1"); });
  ASSERT_FALSE(accepted);
  EXPECT_TRUE(accepted.error().text(1).starts_with("unreadable export: ")) << accepted.error().text(1);
  auto refused = run<Result<std::string>>([&]() { return export_list_subscribers(session, "l2"); });
  ASSERT_FALSE(refused);
  // The body with the error code is lost, so the expected text is the one for an empty code and
  // status 403.
  EXPECT_EQ(refused.error().text(), api::lists_error_message("", 403, 1));
  auto imported = run<ImportOutcome>(
      [&]() { return import_list_subscribers(session, "l1", {{"a@x.fr", std::nullopt}}, "salon", false); });
  // The 200 status alone does not make the import a success: without readable counts, it is
  // reported as an error.
  ASSERT_TRUE(imported.error);
  EXPECT_TRUE(imported.error->text(1).starts_with("unreadable response from the lists service: ")) << imported.error->text(1);
}

TEST_F(ListManagement, RemovalAndIdsRefusedBeforeAnyRequest) {
  server.route("/v1/lists/l1/subscribers/s1/unsubscribe", test::reply(204));
  server.route("/v1/lists/l1/subscribers/s1", test::reply(200));
  // The two removals differ in method and path: Unsubscribe posts to a sub-path of the subscriber,
  // Delete uses DELETE on the subscriber itself.
  ASSERT_TRUE(run<Result<void>>([&]() { return remove_list_subscriber(session, "l1", "s1", Removal::Unsubscribe); }));
  ASSERT_TRUE(run<Result<void>>([&]() { return remove_list_subscriber(session, "l1", "s1", Removal::Delete); }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[1].method, "DELETE");
  EXPECT_EQ(reqs[1].target, "/v1/lists/l1/subscribers/s1");

  // Ids become parts of the URL path, where a slash or dots could lead to another resource, such
  // as "../l2" to another list.
  for (std::string bad : {"s/1", "s.1", "../l2"}) {
    auto r = run<Result<void>>([&]() { return remove_list_subscriber(session, "l1", bad, Removal::Delete); });
    ASSERT_FALSE(r) << bad;
    // text() without an argument uses the interface language, French here, although the session
    // itself was made with language 1.
    EXPECT_EQ(r.error().text(), "identifiant invalide") << bad;
    auto e = run<Result<std::string>>([&]() { return export_list_subscribers(session, bad); });
    EXPECT_FALSE(e) << bad;
    auto i = run<ImportOutcome>([&]() { return import_list_subscribers(session, bad, {{"a@b.c", {}}}, "x", false); });
    EXPECT_TRUE(i.error) << bad;
  }
  // Still the two removals from above: none of the nine calls with a bad id reached the service.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ListManagement, SenderDomainCheck) {
  server.route("/v1/lists/domain-check", test::reply(200, {}, R"({"domain":"example.org","ok":false,"checks":[]})"));
  for (const char* address : {"me@sub@example.org", "example.org"}) {
    auto r = run<Result<nlohmann::json>>([&]() { return check_sender_domain(session, address); });
    ASSERT_TRUE(r) << address;
    // A negative verdict is still a successful call; it is read from the JSON and is not an error.
    EXPECT_EQ((*r)["ok"], false);
    EXPECT_EQ(server.requests().back().target, "/v1/lists/domain-check?domain=example.org") << address;
  }
}

}  // namespace
}  // namespace kelv::core::lists
