// A link reaches a new draft of the selected account, never an open draft,
// and waits for nothing when no composer or account can take it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shell/mailto_apply.h"
#include "app/state/ui_state.h"

namespace kelv::test::shell {
namespace {

// Applies one link under four combinations of composer, open draft and selected account, and
// records what the draft hooks receive. Only a composer with no open draft and a selected account
// yields a new draft; otherwise apply_mailto returns false and opens nothing.
struct Opened {
  std::string account_id, address;
  std::vector<std::string> to;
  std::string subject;
  bool operator==(const Opened&) const = default;
};

class MailtoApply : public ::testing::Test {
 protected:
  // The UI state is global: accounts left here would reach later tests.
  void TearDown() override {
    *app::state::ui_state().borrow_mut() = app::state::UiState{};
  }
};

TEST_F(MailtoApply, ANewDraftOfTheSelectedAccountOnly) {
  const app::startup::MailtoLaunch link{{"ana@example.org", "ben@example.org"}, "Bonjour"};
  const struct {
    const char* what;
    bool composer;
    bool draft_open;
    std::optional<std::size_t> selected;
    bool applied;
  } cases[] = {
      {"the second account selected", true, false, 1, true},
      {"a draft already open", true, true, 1, false},
      {"no account selected", true, false, std::nullopt, false},
      {"no composer", false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block ends this borrow before apply_mailto runs.
      auto s = app::state::ui_state().borrow_mut();
      s->accounts = {{"a1", "moi@example.org"}, {"b2", "pro@example.org"}};
      s->selected_account = c.selected;
    }
    std::vector<Opened> opened;
    int focused = 0;
    // Left without functions, the hooks stand for a missing composer.
    app::shell::DraftHooks drafts;
    if (c.composer) {
      drafts = {
          .focus_open_draft = [&] { ++focused; return c.draft_open; },
          .open_new_draft = [&](const std::string& id, const std::string& address, const std::vector<std::string>& to,
                                const std::string& subject) { opened.push_back({id, address, to, subject}); },
      };
    }
    EXPECT_EQ(app::shell::apply_mailto(link, drafts), c.applied);
    if (c.applied) {
      // Index 1 selects "b2", so the draft must carry the second account's id and address.
      EXPECT_EQ(opened, (std::vector<Opened>{{"b2", "pro@example.org", link.to, "Bonjour"}}));
    } else {
      EXPECT_TRUE(opened.empty());
    }
    // An existing composer is asked once for its open draft, even with no account selected; a true
    // answer stops the link there.
    EXPECT_EQ(focused, c.composer ? 1 : 0);
  }
}

}  // namespace
}  // namespace kelv::test::shell
