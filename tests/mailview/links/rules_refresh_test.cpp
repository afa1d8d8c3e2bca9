#include "mailview/links/rules_refresh.h"

#include <gtest/gtest.h>

#include "core/storage/db/settings.h"
#include "mailview/links/clean_url.h"
#include "core/api/service_fixture.h"
#include "support/log_capture.h"

namespace kelv::mailview::links {
namespace {

namespace storage = kelv::core::storage;
using kelv::core::api::set_api_base_url;
using kelv::core::CoreError;
using kelv::core::KeyringFailure;

using test::api::ServiceTest;

class RulesRefresh : public ServiceTest {
 protected:
  void TearDown() override {
    // Without this, providers such as "shop" would still be in force when the next test starts.
    install_link_rules(mailview::links::default_clean_url_rules());
    ServiceTest::TearDown();
  }
  LinkRulesRefresh refresh() {
    return run([this]() { return load_link_rules(db); });
  }
};

TEST_F(RulesRefresh, DownloadThenRevalidate) {
  maker.set_rules(R"({"providers": {"shop": {"rules": ["ref"]}}, "opaqueHosts": ["go.example"]})", "\"v1\"");
  auto first = refresh();
  EXPECT_TRUE(first.downloaded);
  EXPECT_TRUE(first.installed);
  EXPECT_FALSE(first.problem);
  // The ETag is kept with its quotes, as it has to be sent back in If-None-Match.
  EXPECT_EQ(*storage::kv_setting_get(*db, kLinkRulesEtagSetting), "\"v1\"");
  EXPECT_TRUE(mailview::links::is_opaque_link_host("https://go.example/x", current_link_rules()));
  // Shows that the sets were merged: "ref" comes from the download and "utm_source" from the
  // built-in rules.
  EXPECT_EQ(mailview::links::clean_link_url("https://a.example/?ref=1&utm_source=2&k=3", current_link_rules()).url,
            "https://a.example/?k=3");

  auto second = refresh();
  EXPECT_FALSE(second.downloaded) << "304: the stored text stays";
  EXPECT_TRUE(second.installed);
  const auto reqs = maker.api.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Nothing is stored at the first request, so it goes out without a condition.
  EXPECT_EQ(reqs[0].header("If-None-Match"), "");
  EXPECT_EQ(reqs[1].header("If-None-Match"), "\"v1\"");
}

TEST_F(RulesRefresh, RefusedDocumentsLeaveTheRulesInForce) {
  maker.set_rules(R"({"providers": {"shop": {"rules": ["ref"]}}})", "\"v1\"");
  // Gives the rows below something to fall back on: "shop" is both stored and in force.
  ASSERT_TRUE(refresh().installed);
  struct Case {
    const char* body;
    const char* problem;
  };
  // An empty array counts as having no providers, since an object is expected. The last text ends
  // where the JSON reader's own message begins, so the rows are compared by their beginnings.
  const Case cases[] = {
      {"{}", "règles de liens non rafraîchies : règles sans fournisseurs"},
      {R"({"providers": []})", "règles de liens non rafraîchies : règles sans fournisseurs"},
      {"not json", "règles de liens non rafraîchies : règles illisibles : "},
  };
  for (const auto& c : cases) {
    // The ETag differs from the stored one, so the refused text is really sent and not answered
    // with a 304.
    maker.set_rules(c.body, "\"other\"");
    auto r = refresh();
    EXPECT_FALSE(r.downloaded) << c.body;
    ASSERT_TRUE(r.problem) << c.body;
    EXPECT_TRUE(r.problem->starts_with(c.problem)) << *r.problem;
    EXPECT_TRUE(r.installed) << "the stored text is read and installed again";
    EXPECT_EQ(current_link_rules().providers.count("shop"), 1u);
  }
  // A stored text the reader refuses: the rules in force stay as they are.
  ASSERT_TRUE(storage::kv_setting_set(*db, kLinkRulesJsonSetting, R"({"providers": {"p": {"rules": 1}}})"));
  // This download is refused too, so the unreadable text stays in the database and is the one the
  // install step tries. "shop" remains from the previous install.
  maker.set_rules("{}", "");
  auto bad = refresh();
  EXPECT_FALSE(bad.installed);
  EXPECT_EQ(current_link_rules().providers.count("shop"), 1u);
}

TEST_F(RulesRefresh, AnETagWithABytePastVisibleAsciiIsNotKept) {
  maker.set_rules(R"({"providers": {"shop": {}}})", "\"v\xC3\xA9\"");
  auto first = refresh();
  ASSERT_TRUE(first.downloaded);
  // The text is accepted, but its ETag is stored as empty because "é" is outside visible ASCII.
  EXPECT_EQ(*storage::kv_setting_get(*db, kLinkRulesEtagSetting), "");
  auto second = refresh();
  EXPECT_TRUE(second.downloaded) << "no ETag kept, so nothing to revalidate with";
  const auto reqs = maker.api.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].header("If-None-Match"), "");
}

