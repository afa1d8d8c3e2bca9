// A reply to all of a mail to a hundred thousand, through the composer's
// own handlers and its views as the main window places them: the draft
// opens, its recipient rows show, and the window's thread keeps answering
// (a timer of it every 10 ms) under the process's memory ceiling.
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "composer_fixture.h"
#include "composer_view_fixture.h"
#include "window_watch.h"

namespace {

using namespace kelv;

class HostileComposer : public test::composer::ComposerTest {};

// The sender, the user and 100,000 others in To and as many in Cc; the
// reply to all goes to every one of them but the user, in its To. A chip for each
// held the window's thread for minutes, and the addresses' key check
// searched the list for each one (7.4 s for 100,000).
TEST_F(HostileComposer, AReplyToAllOfAHundredThousandOpensWithinTheBudgets) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the bound is one of the normal build";
#endif
  test::composer_ui::ComposerView view(engine_, 1000, 720);
  ASSERT_TRUE(view.loaded());
  app::composer::ShownMessage shown;
  shown.account_id = kAccount;
  shown.own_address = "me@example.org";
  auto& m = shown.message;
  m.from = core::records::EmailAddress{std::string("Claire Martin"), "claire@example.org"};
  m.subject = "Journal";
  m.messageId = "<many@example.org>";
  m.bodyText = "Bonjour à tous.";
  m.to.push_back({std::nullopt, "me@example.org"});
  for (int i = 0; i < 100'000; ++i) {
    m.to.push_back({"Personne " + std::to_string(i), "p" + std::to_string(i) + "@example.org"});
    m.cc.push_back({std::nullopt, "c" + std::to_string(i) + "@example.org"});
  }
  // The rows of recipients the window made.
  const auto chips_made = [&] {
    int chips = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (QByteArray(child->metaObject()->className()).startsWith("AddressChip")) ++chips;
        count(child);
      }
    };
    count(view.window().contentItem());
    return chips;
  };

  // A reply to a short mail first: the composer's views are made once for
  // any draft, and that first time is not the long list's.
  app::composer::ShownMessage small = shown;
  small.message.to.resize(1);
  small.message.cc.clear();
  handlers().open_reply(small, true);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 60000));
  settle(200);
  composer().invoke_discard_confirmed();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft().has_value(); }, 60000));
  settle(200);

  test::WindowWatch watch;
  watch.start();
  handlers().open_reply(shown, true);
  const bool opened = wait_for([&] { return handlers().draft() && chips(0).size() > 1; }, 60000);
  if (opened) settle(500);
  watch.stop();
  ASSERT_TRUE(opened) << "the reply never opened";
  EXPECT_EQ(handlers().draft()->to.size(), 200'001U) << "every one but the user";
  const int made = chips_made();
  EXPECT_GT(made, 0);
  EXPECT_LE(made, 51) << "chips made for recipients out of sight";
  watch.expect_within_budgets("a reply to all of 100,000 in To and Cc");
  std::printf("a reply to all of 100,000 in To and Cc: %d chips made\n", made);
}

}  // namespace
