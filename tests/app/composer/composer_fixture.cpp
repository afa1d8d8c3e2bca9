/*
 * Prepares and drives a composer without a view, over an application state and database in a
 * temporary directory. SetUp registers the state, publishes the database to it and ends in
 * use_account, which stores the account and builds the handlers around lambdas that read the
 * fixture's members. Tests act through the `Composer` global and read results back from its row
 * models as plain strings. Since work finishes through the Qt event loop, wait_for has to pump it
 * before a result can be seen.
 */
#include "composer_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "support/event_recorder.h"

namespace kelv::test::composer {

namespace {

// The cast is unchecked: `Row` must be the type the model was made with. A null model reads as an
// empty list.
template <class Row>
const std::vector<Row>& rows_of(app::ui::RowModelBase* m) {
  static const std::vector<Row> none;
  return m != nullptr ? static_cast<app::ui::RowModel<Row>*>(m)->rows() : none;
}

}  // namespace

void ComposerTest::SetUp() {
  app::runtime::install_ui_pump();
  handle_ = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  // The state must be managed before app_state(handle_) looks it up below.
  handle_.manage(std::make_shared<core::state::AppState>(dir_.path()));
  auto db = core::storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
  ASSERT_TRUE(db) << db.error().text();
  db_ = *db;
  ASSERT_TRUE(core::state::app_state(handle_).db->publish(db_));
  core::records::Account a;
  a.id = kAccount;
  a.email = "me@example.org";
  a.imapHost = "127.0.0.1";
  a.imapPort = 1;  // nobody listens: a save stays on the device
  a.smtpHost = "127.0.0.1";
  a.smtpPort = 1;
  a.createdAt = 1;
  use_account(a);
}

void ComposerTest::TearDown() {
  // The handlers go first, while the members their lambdas reach through `this` still exist.
  handlers_.reset();
  // Tasks already started finish against the state they hold.
  settle(20);
}

void ComposerTest::use_account(const core::records::Account& account,
                               std::function<core::commands::send::SendOptions()> send_options) {
  account_ = account;
  (void)core::storage::account_delete(*db_, account.id);
  auto inserted = core::storage::account_insert(*db_, account);
  ASSERT_TRUE(inserted) << inserted.error().text();
  app::composer::ComposerEnvironment env;
  env.core = {handle_, std::move(send_options), lists_session_, dsn_supported_};
  const app::composer::Identity me{account.id, account.email};
  identities_ = {me, {"other", "other@example.org"}};
  // This lambda and those below read the members at each call, so a test can change them without
  // building the handlers again.
  env.identities = [this] { return identities_; };
  current_ = me;
  env.current_identity = [this] { return current_; };
  env.language = [this] { return language_; };
  env.choose_files = [this](const std::string& title, std::function<void(std::vector<std::string>)> done) {
    file_dialog_titles_.push_back(title);
    // No dialog opens: the test calls this itself, and a second request replaces the first.
    file_dialog_done_ = std::move(done);
  };
  env.shown_message = [this] { return shown_; };
  env.open_message = [this] { return open_; };
  env.focus_main_view = [this] { ++main_view_focused_; };
  env.open_setup_without_address = [this] {
    if (!no_address_) return false;
    ++setup_opened_;
    return true;
  };
  // Assigning alone would build the new handlers before destroying the old ones, leaving both on
  // the same composer for a moment.
  handlers_.reset();
  handlers_ = std::make_unique<app::composer::ComposerHandlers>(composer(), std::move(env));
  handlers_->install_composer_callbacks(&engine_.globals().create_actions());
}

// Field 0 is To, 1 is Cc and any other number Bcc.
std::vector<std::string> ComposerTest::chips(int field) {
  auto* m = field == 0 ? composer().get_to_recipients() : field == 1 ? composer().get_cc_recipients()
                                                                     : composer().get_bcc_recipients();
  std::vector<std::string> out;
  for (const auto& c : rows_of<app::ui::RecipientChip>(m))
    out.push_back(c.label.toStdString() + (c.invalid ? " (invalid)" : ""));
  return out;
}

std::vector<std::string> ComposerTest::sender_choices() {
  std::vector<std::string> out;
  for (const auto& who : rows_of<app::ui::SenderIdentity>(composer().get_sender_addresses()))
    out.push_back(who.text.toStdString());
  return out;
}

std::vector<std::string> ComposerTest::suggestions(int field) {
  auto* m = field == 0 ? composer().get_to_suggestions() : field == 1 ? composer().get_cc_suggestions()
                                                                      : composer().get_bcc_suggestions();
  std::vector<std::string> out;
  for (const auto& s : rows_of<app::ui::RecipientSuggestion>(m)) out.push_back(s.label.toStdString());
  return out;
}

std::vector<std::string> ComposerTest::attachment_names() {
  std::vector<std::string> out;
  for (const auto& a : rows_of<app::ui::AttachmentRow>(composer().get_attachments()))
    out.push_back(a.name.toStdString());
  return out;
}

// Time is real, whatever a manual clock says. A condition already true returns without processing
// events; with `ms` 20, giving up takes at least 21 elapsed milliseconds.
bool ComposerTest::wait_for(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending, so this pause keeps the loop from
    // spinning.
    QThread::msleep(2);
  }
  return true;
}

}  // namespace kelv::test::composer