TEST_F(RulesRefresh, AnOversizedDocumentIsRefusedBeforeItIsStored) {
  maker.set_rules(R"({"providers": {"shop": {}}})", "\"v1\"");
  ASSERT_TRUE(refresh().downloaded);
  std::string huge = R"({"providers": {"big": {"rules": [")";
  // The run of letters alone is kMaxLinkRulesBytes long, so the JSON around it puts the document
  // over the limit.
  huge.append(kMaxLinkRulesBytes, 'a');
  huge += R"("]}}})";
  maker.set_rules(huge, "\"v2\"");
  auto r = refresh();
  EXPECT_FALSE(r.downloaded);
  ASSERT_TRUE(r.problem);
  EXPECT_EQ(*r.problem, "règles de liens non rafraîchies : règles illisibles : document trop volumineux");
  // Text and ETag have to stay a pair: with "v2" stored beside the old text, the next refresh
  // could get a 304 and never fetch the new one.
  EXPECT_EQ(*storage::kv_setting_get(*db, kLinkRulesEtagSetting), "\"v1\"");
  EXPECT_EQ(current_link_rules().providers.count("shop"), 1u);
  EXPECT_EQ(current_link_rules().providers.count("big"), 0u);
}

TEST_F(RulesRefresh, UnreachableServiceStillInstallsTheStoredText) {
  ASSERT_TRUE(storage::kv_setting_set(*db, kLinkRulesJsonSetting, R"({"providers": {"stored": {}}})"));
  {
    // Lives only to the end of this block, so the address just saved has no server behind it when
    // the refresh runs.
    test::HttpStandIn gone;
    ASSERT_TRUE(set_api_base_url(*db, gone.url("")));
  }
  auto r = refresh();
  ASSERT_TRUE(r.problem);
  EXPECT_TRUE(r.problem->starts_with("règles de liens non rafraîchies : règles injoignables : ")) << *r.problem;
  EXPECT_TRUE(r.installed);
  EXPECT_EQ(current_link_rules().providers.count("stored"), 1u);
}

// With the credential store locked the service's address cannot be read
// either: nothing is requested, and the rules stored by an earlier run are
// still the ones in force.
TEST_F(RulesRefresh, ALockedCredentialStoreStillInstallsTheStoredText) {
  ASSERT_TRUE(storage::kv_setting_set(*db, kLinkRulesJsonSetting, R"({"providers": {"stored": {}}})"));
  secrets->fail_with(CoreError::keyring(KeyringFailure("locked")));
  auto r = refresh();
  // Cleared before the checks, as a failing ASSERT leaves the test at once.
  secrets->fail_with(std::nullopt);
  ASSERT_TRUE(r.problem);
  EXPECT_TRUE(r.problem->starts_with("règles de liens non rafraîchies : règles injoignables : ")) << *r.problem;
  // The problem arises before a request is made, although its message is the one for an
  // unreachable service.
  EXPECT_TRUE(maker.api.requests().empty());
  EXPECT_TRUE(r.installed);
  EXPECT_EQ(current_link_rules().providers.count("stored"), 1u);
}

// A refresh that fails leaves the rules in force and is only information;
// stored rules that cannot be read are a warning.
TEST_F(RulesRefresh, LogLevelSaysWhetherTheRulesInForceAreAtRisk) {
  struct Case {
    const char* name;
    const char* stored;
    const char* served;
    const char* line;
  };
  // In the last row the download is refused as well. The warning comes from the stored text, which
  // cannot be read and so cannot be installed.
  const Case cases[] = {
      {"refused by the service", R"({"providers": {"s": {}}})", "{}",
       "info règles de liens non rafraîchies : règles sans fournisseurs"},
      {"not JSON", R"({"providers": {"s": {}}})", "not json", "info règles de liens non rafraîchies : règles illisibles"},
      {"stored text unreadable", R"({"providers": {"p": {"rules": 1}}})", "{}", "warning règles de liens illisibles : "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(storage::kv_setting_set(*db, kLinkRulesJsonSetting, c.stored));
    maker.set_rules(c.served, "");
    // Created after the setup, so that the setup's own lines are not captured, and at info level,
    // since two of the expected lines are no more than that.
    test::LogCapture logs("api", spdlog::level::info);
    refresh();
    bool found = false;
    // The refresh may log several lines; one with the right level and beginning is enough.
    for (const auto& l : logs.lines()) found = found || l.starts_with(c.line);
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
}  // namespace kelv::mailview::links
