// The composer's handlers on a bare `Composer` global (no view), over a
// real application state and database: what the composer tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/composer/composer_handlers.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/temp_dir.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::composer {

class ComposerTest : public ::testing::Test {
 protected:
  static constexpr const char* kAccount = "acc";

  void SetUp() override;
  void TearDown() override;

  // Stores the account the composer sends from (replacing it) and makes the
  // handlers with `core`'s send options.
  void use_account(const core::records::Account& account,
                   std::function<core::commands::send::SendOptions()> send_options = {});
  app::ui::Composer& composer() { return engine_.globals().composer(); }
  app::composer::ComposerHandlers& handlers() { return *handlers_; }

  // The chip labels of one field, and the suggestion addresses.
  std::vector<std::string> chips(int field);
  std::vector<std::string> suggestions(int field);
  std::vector<std::string> attachment_names();
  // The addresses the From choice offers.
  std::vector<std::string> sender_choices();
  // Processes events until `done` or `ms` of real time.
  static bool wait_for(const std::function<bool()>& done, int ms = 10000);
  static void settle(int ms = 50) { wait_for([] { return false; }, ms); }

  test::TempDir dir_;
  test::ui::QmlEngineFixture engine_;
  shim::AppHandle handle_;
  std::shared_ptr<core::storage::CacheDb> db_;
  core::records::Account account_;
  std::unique_ptr<app::composer::ComposerHandlers> handlers_;
  // The lists service the composer asks; the stored settings' when unset.
  std::function<core::Result<core::lists::ListsSession>()> lists_session_;
  // How the composer learns whether delivery reports can be asked; never when unset.
  std::function<boost::asio::awaitable<core::Result<bool>>(std::string)> dsn_supported_;
  // The interface language the handlers read (1 English unless a test changes it).
  int language_ = 1;
  // How many times the handlers gave the keyboard back to the main view.
  int main_view_focused_ = 0;
  // The title of every file dialog the composer asked for.
  std::vector<std::string> file_dialog_titles_;
  // The answer of the last file dialog opened, for the test to give.
  std::function<void(std::vector<std::string>)> file_dialog_done_;
  // What the reader would show, for replies and forwards.
  std::optional<app::composer::ShownMessage> shown_;
  // Where the reader's open message lies, its body loaded or not.
  std::optional<app::composer::OpenMessage> open_;
  // The account selected in the window, which replies are written from.
  std::optional<app::composer::Identity> current_;
  // The addresses the composer may send from: the account's, then another.
  std::vector<app::composer::Identity> identities_;
  // Whether the window has no address at all, and how many times the
  // handlers opened the account setup in a composer's place.
  bool no_address_ = false;
  int setup_opened_ = 0;
};

}  // namespace kelv::test::composer
