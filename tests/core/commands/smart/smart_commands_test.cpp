// The user's label and category decisions: id and name checks, the rows
// they leave, the dirty flag, the origin of sender rules, and the category
// computation on request.
#include "core/commands/smart/smart_commands.h"

#include <gtest/gtest.h>

#include "core/commands/smart/smart_fixture.h"
#include "core/state/offline_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/commands/run_command.h"

namespace kelv::core::commands::smart {
namespace {

// Runs the label, category and recompute commands against a real store with one message per
// account, then reads back the rows, the events and the dirty flag. SetUp extends the base
// fixture, so the store is open before the accounts and messages go in, and it ends by draining
// the flag. take_categories_dirty hands back the flag and clears it, so a test reads it once,
// right after the command it judges.
class LabelCategoryTest : public test::smart::SmartCommandsTest {
 protected:
  void SetUp() override {
    SmartCommandsTest::SetUp();
    for (const char* id : {"pw", "goo"}) {
      records::Account a;
      a.id = id;
      a.email = std::string(id) + "@example.test";
      if (std::string(id) == "goo") {
        a.authMethod = records::AuthMethod::Oauth;
        a.provider = "google";
      }
      ASSERT_TRUE(storage::account_insert(*db_, a));
    }
    // Both messages carry the same sender, so the origin cases differ by account and sync state
    // and not by address.
    exec("INSERT INTO emails_cache(id, account_id, folder, uid, from_addr) VALUES ('pw:INBOX:1', 'pw', 'INBOX', 1, "
         "'news@shop.example'), ('goo:INBOX:2', 'goo', 'INBOX', 2, 'news@shop.example')");
    (void)state::take_categories_dirty();
  }
};

TEST_F(LabelCategoryTest, LabelIdsOfOneToSixtyFourBytes) {
  struct Case {
    std::string id;
    bool ok;
  };
  // 64 and 65 bytes stand on either side of the upper limit, and the empty id falls below the
  // lower one. The refused ids come after an accepted one, which also shows that the flag does not
  // linger from case to case.
  const Case cases[] = {{std::string(64, 'x'), true}, {std::string(65, 'x'), false}, {"", false}, {"travail", true}};
  for (const auto& c : cases) {
    auto r = set_email_labels(app(), "pw", "INBOX", 1, c.id, true);
    EXPECT_EQ(r.has_value(), c.ok) << c.id.size();
    if (!r) {
      EXPECT_EQ(r.error().text(), "invalid: label");
    }
    EXPECT_EQ(state::take_categories_dirty(), c.ok) << "the flag only after a change";
  }
  // The last loop case set "travail", so this call takes back a label that is there. Its row stays
  // with source "off"; a deleted row would make text() give nullopt.
  ASSERT_TRUE(set_email_labels(app(), "pw", "INBOX", 1, "travail", false));
  EXPECT_EQ(text("SELECT source FROM email_labels WHERE label_id = 'travail'"), "off") << "a removal keeps a row";
}

TEST_F(LabelCategoryTest, CategoryNamesAreExact) {
  // Language 1 gives the English text and 0 the French one, so the language is set before each
  // command whose text is compared.
  lang::set_ui_lang(1);
  auto r = set_email_category(app(), "pw", "INBOX", 1, std::string("Primary"), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid: unknown category: Primary");
  EXPECT_FALSE(state::take_categories_dirty());
  lang::set_ui_lang(0);
  r = set_email_category(app(), "pw", "INBOX", 1, std::string("spam"), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid: catégorie inconnue : spam");

  // A sender text without "@" changes the one message only.
  ASSERT_TRUE(set_email_category(app(), "pw", "INBOX", 1, std::string("promotions"), std::string("Shop")));
  EXPECT_EQ(text("SELECT category_user FROM emails_cache WHERE id = 'pw:INBOX:1'"), "promotions");
  EXPECT_EQ(count("category_senders"), 0);
  // The flag is raised although no sender rule was written, because the category of the message
  // itself changed.
  EXPECT_TRUE(state::take_categories_dirty());
}

TEST_F(LabelCategoryTest, SenderRuleOrigins) {
  struct Case {
    const char* account;
    bool synced;
    const char* origin;
  };
  // The Google account gives "gmail" until the sync state lists the sender, and then "local". The
  // other stored account gives "local" either way, and "gone", which has no account row, gives
  // "gmail".
  const Case cases[] = {{"goo", false, "gmail"}, {"goo", true, "local"}, {"pw", false, "local"},
                        {"pw", true, "local"},   {"gone", false, "gmail"}};
  for (const auto& c : cases) {
    // The table is emptied for each case so that the origin read below can come from this call
    // only.
    exec("DELETE FROM category_senders");
    // The synced state names the sender under "senders/" plus the address in lower case; the other
    // state is an empty string.
    const std::string state = c.synced ? R"({"since":0,"keyId":"","items":{"senders/news@shop.example":)"
                                         R"({"itemId":"x","hash":"h","version":1}}})"
                                       : "";
    ASSERT_TRUE(storage::kv_setting_set(*db_, "sync_state", state));
    // The sender arrives with spaces and capitals, yet the synced Google case must still find the
    // lower-case key, so the address has to be trimmed and lower-cased before the lookup.
    ASSERT_TRUE(set_email_category(app(), c.account, "INBOX", 2, std::string("newsletters"),
                                   std::string(" News@Shop.example ")));
    EXPECT_EQ(text("SELECT origin FROM category_senders"), c.origin) << c.account << " " << c.synced;
  }
  // No category with a sender removes the rule.
  ASSERT_TRUE(set_email_category(app(), "pw", "INBOX", 1, std::nullopt, std::string("news@shop.example")));
  // The rule left by the last loop case was set through "gone" and is removed here through "pw",
  // so a rule is found by its sender and not by the account.
  EXPECT_EQ(count("category_senders"), 0);
}

TEST_F(LabelCategoryTest, RecomputeEmitsAfterTheJob) {
  // The events are read after the command has given its result, and exactly one is expected, with
  // the payload written as null.
  auto r = test::run([&] { return recompute_categories(handle_, app()); });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(events(), (std::vector<std::string>{"mail:categories_changed null"}));
  // This emitter is called directly. The recompute event is still in the recorder, so only the
  // last entry is compared.
  emit_smart_download(handle_, 5, 10);
  EXPECT_EQ(events().back(), R"(smart:download {"done":5,"total":10})");
}

}  // namespace
}  // namespace kelv::core::commands::smart
