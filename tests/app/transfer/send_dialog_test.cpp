// The send-encrypted-file dialog of the main window on the real core: the
// recipients' keys come from the local stand-in of the maker's directory,
// the package is written by the core and handed to the draft, and another
// installation holding a recipient's key opens it with the core's opener.

#include "app/transfer/send_dialog.h"
#include "app/transfer/send_form.h"
#include "core/api/api_config.h"
#include "core/commands/kelvpass/open_received.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/random.h"
#include "core/keyring/keyring.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/kelvpass/writer.h"
#include "base/text/base64.h"
#include "core/records/codec.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

#include <QGuiApplication>
#include <thread>
#include <QImage>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPainter>
#include <QSvgRenderer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "../shell/shell_fixture.h"
#include "app/composer/composer_handlers.h"
#include "app/composer/composer_install.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/icon_provider.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/directory_stand_in.h"
#include "support/env_guard.h"
#include "support/process_handle.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::transfer {

namespace {

using Json = nlohmann::json;
namespace crypto = core::crypto;

// ---- The dialog's lists and the package name -------------------------------

TEST(TransferForm, KeepsEachFileOnceAndEachRecipientOnceInLowerCase) {
  // TransferForm is plain data and the functions that change it take it by reference, so the rules
  // of the lists can be tested here without a window, a database or the directory.
  app::transfer::TransferForm form;
  app::transfer::add_transfer_files(form, {"/a/x.txt", "/a/y.txt", "/a/x.txt"});
  // The second call repeats a file taken by the first one, so a duplicate is dropped across calls
  // as well as within one batch. The first occurrence keeps its place: x, y, then z. The Windows
  // path is kept as it was given, backslashes included.
  app::transfer::add_transfer_files(form, {"/a/y.txt", "C:\\docs\\z.pdf"});
  EXPECT_EQ(form.files, (std::vector<std::string>{"/a/x.txt", "/a/y.txt", "C:\\docs\\z.pdf"}));

  using app::transfer::RecipientOutcome;
  EXPECT_EQ(app::transfer::add_transfer_recipient(form, "bob@example.org"), RecipientOutcome::Added);
  EXPECT_EQ(app::transfer::add_transfer_recipient(form, "bob@example.org"), RecipientOutcome::AlreadyAdded);
  // An address without an @ sign is refused with its own outcome, so the caller can word it
  // differently from a duplicate. Neither refusal changes the list, which still holds one entry
  // after three calls.
  EXPECT_EQ(app::transfer::add_transfer_recipient(form, "bob.example.org"), RecipientOutcome::NotAnAddress);
  EXPECT_EQ(form.recipients, std::vector<std::string>{"bob@example.org"});

  // An index outside the list is ignored instead of touching a neighbour: -1 is before the start,
  // 3 is one past the end of three files, and 99 is far beyond. Removing index 1 afterwards takes
  // y.txt, and z.pdf moves up to its place.
  for (int index : {-1, 3, 99}) app::transfer::remove_transfer_file(form, index);
  EXPECT_EQ(form.files.size(), 3u);
  app::transfer::remove_transfer_file(form, 1);
  EXPECT_EQ(form.files, (std::vector<std::string>{"/a/x.txt", "C:\\docs\\z.pdf"}));
  app::transfer::remove_transfer_recipient(form, 0);
  EXPECT_TRUE(form.recipients.empty());
}

// For a single file the directory part and the last extension are cut before the new ending is put
// on: report.final.pdf keeps "report.final". A dot at the very start is part of the name, so
// .profile loses nothing. Both slash styles end a directory, whatever system the test runs on.
// With more than one file the paths are not looked at for the name, and the second argument
// supplies it.
TEST(TransferForm, NamesThePackageAfterItsFile) {
  struct Case {
    std::vector<std::string> files;
    const char* name;
  };
  // Several files take the name the Transfer global gives them.
  const Case cases[] = {
      {{"/home/me/report.final.pdf"}, "report.final.kvpf"},
      {{"/home/me/.profile"}, ".profile.kvpf"},
      {{"C:\\Users\\me\\notes.txt"}, "notes.kvpf"},
      {{"plain"}, "plain.kvpf"},
      {{"/a/x", "/a/y", "/a/z"}, "several.kvpf"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::transfer::package_file_name(c.files, "several"), c.name) << c.name;
}

// sending_identities reduces the local keys to one entry for each address. The first match in the
// list wins, so the order of the input decides which key is offered when several qualify.
TEST(TransferForm, OffersOnlyTheCurrentKeyWhenThisDeviceHoldsIt) {
  // Fills just the three fields this choice depends on. The account key fingerprint tells which
  // account key an identity belongs to, while the plain fingerprint names the identity itself.
  auto view = [](const char* email, const char* fingerprint, const char* key) {
    core::kelvpass::IdentityPublicView v;
    v.email = email;
    v.fingerprint = fingerprint;
    v.account_key_fingerprint = key;
    return v;
  };
  // Two addresses with two entries each. Without a status the first entry of each address is
  // taken, which gives "old" and "work". With a status the entries are filtered by account key
  // before that.
  const std::vector<core::kelvpass::IdentityPublicView> local = {
      view("me@example.org", "old", "KEY-OLD"), view("me@example.org", "new", "KEY-NEW"),
      view("me@work.example", "work", "KEY-NEW"), view("me@work.example", "again", "KEY-NEW")};
  core::api::directory::KeyStatus status;
  status.held_here = true;
  status.account_key_fingerprint = "KEY-NEW";
  EXPECT_EQ(app::transfer::sending_identities(local, status),
            (std::vector<app::transfer::SendingIdentity>{{"me@example.org", "new"}, {"me@work.example", "work"}}));
  // Signed out, or the key elsewhere: every address once, oldest first.
  EXPECT_EQ(app::transfer::sending_identities(local, std::nullopt),
            (std::vector<app::transfer::SendingIdentity>{{"me@example.org", "old"}, {"me@work.example", "work"}}));
}

// ---- The dialog on the core --------------------------------------------------

TempDir& process_dir() {
  // A function-local static is built on first use and destroyed at process exit, so the directory
  // stays in place across tests while the shared database in it is open.
  static TempDir dir;
  return dir;
}

// Serves both the shared process state and Bob's installation. Each call gets its own directory,
// so the two databases have no rows in common and a key can pass between them only through the
// published bundle or a package.
std::shared_ptr<core::storage::CacheDb> open_db(const std::filesystem::path& dir) {
  auto opened = core::storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
  EXPECT_TRUE(opened) << opened.error().text();
  return *opened;
}

// One application state serves the whole test process and is made on the first call. The static
// holds a plain pointer, and the lambda's own shared_ptr ends with the lambda, so the state's
// lifetime rests on the copy given to process_handle(). The database is therefore shared between
// tests, which is why the fixture clears the identities at both ends of a test.
core::state::AppState& process_app() {
  static core::state::AppState* app = [] {
    auto state = std::make_shared<core::state::AppState>(process_dir().path());
    process_handle().manage(state);
    state->db->publish(open_db(process_dir().path()));
    return state.get();
  }();
  return *app;
}

std::shared_ptr<core::storage::CacheDb> db_of(const core::state::AppState& app) {
  auto db = core::state::database_handle(app);
  EXPECT_TRUE(db);
  return *db;
}

// An identity with fresh seeds, stored in `db`.
crypto::TransferIdentity store_identity(core::storage::CacheDb& db, const std::string& email) {
  core::storage::StoredIdentity s;
  s.email = email;
  s.created_at = "2026-01-01T00:00:00+00:00";
  // Random seeds give a different key on each call, even for the same address. A test that deletes
  // its identity and stores a new one for kMe therefore has to keep the returned value if it wants
  // to compare fingerprints later.
  s.x25519_secret = crypto::random_array<32>();
  s.mlkem_seed = crypto::random_array<64>();
  s.ed25519_seed = crypto::random_array<32>();
  s.mldsa_seed = crypto::random_array<32>();
  // The identity is derived from the very seeds and creation time that go into the stored record.
  // The returned object and the database row thus describe the same key, and its fingerprint can
  // be compared with the signer found in an opened package.
  auto id = crypto::identity_from_seeds(email, s.created_at, s.x25519_secret, s.mlkem_seed, s.ed25519_seed, s.mldsa_seed);
  s.fingerprint = crypto::identity_fingerprint(id);
  EXPECT_TRUE(core::storage::transfer_identity_save(db, s));
  return id;
}

// Both addresses are in lower case because the recipient list stores them that way, and the tests
// compare the rows of the list with these constants directly.
constexpr const char* kMe = "me@example.org";
constexpr const char* kBob = "bob@example.org";

class SendDialogTest : public ::testing::Test {
 protected:
  // The order matters. The memory keyring has to be in place before the API key is stored, the
  // server addresses and the session have to be in the database before the dialog asks the
  // directory, and Bob's key has to be published before a test adds him as a recipient.
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    // The variable merely names a place, so the directory is created as well. Code that looks for
    // the temporary directory through TMPDIR then stays inside this test's own folder.
    env_.set("TMPDIR", (dir_.path() / "tmp").string());
    std::filesystem::create_directories(dir_.path() / "tmp");
    auto db = db_of(process_app());
    ASSERT_TRUE(core::api::set_api_base_url(*db, stand_in_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_base_url", stand_in_.directory_url() + "/"));
    // The token and the account id are stored together, so the installation counts as signed in to
    // the directory under the address whose identity is created below.
    const auto account = stand_in_.add_account(kMe, "correct horse");
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_session_token", stand_in_.open_session(account)));
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_account_id", account));
    // The process database outlives each test. Clearing it first means that the identity stored
    // next is the one entry in the list, and so the one at index 0.
    clear_identities(*db);
    me_ = store_identity(*db, kMe);

    // Bob's installation: its own database with Bob's key, published.
    bob_app_ = std::make_shared<core::state::AppState>(bob_dir_.path());
    bob_app_->db->publish(open_db(bob_dir_.path()));
    bob_ = store_identity(*db_of(*bob_app_), kBob);
    // A published answer is a list of bundles, here with one entry. The later tests use the two
    // other forms: a null value for an address the directory does not know, and an empty array for
    // an address known without a key.
    stand_in_.set_published_bundles(kBob, Json::array({Json::parse(core::records::write_json(core::kelvpass::public_bundle_of(bob_)))}));

    window_ = shell::new_main_window();
    // The window's language is set separately from the core's. In the texts these tests expect, 0
    // is French, 1 is English and 2 is German.
    window_->set_language(1);
    // The fixed size is part of the expectations: the card's height and the reference pictures
    // depend on it. Tests about other sizes resize the window before they open the dialog.
    window_->window()->resize(1000, 900);
    window_->window()->show();
    app::transfer::SendDialogCore core;
    core.handle = process_handle();
    core.choose_files = [this](const QString& title, std::function<void(std::vector<std::string>)> chosen) {
      chooser_titles_.push_back(title);
      chosen(picked_);
    };
    // The hooks capture the fixture and read its members when they are called. A test can thus
    // fill draft_to_ after SetUp, as long as it does so before opening the dialog.
    core.draft_recipients = [this] { return draft_to_; };
    core.attach = [this](const std::string& path) { attached_.push_back(path); };
    core.open_settings_page = [this](int page) { settings_pages_.push_back(page); };
    dialog_ = app::transfer::SendDialog::install(window_, std::move(core));
  }
  // Answers still on their way get a moment to arrive while the window and the dialog exist. The
  // dialog is then released before the window it was installed on, and the process-wide settings
  // (identities, keyring backend, language) are put back for the next test.
  void TearDown() override {
    shell::wait_until([] { return false; }, 50);
    dialog_.reset();
    window_.reset();
    clear_identities(*db_of(process_app()));
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }
  // A failed ASSERT leaves this helper but not its caller, so a test goes on after a failed
  // cleanup, with the failure recorded. The same holds for open_with_identity() and press().
  static void clear_identities(core::storage::CacheDb& db) {
    auto all = core::storage::transfer_identities_load(db);
    ASSERT_TRUE(all);
    for (const auto& s : *all) ASSERT_TRUE(core::storage::transfer_identity_delete(db, s.fingerprint));
  }
  // The stream is a temporary that is closed at the end of its statement, so the content has been
  // written out by the time the path is returned. Binary mode keeps the bytes exactly as given.
  std::string file(const std::string& name, std::string_view content) {
    const auto p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  app::ui::Transfer& t() { return window_->globals().transfer(); }
  // By object name in the visual tree: the rows of a list have no other owner.
  static QQuickItem* within(QQuickItem* at, const QString& name) {
    // Searches depth first and returns the first match, an item before its children and earlier
    // children before later ones. Where several rows carry the same object name, the one nearest
    // the top of the tree is found. Hidden items are found too, so existence and visibility are
    // checked separately in the tests.
    if (!at) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems()) {
      if (QQuickItem* found = within(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const char* name) { return within(window_->window()->contentItem(), QString::fromLatin1(name)); }
  // After the condition holds, a second wait with a condition that is never true lets bindings,
  // layout and queued answers catch up. That is why wait([] { return true; }) appears throughout:
  // it has nothing to wait for and just lets the window settle. The result tells whether the
  // condition was met within the limit, not whether anything happened afterwards.
  bool wait(const std::function<bool()>& done) {
    const bool ok = shell::wait_until(done, 20000);
    shell::wait_until([] { return false; }, 60);
    return ok;
  }
  // A null model or one with another row type fails the cast and reads as an empty list, so a
  // check for emptiness should stand next to one that proves the model is the expected one.
  QStringList texts(app::ui::RowModelBase* model) {
    QStringList out;
    if (auto* m = dynamic_cast<app::ui::RowModel<app::ui::TransferEntry>*>(model))
      for (const auto& r : m->rows()) out << r.text;
    return out;
  }
  // person0@example.org and the next ones, known to the directory with Bob's key.
  void publish_people(int count) {
    // All the addresses share Bob's bundle. That is enough for tests that only list recipients,
    // and it keeps the directory check from reporting a missing key, whose message would push the
    // rows down and spoil the measured positions.
    const Json bundles = Json::array({Json::parse(core::records::write_json(core::kelvpass::public_bundle_of(bob_)))});
    for (int i = 0; i < count; ++i) stand_in_.set_published_bundles("person" + std::to_string(i) + "@example.org", bundles);
  }
  void set_entries_empty() {
    // Empties the model shown by the window and leaves the dialog's own form as it is, so this
    // suits pictures of a state but not tests of sending.
    if (auto* m = dynamic_cast<app::ui::RowModel<app::ui::TransferEntry>*>(t().get_send_identities())) m->set_rows({});
  }
  void open_with_identity() {
    // The identities are read in the background, so the index is meaningful only after the loading
    // flag has dropped. The helper expects at least one usable identity; tests without a key open
    // the dialog by hand and expect index -1.
    t().invoke_encrypted_file_clicked();
    ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
    ASSERT_EQ(t().get_send_identity_index(), 0);
  }
  // Presses through the accessibility interface, the way a screen reader does. No mouse position
  // is involved, so a button can be pressed wherever it stands, and a control without an action
  // interface fails the test here.
  void press(const char* name) {
    QQuickItem* it = item(name);
    ASSERT_NE(it, nullptr) << name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr) << name;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  // Members are destroyed in reverse order, so the server and the directories declared first go
  // last, after the dialog, the window and Bob's state, which may still use them.
  DirectoryStandIn stand_in_;
  TempDir dir_, bob_dir_;
  EnvGuard env_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::state::AppState> bob_app_;
  crypto::TransferIdentity me_, bob_;
  std::shared_ptr<app::shell::MainWindow> window_;
  std::shared_ptr<app::transfer::SendDialog> dialog_;
  std::vector<std::string> picked_, draft_to_, attached_;
  std::vector<QString> chooser_titles_;
  std::vector<int> settings_pages_;
  std::uint8_t saved_lang_ = 0;
};

TEST_F(SendDialogTest, EveryCallbackOfTheDialogHasItsHandler) {
  const QStringList missing = t().callbacks_without_handler();
  for (const char* name : {"encrypted_file_clicked", "cancel_send_dialog", "choose_send_files", "remove_send_file",
                           "add_recipient", "remove_recipient", "manage_keys", "encrypt_and_attach",
                           "check_transfer_recipients", "refresh_transfer_identities"})
    EXPECT_FALSE(missing.contains(QLatin1String(name))) << name;
  // Called from a worker thread, a handler does nothing.
  std::thread([&] { t().invoke_encrypted_file_clicked(); }).join();
  EXPECT_FALSE(t().get_send_panel_open());
  // The same call from the window's own thread opens the panel, which shows that the earlier one
  // was ignored because of its thread and not because the handler was missing. The cancel from a
  // worker below is the same check in the other direction.
  t().invoke_encrypted_file_clicked();
  EXPECT_TRUE(t().get_send_panel_open());
  std::thread([&] { t().invoke_cancel_send_dialog(); }).join();
  EXPECT_TRUE(t().get_send_panel_open());
}

TEST_F(SendDialogTest, APackageForTheRecipientsIsAttachedAndTheirInstallationOpensIt) {
  // The mixed case is deliberate: the input shows the address as the draft has it, and the list
  // holds it in lower case once it has been added.
  draft_to_ = {"Bob@Example.org"};
  open_with_identity();
  ASSERT_NE(item("send_encrypted_file_dialog"), nullptr);
  EXPECT_EQ(t().get_send_recipient_input(), QStringLiteral("Bob@Example.org")) << "the draft's first To address";
  EXPECT_EQ(texts(t().get_send_identities()), QStringList{QString::fromLatin1(kMe)});
  EXPECT_FALSE(item("send_encrypt")->isEnabled());

  picked_ = {file("report.final.txt", "quarterly figures"), file("photo.png", "not really a picture")};
  press("send_choose_files");
  EXPECT_EQ(chooser_titles_, std::vector<QString>{QStringLiteral("Choose files")});
  EXPECT_EQ(texts(t().get_send_files()), (QStringList{"report.final.txt", "photo.png"}));
  press("send_add_recipient");
  EXPECT_EQ(texts(t().get_send_recipients()), QStringList{QString::fromLatin1(kBob)});
  EXPECT_TRUE(t().get_send_recipient_input().isEmpty());
  ASSERT_TRUE(wait([&] { return item("send_encrypt")->isEnabled(); }));

  press("send_encrypt");
  // The busy flag is already up when the press returns, before any background work can finish. The
  // second call on the next line therefore meets a running send and must not start another, which
  // the count of one attachment confirms.
  EXPECT_TRUE(t().get_send_busy());
  t().invoke_encrypt_and_attach();  // a second press while it runs
  ASSERT_TRUE(wait([&] { return !attached_.empty(); }));
  ASSERT_EQ(attached_.size(), 1u);
  EXPECT_FALSE(t().get_send_panel_open());
  EXPECT_FALSE(t().get_send_busy());
  // Two files take the name from the window's texts, with the count in it. A single file would
  // have given its own name to the package.
  EXPECT_EQ(std::filesystem::path(attached_.front()).filename(), "kelvpass-2-files.kvpf");

  // The opener takes the package as base64 text, so the file is read as raw bytes and encoded.
  // Binary mode matters, since a text conversion on some systems would change the bytes and break
  // the package.
  std::ifstream in(attached_.front(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  // The lambda owns copies of the state's pointer and of the text, so both live as long as the
  // operation that uses them.
  auto opened = shim::block_on([app = bob_app_, text = base::text::base64_encode(raw)] {
    return core::commands::kelvpass::open_received_package(*app, "bob-account", text, true);
  });
  // There are two results, one inside the other: the outer one says whether the call ran to its
  // end, the inner one whether the package could be opened. Each has to be checked before the next
  // is read.
  ASSERT_TRUE(opened);
  ASSERT_TRUE(*opened) << opened->error().text();
  EXPECT_TRUE((*opened)->checksums_ok);
  ASSERT_TRUE((*opened)->signer);
  // The signer is compared with the identity stored in SetUp, so the package must have been signed
  // with the chosen key and not merely with a valid one. The recorded names below are bare file
  // names in the order they were picked, without the sender's directories.
  EXPECT_EQ((*opened)->signer->fingerprint, crypto::identity_fingerprint(me_));
  EXPECT_TRUE((*opened)->signer->valid);
  EXPECT_EQ((*opened)->original_files, (std::vector<std::string>{"report.final.txt", "photo.png"}));
}

// With the program's own hooks: the dialog opened from the composer takes
// the draft's first recipient, and the package joins the draft's attachments.
TEST_F(SendDialogTest, ThePackageJoinsTheOpenDraftOfTheComposer) {
  const auto composer_made =
      app::composer::install_composer(*window_, app::composer::ComposerCore{process_handle(), {}, {}, {}}, nullptr);
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  app::composer::ComposeDraft draft;
  draft.account_id = "a1";
  draft.from_address = kMe;
  draft.to = {kBob};
  composer->open_composer_with_draft(std::move(draft), 1, 0);
  ASSERT_TRUE(composer->draft());
  // The hooks come from the program's own builder, so the draft's recipients and attachments take
  // the real path through the composer. The file picker alone is replaced, so that the test can
  // supply the files.
  auto core = app::transfer::send_dialog_core_for(process_handle(), window_, composer_made);
  core.choose_files = [this](const QString&, std::function<void(std::vector<std::string>)> chosen) { chosen(picked_); };
  // The new dialog is installed before the assignment lets go of the one from SetUp. The end of
  // the old one must therefore leave the handlers just set by the new one in place, or the calls
  // below would do nothing.
  dialog_ = app::transfer::SendDialog::install(window_, std::move(core));

  t().invoke_encrypted_file_clicked();
  ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
  EXPECT_EQ(t().get_send_recipient_input(), QString::fromLatin1(kBob));
  picked_ = {file("minutes.txt", "the minutes")};
  t().invoke_choose_send_files();
  t().invoke_add_recipient();
  t().invoke_encrypt_and_attach();
  // The recorder attached_ is not connected in this test, so the closing of the panel is the sign
  // that the send has finished. By then the draft must already hold the attachment.
  ASSERT_TRUE(wait([&] { return !t().get_send_panel_open(); }));
  ASSERT_TRUE(composer->draft());
  ASSERT_EQ(composer->draft()->attachments.size(), 1u);
  EXPECT_EQ(composer->draft()->attachments.front().name, "minutes.kvpf");
  EXPECT_GT(composer->draft()->attachments.front().size, 0u);
}

// The address input starts with the To field's first recipient; with none,
// with the text still typed in the To field, without its surrounding spaces.
TEST_F(SendDialogTest, TheAddressInputStartsWithTheDraftsFirstRecipientOrWhatIsTypedThere) {
  const auto composer_made =
      app::composer::install_composer(*window_, app::composer::ComposerCore{process_handle(), {}, {}, {}}, nullptr);
  auto* composer = composer_made.lock().get();
  ASSERT_NE(composer, nullptr);
  dialog_ = app::transfer::SendDialog::install(
      window_, app::transfer::send_dialog_core_for(process_handle(), window_, composer_made));
  struct Case {
    const char* name;
    std::vector<std::string> to;
    const char* typed;
    const char* input;
  };
  const Case cases[] = {
      {"a recipient, nothing typed", {kBob}, "", kBob},
      {"a recipient before the typed text", {kBob}, "carol@example.org", kBob},
      {"only typed text", {}, "  carol@example.org ", "carol@example.org"},
      {"nothing at all", {}, "   ", ""},
  };
  for (const Case& c : cases) {
    app::composer::ComposeDraft draft;
    draft.account_id = "a1";
    draft.from_address = kMe;
    draft.to = c.to;
    draft.to_text = c.typed;
    composer->open_composer_with_draft(std::move(draft), 1, 0);
    ASSERT_TRUE(composer->draft()) << c.name;
    t().invoke_encrypted_file_clicked();
    EXPECT_EQ(t().get_send_recipient_input(), QString::fromUtf8(c.input)) << c.name;
    // The dialog is closed between the cases, so each draft is met by a fresh opening rather than
    // by an input that still holds the previous address.
    t().invoke_cancel_send_dialog();
    wait([] { return true; });
  }
}

TEST_F(SendDialogTest, TypedRecipientsAreCheckedAndTheInputKeepsWhatWasRefused) {
  open_with_identity();
  // A refusal is worded on the line under the address field, which stands
  // between the address row and the recipient rows, and in the note at the
  // foot of the sections.
  struct Case {
    const char* typed;
    int kind;
    const char* left_in_input;
    const char* refusal;
  };
  // The order of the cases matters. The first adds Bob, trimmed and in lower case, and empties the
  // input; the next two are refused because of that entry. A refused text stays exactly as typed,
  // capitals included, so that it can be corrected. Status kind 1 stands for an invalid address
  // and 2 for a duplicate.
  const Case cases[] = {
      {"  Bob@Example.ORG ", 0, "", ""},
      {"bob@example.org", 2, "bob@example.org", "This recipient has already been added."},
      {"BOB@EXAMPLE.ORG", 2, "BOB@EXAMPLE.ORG", "This recipient has already been added."},
      {"no address here", 1, "no address here", "Invalid email address."},
  };
  for (const auto& c : cases) {
    t().set_send_recipient_input(QString::fromLatin1(c.typed));
    t().invoke_add_recipient();
    wait([] { return true; });
    EXPECT_EQ(t().get_send_status_kind(), c.kind) << c.typed;
    EXPECT_EQ(t().get_send_recipient_input(), QString::fromLatin1(c.left_in_input)) << c.typed;
    QQuickItem* line = item("send_recipient_error");
    ASSERT_NE(line, nullptr);
    // The line under the field exists all the time and is merely hidden when it has nothing to
    // say, whereas the note is created and removed. Hence a visibility check here and a null check
    // for the note.
    EXPECT_EQ(line->isVisible(), c.refusal[0] != '\0') << c.typed;
    EXPECT_EQ(line->property("text").toString(), QString::fromLatin1(c.refusal)) << c.typed;
    // The note is made only while it has something to say.
    QQuickItem* note = item("send_status_note");
    EXPECT_EQ(note != nullptr, c.refusal[0] != '\0') << c.typed;
    if (note) {
      EXPECT_EQ(note->property("message").toString(), QString::fromLatin1(c.refusal)) << c.typed;
    }
    if (c.refusal[0] != '\0') {
      QQuickItem* address_row = item("send_recipient_input")->parentItem();
      QQuickItem* first = item("send_recipient_row_0");
      ASSERT_TRUE(address_row && first);
      // Positions are taken relative to the address row, so they do not depend on the window. The
      // line starts 6 px below that row and the first recipient another 6 px below the line. Its
      // width is the card's less 50: the body's 20 px margin on both sides and the 10 px by which
      // the sections are narrower.
      const qreal line_y = line->mapToItem(address_row, QPointF(0, 0)).y();
      EXPECT_EQ(line_y, address_row->height() + 6) << c.typed;
      EXPECT_EQ(first->mapToItem(address_row, QPointF(0, 0)).y(), line_y + line->height() + 6) << c.typed;
      EXPECT_EQ(line->width(), item("send_dialog_card")->width() - 50);
    }
  }
  EXPECT_EQ(texts(t().get_send_recipients()), QStringList{QString::fromLatin1(kBob)});

  // Any kind other than the two refusals shows the handlers' text unchanged
  // under the field, an empty one included; the note words the identity
  // request itself. Kinds 1 and 2 follow the language at once, a text stays
  // as it was written.
  struct Shown {
    int kind;
    const char* detail;
    int language;
    const char* line;
    const char* note;
  };
  const char* const gone = "recipient not found in the directory: dana@example.org";
  // In the second and third rows the text stays in English although the language changes, because
  // it arrived as finished text. In the last two rows the kind supplies the words in the current
  // language, and the detail that is set along with it is not shown.
  const Shown shown[] = {
      {3, "", 1, "", "Choose the key that signs the package."},
      {4, gone, 1, gone, gone},
      {4, gone, 2, gone, gone},
      {-1, gone, 1, gone, gone},
      {-1, "", 1, "", ""},
      {0, "", 1, "", ""},
      {1, gone, 2, "Ungültige E-Mail-Adresse.", "Ungültige E-Mail-Adresse."},
      {2, gone, 0, "Ce destinataire est déjà ajouté.", "Ce destinataire est déjà ajouté."},
  };
  for (const auto& c : shown) {
    window_->set_language(c.language);
    // The status is set directly on the window's global, without a handler. This part tests how
    // the view words a status, whichever part of the program has set it.
    t().set_send_status_kind(c.kind);
    t().set_send_status(QString::fromUtf8(c.detail));
    wait([] { return true; });
    QQuickItem* line = item("send_recipient_error");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.line)) << c.kind << " " << c.language;
    EXPECT_EQ(line->isVisible(), c.line[0] != '\0') << c.kind;
    QQuickItem* note = item("send_status_note");
    EXPECT_EQ(note != nullptr, c.note[0] != '\0') << c.kind << " " << c.language;
    if (note) {
      EXPECT_EQ(note->property("message").toString(), QString::fromUtf8(c.note)) << c.kind;
    }
  }
  window_->set_language(1);
  t().set_send_status_kind(0);
  t().set_send_status(QString());

  // What is typed in the input is the form's at each keystroke.
  t().set_send_recipient_input(QString());
  QQuickItem* input = item("send_recipient_input");
  ASSERT_NE(input, nullptr);
  // The named item is a wrapper around the actual text input. Key events go to the item with the
  // focus, so the inner one has to be found and focused before typing.
  QQuickItem* field = nullptr;
  for (QQuickItem* child : input->findChildren<QQuickItem*>())
    if (child->inherits("QQuickTextInput")) field = child;
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  for (const char c : std::string("ann@example.org")) QTest::keyClick(window_->window(), c);
  EXPECT_EQ(t().get_send_recipient_input(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("ann@example.org"));
}

// The encrypt button is offered exactly while a send could start.
TEST_F(SendDialogTest, NothingStartsWithoutAnIdentityAFileOrARecipient) {
  open_with_identity();
  // The button's state follows the form through bindings, so the window is allowed to settle
  // before it is read. A missing button counts as not offered.
  const auto offered = [&] {
    wait([] { return true; });
    QQuickItem* button = item("send_encrypt");
    return button != nullptr && button->property("enabled").toBool();
  };
  EXPECT_FALSE(offered()) << "no file, no recipient";
  picked_ = {file("a.txt", "a")};
  t().invoke_choose_send_files();
  EXPECT_FALSE(offered()) << "no recipient";
  t().set_send_recipient_input(QString::fromLatin1(kBob));
  t().invoke_add_recipient();
  EXPECT_TRUE(offered());

  t().set_send_identity_index(-1);
  EXPECT_FALSE(offered()) << "no identity";
  // Calls the handler directly, past the disabled button. The handler has its own check and
  // reports kind 3, so a send cannot start even if the call comes from elsewhere.
  t().invoke_encrypt_and_attach();
  EXPECT_EQ(t().get_send_status_kind(), 3);
  EXPECT_FALSE(t().get_send_busy());

  t().set_send_identity_index(0);
  t().invoke_remove_send_file(5);
  EXPECT_EQ(dialog_->form().files.size(), 1u) << "past the end: nothing";
  EXPECT_TRUE(offered());
  t().invoke_remove_send_file(0);
  EXPECT_FALSE(offered()) << "the last file removed";
  t().invoke_encrypt_and_attach();
  EXPECT_FALSE(t().get_send_busy());
  // Nothing is expected to happen, so there is no condition to wait for. The pause gives a send
  // that was started by mistake the time to show up in attached_.
  shell::wait_until([] { return false; }, 200);
  EXPECT_TRUE(attached_.empty());
}

// Each change of the recipient list asks the directory about every listed
// recipient, before anything is encrypted: the first one that cannot
// receive is named under the address field, and the words go once no such
// recipient is left. A refusal typed meanwhile, or another opening, keeps
// the last word.
TEST_F(SendDialogTest, TheDirectoryIsAskedAboutTheRecipientsAsTheyAreListed) {
  // A null answer and an empty list are different cases with different words: the first address is
  // unknown to the directory, the second is known but has no key.
  stand_in_.set_published_bundles("gone@example.org", nullptr);
  stand_in_.set_published_bundles("empty@example.org", Json::array());
  stand_in_.set_published_bundles("carol@example.org", nullptr);
  open_with_identity();
  auto add = [&](const char* address) {
    t().set_send_recipient_input(QString::fromLatin1(address));
    t().invoke_add_recipient();
  };
  auto line = [&] { return item("send_recipient_error")->property("text").toString(); };

  add(kBob);
  // The @ sign is percent-encoded in the request path. The hit only shows that the question
  // arrived; the extra pause inside wait() lets the answer reach the dialog before the status is
  // read.
  ASSERT_TRUE(wait([&] { return stand_in_.directory.hits("/v1/keys/bob%40example.org") == 1; }));
  EXPECT_EQ(t().get_send_status_kind(), 0);
  EXPECT_EQ(item("send_status_note"), nullptr);

  struct Step {
    const char* added;  // nullptr: the recipient at `removed` taken off
    int removed;
    const char* said;
  };
  // Bob stays at index 0 throughout. Adding "gone" puts it at 1, and removing 1 clears the
  // message. Then "empty" is at 1 and "carol" at 2, so "empty" is named; with it removed, carol
  // moves up to 1 and is named instead, and the last removal leaves Bob alone.
  const Step steps[] = {
      {"gone@example.org", 0, "recipient not found in the directory: gone@example.org"},
      {nullptr, 1, ""},
      {"empty@example.org", 0, "no published key for empty@example.org"},
      // The first recipient that cannot receive is the one named.
      {"carol@example.org", 0, "no published key for empty@example.org"},
      {nullptr, 1, "recipient not found in the directory: carol@example.org"},
      {nullptr, 1, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.added ? step.added : "removed");
    if (step.added) add(step.added);
    else t().invoke_remove_recipient(step.removed);
    const QString said = QString::fromLatin1(step.said);
    // Waits for the words themselves, because the change of the list returns before the directory
    // has answered. The status kind and the note are then read from the same settled state.
    ASSERT_TRUE(wait([&] { return line() == said; })) << line().toStdString();
    EXPECT_EQ(t().get_send_status_kind(), said.isEmpty() ? 0 : 4);
    EXPECT_EQ(item("send_status_note") != nullptr, !said.isEmpty());
  }
  EXPECT_EQ(texts(t().get_send_recipients()), QStringList{QString::fromLatin1(kBob)});
  EXPECT_TRUE(attached_.empty());

  // A refusal typed before the directory answered keeps its words.
  add("gone@example.org");
  // Typed straight after the address that cannot receive, while the question about it may still be
  // open. The refusal sets kind 1, and the pause below gives the late answer its chance to
  // overwrite it, which must not happen.
  add("no address");
  shell::wait_until([] { return false; }, 800);
  EXPECT_EQ(t().get_send_status_kind(), 1);
  EXPECT_EQ(line(), QStringLiteral("Invalid email address."));

  // So does a dialog opened again before the answer came.
  t().invoke_remove_recipient(1);
  t().invoke_cancel_send_dialog();
  open_with_identity();
  add("gone@example.org");
  t().invoke_cancel_send_dialog();
  // The answer asked for in the previous opening may arrive from here on. It belongs to an opening
  // that is over, so the new one must keep kind 0 and an empty text.
  open_with_identity();
  shell::wait_until([] { return false; }, 800);
  EXPECT_EQ(t().get_send_status_kind(), 0);
  EXPECT_TRUE(t().get_send_status().isEmpty());
}

// The identities that can sign are read again when the main window comes
// back on screen with the dialog open (as from the settings window's key
// page): a key made meanwhile can sign at once, and the one chosen stays
// chosen while it is still offered.
TEST_F(SendDialogTest, TheSigningIdentitiesAreReadAgainWhenTheWindowComesBack) {
  clear_identities(*db_of(process_app()));
  t().invoke_encrypted_file_clicked();
  ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
  ASSERT_NE(item("send_no_signing_key"), nullptr);
  EXPECT_EQ(t().get_send_identity_index(), -1);

  // Both keys are written straight to the database, so the dialog is not told about them. Hiding
  // and showing the window has to be what makes it read the list again.
  me_ = store_identity(*db_of(process_app()), kMe);
  store_identity(*db_of(process_app()), "me@work.example");
  window_->window()->hide();
  window_->window()->show();
  // Waits for the two rows as well as for the flag. The flag is also down before the new reading
  // starts, so on its own it could end the wait with the old, empty list.
  ASSERT_TRUE(wait([&] { return texts(t().get_send_identities()).size() == 2 && !t().get_send_identities_loading(); }));
  EXPECT_NE(item("send_identity_select"), nullptr);
  EXPECT_EQ(t().get_send_identity_index(), 0);

  // The second one chosen stays chosen when the list is read again; once
  // it is gone, the first one is.
  const QStringList both = texts(t().get_send_identities());
  t().set_send_identity_index(1);
  t().invoke_refresh_transfer_identities();
  // The flag goes up within the call itself, so the wait that follows cannot be satisfied by the
  // state from before the refresh.
  EXPECT_TRUE(t().get_send_identities_loading());
  ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
  EXPECT_EQ(texts(t().get_send_identities()), both);
  EXPECT_EQ(t().get_send_identity_index(), 1);
  ASSERT_EQ(dialog_->form().identities.size(), 2u);
  // The form's identities are in the same order as the rows shown, so entry 1 is the chosen one.
  // Once it is deleted the choice cannot be kept, and index 0 takes over.
  ASSERT_TRUE(core::storage::transfer_identity_delete(*db_of(process_app()), dialog_->form().identities[1].fingerprint));
  t().invoke_refresh_transfer_identities();
  ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
  EXPECT_EQ(texts(t().get_send_identities()), QStringList{both[0]});
  EXPECT_EQ(t().get_send_identity_index(), 0);

  // The dialog closed, nothing is read.
  t().invoke_cancel_send_dialog();
  // The flag would go up at once if a reading were started, as checked above, so no wait is needed
  // to see that a closed dialog ignores the request.
  t().invoke_refresh_transfer_identities();
  EXPECT_FALSE(t().get_send_identities_loading());
}

// A send whose identity was removed meanwhile fails and lists the sending
// identities again for the same opening; an opening starts at phase 0 and
// the file picker takes its title from the window's texts.
TEST_F(SendDialogTest, ARemovedIdentityIsListedAgainAfterTheFailedSend) {
  t().set_send_phase(3);
  open_with_identity();
  EXPECT_EQ(t().get_send_phase(), 0);
  // The language is German just for the moment the picker is opened. The recorded title shows that
  // the text is looked up at the click and not when the dialog is opened.
  window_->set_language(2);
  picked_ = {file("a.txt", "a")};
  t().invoke_choose_send_files();
  window_->set_language(1);
  EXPECT_EQ(chooser_titles_.back(), QStringLiteral("Dateien auswählen"));
  t().set_send_recipient_input(QString::fromLatin1(kBob));
  t().invoke_add_recipient();
  // The dialog still lists the identity that has now gone from the database, so the send starts
  // with a choice that cannot be found any more.
  clear_identities(*db_of(process_app()));
  t().invoke_encrypt_and_attach();
  // Both conditions are needed: the failure sets kind 4 and also starts a new listing. Checking
  // the rows before that listing has ended could still find the removed key.
  ASSERT_TRUE(wait([&] { return t().get_send_status_kind() == 4 && !t().get_send_identities_loading(); }));
  EXPECT_TRUE(texts(t().get_send_identities()).isEmpty());
  EXPECT_EQ(t().get_send_identity_index(), -1);
  EXPECT_TRUE(dialog_->form().identities.empty());
  EXPECT_TRUE(attached_.empty());
  // A request for an earlier opening changes nothing.
  me_ = store_identity(*db_of(process_app()), kMe);
  // The serial names one opening of the dialog. A request with the previous number must not start
  // a reading, which the flag shows at once; the same request with the current number reads the
  // new key.
  const auto serial = dialog_->form().serial;
  dialog_->restart_transfer_preparation(serial - 1);
  EXPECT_FALSE(t().get_send_identities_loading());
  dialog_->restart_transfer_preparation(serial);
  ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
  EXPECT_EQ(texts(t().get_send_identities()), QStringList{QString::fromLatin1(kMe)});
  EXPECT_EQ(t().get_send_identity_index(), 0);
}

// Under "Signed by" exactly one of the loading mark, the no-key sentence and
// the key selector exists at a time; keys that arrive while the loading
// flag is still up already give the selector.
TEST_F(SendDialogTest, TheSignedBySectionHoldsOneOfItsThreeCases) {
  open_with_identity();
  auto* keys = dynamic_cast<app::ui::RowModel<app::ui::TransferEntry>*>(t().get_send_identities());
  ASSERT_NE(keys, nullptr);
  // A copy of the rows, not a reference into the model, so the originals can be put back after the
  // model has been emptied.
  const auto some = keys->rows();
  ASSERT_FALSE(some.empty());
  const struct {
    bool loading;
    bool with_keys;
    const char* present;
  } cases[] = {{true, false, "send_identities_loading"},
               {false, false, "send_no_signing_key"},
               {true, true, "send_identity_select"},
               {false, true, "send_identity_select"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present);
    keys->set_rows(c.with_keys ? some : decltype(some){});
    // The flag and the rows are set by hand, which makes combinations possible that a real reading
    // passes through too quickly to be observed.
    t().set_send_identities_loading(c.loading);
    wait([] { return true; });
    for (const char* name : {"send_identities_loading", "send_no_signing_key", "send_identity_select"})
      EXPECT_EQ(item(name) != nullptr, std::string(name) == c.present) << name;
  }
}

// The card's shadow lies 8 px under the card with its rounded outline, black
// at a quarter's opacity in both themes.
TEST_F(SendDialogTest, TheCardCastsTheDialogShadowInBothThemes) {
  open_with_identity();
  for (const bool dark : {false, true}) {
    window_->set_dark_theme(dark);
    wait([] { return true; });
    QQuickItem* shadow = item("send_dialog_shadow");
    QQuickItem* card = item("send_dialog_card");
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shadow->property("color").value<QColor>(), QColor(0, 0, 0, 0x40)) << dark;
    EXPECT_EQ(shadow->property("radius").toReal(), 16) << dark;
    EXPECT_EQ(shadow->property("blur").toReal(), 24) << dark;
    // The whole rectangle is compared: same left edge, width and height as the card, with the top
    // moved down by 8. A shadow that does not follow the card's size would fail here as well.
    EXPECT_EQ(QRectF(shadow->x(), shadow->y(), shadow->width(), shadow->height()),
              QRectF(card->x(), card->y() + 8, card->width(), card->height()))
        << dark;
  }
}

// "Encrypt and attach" carries a locked document (its outline, the folded
// corner, a padlock over its lower left) until the encryption runs, then
// the spinner arc. The drawing the button shows is compared, pixel by
// pixel, with those strokes rendered here.
TEST_F(SendDialogTest, TheEncryptButtonShowsALockedDocumentUntilTheEncryptionRuns) {
  open_with_identity();
  const QByteArray head =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"#000000\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";
  struct Case {
    const char* name;
    bool busy;
    QByteArray strokes;
  };
  const Case cases[] = {
      {"waiting", false,
       "<path d=\"M4 22h14a2 2 0 0 0 2-2V7l-5-5H6a2 2 0 0 0-2 2v1\"/><path d=\"M14 2v4a2 2 0 0 0 2 2h4\"/>"
       "<rect x=\"2\" y=\"13\" width=\"8\" height=\"5\" rx=\"1\"/><path d=\"M8 13v-2a2 2 0 1 0-4 0v2\"/>"},
      {"encrypting", true, "<path d=\"M21 12a9 9 0 1 1-6.219-8.56\"/>"},
  };
  // The drawing is laid out on a 24 unit square and rendered at 48 pixels, so each unit covers two
  // pixels in both pictures.
  constexpr int kPixels = 48;
  app::ui::IconProvider provider;
  for (const auto& c : cases) {
    // Only the flag is set and no encryption runs, so the icon can be examined for as long as
    // needed.
    t().set_send_busy(c.busy);
    wait([] { return true; });
    QQuickItem* button = item("send_encrypt");
    ASSERT_NE(button, nullptr);
    const QImage shown = provider.render(button->property("icon").toString(), Qt::black, kPixels, 1.0)
                             .convertToFormat(QImage::Format_ARGB32);
    QImage wanted(kPixels, kPixels, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before the strokes are painted
    // over it.
    wanted.fill(Qt::transparent);
    QSvgRenderer drawing(head + c.strokes + "</svg>");
    ASSERT_TRUE(drawing.isValid()) << c.name;
    QPainter painter(&wanted);
    drawing.render(&painter, QRectF(0, 0, kPixels, kPixels));
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    ASSERT_EQ(shown.size(), wanted.size()) << c.name;
    // Opacity alone is compared, since both pictures are drawn in black on transparent ground. A
    // pixel counts as different when its alpha is more than 64 of 255 apart, which allows for
    // smoothing at the edges. Fewer than 8 of the 48 x 48 = 2304 pixels may differ, so a missing
    // stroke is noticed.
    int differing = 0;
    for (int y = 0; y < kPixels; ++y)
      for (int x = 0; x < kPixels; ++x)
        if (std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(wanted.pixel(x, y))) > 64) ++differing;
    EXPECT_LT(differing, 8) << c.name << ": " << differing << " pixels differ";
  }
}

TEST_F(SendDialogTest, AFailureShowsItsTextAndAnAnswerForAnEarlierOpeningIsDropped) {
  stand_in_.set_published_bundles("gone@example.org", nullptr);
  open_with_identity();
  picked_ = {file("a.txt", "a")};
  t().invoke_choose_send_files();
  t().set_send_recipient_input(QStringLiteral("gone@example.org"));
  t().invoke_add_recipient();
  t().invoke_encrypt_and_attach();
  // A failed send takes the busy flag down and leaves the dialog open with its entries, so the
  // recipient can be replaced and the send repeated, as happens next.
  ASSERT_TRUE(wait([&] { return !t().get_send_busy(); }));
  EXPECT_EQ(t().get_send_status_kind(), 4);
  EXPECT_FALSE(t().get_send_status().isEmpty());
  EXPECT_TRUE(t().get_send_panel_open());
  EXPECT_TRUE(attached_.empty());

  // Escape closes the dialog; a package started before it is still attached.
  t().set_send_recipient_input(QString::fromLatin1(kBob));
  t().invoke_remove_recipient(0);
  t().invoke_add_recipient();
  t().invoke_encrypt_and_attach();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  // sendEvent delivers the key before it returns, so the panel can be checked on the next line.
  // The package is still under way at that point and is attached afterwards, because closing alone
  // does not start a new opening.
  QCoreApplication::sendEvent(window_->window(), &escape);
  EXPECT_FALSE(t().get_send_panel_open());
  ASSERT_TRUE(wait([&] { return attached_.size() == 1; }));

  // One started before the dialog was opened again is not.
  open_with_identity();
  t().invoke_choose_send_files();
  t().set_send_recipient_input(QString::fromLatin1(kBob));
  t().invoke_add_recipient();
  t().invoke_encrypt_and_attach();
  t().invoke_cancel_send_dialog();
  // Opening again is what makes the running package outdated. The pause that follows gives it time
  // to finish, and the count must remain at the one attached earlier.
  t().invoke_encrypted_file_clicked();
  shell::wait_until([] { return false; }, 1500);
  EXPECT_EQ(attached_.size(), 1u);
  EXPECT_TRUE(t().get_send_panel_open());
}

TEST_F(SendDialogTest, AssistiveTechnologyReadsTheDialogAndPressesItsButtons) {
  open_with_identity();
  picked_ = {file("photo.png", "p")};
  t().invoke_choose_send_files();
  t().set_send_recipient_input(QString::fromLatin1(kBob));
  t().invoke_add_recipient();
  wait([] { return true; });
  const QString tree = ui::accessibility_dump(*window_->window());
  // The header's texts speak for the card, which has no role of its own.
  EXPECT_FALSE(tree.contains(QStringLiteral("Dialog"))) << tree.toStdString();
  for (const char* part : {"StaticText \"Send an encrypted file\"", "StaticText \"Only the recipients can open it.\"",
                           "Button \"Close\"", "Heading \"Files to send\"", "Button \"Choose files\"",
                           "StaticText \"photo.png\"", "Button \"Remove photo.png\"", "Button \"Add\"",
                           "Button \"Remove bob@example.org\"", "Heading \"Signed by\"", "Link \"Manage my keys\"",
                           "Button \"Cancel\"", "Button \"Encrypt and attach\""})
    EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\n" << tree.toStdString();
  // Each button's caption is a text of its own, the button's child.
  for (const char* caption : {"Choose files", "Add", "Cancel", "Encrypt and attach"}) {
    // The caption is escaped so that it is matched literally. The pattern then asks for the
    // button's line, a line break, and a deeper line with the same text, which is how a child
    // appears in the dump.
    const QString quoted = QRegularExpression::escape(QStringLiteral("\"%1\"").arg(QString::fromUtf8(caption)));
    const QRegularExpression nested(QStringLiteral("Button ") + quoted + QStringLiteral("[^\\n]*\\n +StaticText ") + quoted);
    EXPECT_TRUE(tree.contains(nested)) << caption << "\n" << tree.toStdString();
  }
  // The section's link reads its text under the link, as a button's caption.
  const QRegularExpression link_text(QStringLiteral("Link \"Manage my keys\"[^\\n]*\\n +StaticText \"Manage my keys\""));
  EXPECT_TRUE(tree.contains(link_text)) << tree.toStdString();
  // A press reaches the same handlers as a click.
  press("removable_entry_button");
  EXPECT_TRUE(dialog_->form().files.empty());
  press("transfer_dialog_close");
  EXPECT_FALSE(t().get_send_panel_open());
}

TEST_F(SendDialogTest, ManyRecipientsScrollInsideTheBodyWhileHeaderAndFooterStay) {
  publish_people(20);
  open_with_identity();
  ASSERT_NE(item("send_dialog_scroll_bar"), nullptr);
  // With no recipients the sections fit the body and the bar is present but hidden. Twenty rows
  // make them taller than the body, and the same item becomes visible.
  EXPECT_FALSE(item("send_dialog_scroll_bar")->isVisible());
  for (int i = 0; i < 20; ++i) {
    t().set_send_recipient_input(QStringLiteral("person%1@example.org").arg(i));
    t().invoke_add_recipient();
  }
  wait([] { return true; });
  EXPECT_EQ(texts(t().get_send_recipients()).size(), 20);
  EXPECT_TRUE(item("send_dialog_scroll_bar")->isVisible());
  // Without a refusal the recipient rows follow the address row at the
  // list's spacing.
  QQuickItem* address_row = item("send_recipient_input")->parentItem();
  QQuickItem* first = item("send_recipient_row_0");
  ASSERT_TRUE(address_row && first);
  // The refusal line takes up no room while it is hidden: the first row follows directly after one
  // gap of 6 px, where a shown refusal adds its own height and a second gap.
  EXPECT_EQ(first->mapToItem(address_row, QPointF(0, 0)).y(), address_row->height() + 6);
  // The card keeps its size: 680 px high in a 900 px window.
  EXPECT_EQ(item("send_dialog_card")->height(), 680);
  EXPECT_TRUE(item("send_encrypt")->isVisible());
}

// The body's scroll bar is a working one: dragging it down scrolls the
// sections (the first recipient row moves up) while the card stays put, and
// it stands in the strip the sections leave free at the body's right edge.
TEST_F(SendDialogTest, DraggingTheBodysScrollBarScrollsTheSections) {
  publish_people(20);
  open_with_identity();
  for (int i = 0; i < 20; ++i) {
    t().set_send_recipient_input(QStringLiteral("person%1@example.org").arg(i));
    t().invoke_add_recipient();
  }
  wait([] { return true; });
  QQuickItem* bar = item("send_dialog_scroll_bar");
  QQuickItem* body = item("send_dialog_body");
  QQuickItem* card = item("send_dialog_card");
  QQuickItem* first = item("send_recipient_row_0");
  ASSERT_TRUE(bar && body && card && first);
  ASSERT_TRUE(bar->isVisible());
  // Measured in the card's coordinates. The body ends 20 px before the card's right edge and the
  // sections 30 px before it, so the bar has to lie within the 10 px between them.
  const QRectF bar_box = bar->mapRectToItem(card, QRectF(0, 0, bar->width(), bar->height()));
  EXPECT_GE(bar_box.left(), card->width() - 30);
  EXPECT_LE(bar_box.right(), card->width() - 20);
  const QPointF card_at = card->position();
  // Taken in scene coordinates before the drag, because the row's position within its own parent
  // does not change when the body scrolls.
  const qreal first_y = first->mapToScene(QPointF(0, 0)).y();
  QQuickWindow* w = window_->window();
  const QPointF from = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
  QTest::mouseMove(w, from.toPoint());
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from.toPoint());
  QPointF p = from;
  for (int i = 0; i < 5; ++i) {
    p.ry() += 12;
    // These moves state the left button as held, which makes them a drag and not a mere hover.
    // Five steps of 12 px move the pointer 60 px in all, as a hand would, rather than in one jump.
    QMouseEvent move(QEvent::MouseMove, p, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p.toPoint());
  wait([] { return true; });
  EXPECT_GT(body->property("contentY").toDouble(), 0);
  EXPECT_LT(first->mapToScene(QPointF(0, 0)).y(), first_y);
  EXPECT_EQ(card->position(), card_at);
}

// Where the dialog puts its card, body, sections and buttons, for a roomy
// window and a small one: the card is centred and clamped, the body stands
// 20 px in, the sections are 10 px narrower than their column, and every
// button is 32 px high, the add button 2 px and the footer's 12 px down.
TEST_F(SendDialogTest, TheCardAndItsSectionsArePlacedForTheWindowsSize) {
  struct Case {
    int w, h;
    QRectF card;
  };
  // The first card has its full size of 512 x 680 and is centred: (1000 - 512) / 2 = 244 and (900
  // - 680) / 2 = 110. In the small window 16 px stay free on each side, which leaves 400 - 32 =
  // 368, and the height is 90 % of 600, so 540 with 30 px above and below.
  const Case cases[] = {
      {1000, 900, QRectF(244, 110, 512, 680)},
      {400, 600, QRectF(16, 30, 368, 540)},
  };
  for (const auto& c : cases) {
    window_->window()->resize(c.w, c.h);
    open_with_identity();
    picked_ = {file("a.txt", "a")};
    t().invoke_choose_send_files();
    wait([] { return true; });
    QQuickItem* root = item("send_encrypted_file_dialog");
    QQuickItem* card = item("send_dialog_card");
    QQuickItem* body = item("send_dialog_body");
    QQuickItem* sections = item("send_dialog_sections");
    ASSERT_TRUE(root && card && body && sections) << c.w;
    ASSERT_EQ(root->size(), QSizeF(c.w, c.h));
    EXPECT_EQ(QRectF(card->position(), card->size()), c.card) << c.w;
    const qreal wc = c.card.width();
    // The body starts below the 81 px header and gives up 138 px in all, the header and the 57 px
    // footer together. That makes 680 - 138 = 542 px in the large window and 540 - 138 = 402 px in
    // the small one.
    const QRectF body_box = body->mapRectToItem(card, QRectF(0, 0, body->width(), body->height()));
    EXPECT_EQ(body_box.x(), 20) << c.w;
    EXPECT_EQ(body_box.y(), 81) << c.w;
    EXPECT_EQ(body_box.width(), wc - 40) << c.w;
    EXPECT_EQ(body_box.height(), c.card.height() - 138) << c.w;
    EXPECT_EQ(sections->width(), wc - 40) << c.w;
    EXPECT_EQ(sections->y(), 20) << c.w;
    for (QQuickItem* cell : sections->childItems()) {
      // Hidden cells, such as the refusal line without a refusal, are left out because their place
      // and width mean nothing while they are not shown.
      if (!cell->isVisible()) continue;
      EXPECT_EQ(cell->x(), 0) << c.w << " " << cell->objectName().toStdString();
      // The sections' column is the card's width less 40 and each cell 10 px narrower, which
      // leaves the strip for the scroll bar: 462 px in the first case and 318 px in the second.
      EXPECT_EQ(cell->width(), wc - 50) << c.w << " " << cell->objectName().toStdString();
    }
    EXPECT_EQ(item("send_file_row_0")->width(), wc - 50) << c.w;
    EXPECT_EQ(item("send_file_row_0")->height(), 34) << c.w;
    QQuickItem* add = item("send_add_recipient");
    EXPECT_EQ(add->y(), 2) << c.w;
    EXPECT_EQ(item("send_recipient_input")->height(), add->parentItem()->height()) << c.w;
    for (const char* name : {"send_choose_files", "send_add_recipient", "send_cancel", "send_encrypt"})
      EXPECT_EQ(item(name)->height(), 32) << name << " " << c.w;
    for (const char* name : {"send_cancel", "send_encrypt"}) {
      QQuickItem* b = item(name);
      // The footer starts 57 px above the card's lower edge and its buttons stand 12 px further
      // down: 680 - 57 + 12 = 635 in the large card and 495 in the small one.
      EXPECT_EQ(b->mapToItem(card, QPointF(0, 0)).y(), c.card.height() - 57 + 12) << name << " " << c.w;
    }
    EXPECT_GE(item("send_identity_select")->height(), 36) << c.w;
    t().invoke_cancel_send_dialog();
    wait([] { return true; });
  }
}

// In a window so low that the card cannot hold the header, 50 px of body
// and the footer, none of them gives way: the card clips the footer.
TEST_F(SendDialogTest, ALowCardKeepsItsHeaderBodyAndFooterHeights) {
  window_->window()->resize(400, 150);
  open_with_identity();
  wait([] { return true; });
  QQuickItem* card = item("send_dialog_card");
  QQuickItem* header = item("send_dialog_header");
  QQuickItem* body = item("send_dialog_body");
  QQuickItem* footer = item("send_dialog_footer");
  ASSERT_TRUE(card && header && body && footer);
  // 90 % of the 150 px window. The parts need 81 + 50 + 57 = 188 px, so they overrun the card by
  // 53 px. The footer begins at 131 and shows just its first 4 px, and without clipping the rest
  // would be drawn outside the card.
  EXPECT_EQ(card->height(), 135);
  EXPECT_TRUE(card->clip());
  EXPECT_EQ(header->height(), 81);
  EXPECT_EQ(body->mapToItem(card, QPointF(0, 0)).y(), 81);
  EXPECT_EQ(body->height(), 50);
  EXPECT_EQ(footer->height(), 57);
  EXPECT_EQ(footer->mapToItem(card, QPointF(0, 0)).y(), 131);
  t().invoke_cancel_send_dialog();
  wait([] { return true; });
}

TEST_F(SendDialogTest, ManageMyKeysOpensTheDevicesPage) {
  open_with_identity();
  press("section_header_link");
  // The hook receives a page number, not a name, so this 2 has to change along with the order of
  // the settings pages.
  EXPECT_EQ(settings_pages_, std::vector<int>{2});
}

// ---- The signer of a received package ------------------------------------------

TEST_F(SendDialogTest, TheSignerBannerWordsEachTrustLevel) {
  // The banner is created on the window's own engine, so it reads the same Transfer global that
  // the test sets through t(). It is made from a few lines of QML and never shown, which is enough
  // to read its properties.
  QQmlComponent c(&window_->engine());
  c.setData("import QtQuick\nimport Kelvaran.TransferSend\nSignerTrustBanner { width: 420 }",
            QUrl(QStringLiteral("qrc:/test/Banner.qml")));
  ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
  // An object made by create() belongs to the caller, so the smart pointer deletes it at the end
  // of the test.
  std::unique_ptr<QObject> banner(c.create());
  ASSERT_NE(banner, nullptr);
  auto sentence = [&] { return banner->property("trust_sentence").toString(); };
  struct Case {
    int level;
    const char* signer;
    bool published;
    int tone;  // 0 green, 1 amber, 2 rose, 3 blue
    const char* icon;
    const char* sentence;
  };
  // The published flag matters at level 3, where it decides between the directory's confirmation
  // and a merely trusted key. The label "100% Bob" carries a percent sign to show that a name is
  // put into the sentence literally and is not taken for a placeholder. An empty name still gives
  // a complete sentence, with a gap where the name would be.
  const Case cases[] = {
      {0, "Bob", true, 1, "shield_exclamation", "Unsigned file: nothing indicates who sent it."},
      {1, "Bob <bob@example.org>", false, 2, "shield_x",
       "Invalid signature (attributed to Bob <bob@example.org>): the file may have been modified or forged. Do not open it."},
      {2, "me", true, 3, "shield_check", "Sent by you, signed with your KelvSeal."},
      {3, "Bob", true, 0, "shield_check",
       "Signed by Bob: key published in the Kelvaran directory by the address's verified owner."},
      {3, "", false, 0, "shield_check", "Signed by , with a trusted key."},
      {4, "Bob", true, 1, "shield_exclamation",
       "Signed with a key in the name of Bob. Unverified key: anyone can create one in that name. Only open the file if "
       "you expected it."},
      {5, "100% Bob", false, 0, "shield_check",
       "Signed with a key in the name of 100% Bob. Unverified key: anyone can create one in that name. Only open the "
       "file if you expected it."},
      {-1, "Bob", false, 0, "shield_check",
       "Signed with a key in the name of Bob. Unverified key: anyone can create one in that name. Only open the file if "
       "you expected it."},
  };
  auto* icon = banner->findChild<QObject*>(QStringLiteral("signer_trust_icon"));
  ASSERT_NE(icon, nullptr);
  for (const auto& k : cases) {
    // The three values are set one after another and the sentence is read straight away, because
    // bindings are evaluated when a property changes and need no event loop.
    t().set_sender_trust(k.level);
    t().set_sender_label(QString::fromUtf8(k.signer));
    t().set_sender_from_directory(k.published);
    EXPECT_EQ(sentence(), QString::fromUtf8(k.sentence)) << k.level;
    EXPECT_EQ(banner->property("tone").toInt(), k.tone) << k.level;
    EXPECT_EQ(icon->property("source").toString(), QString::fromLatin1(k.icon)) << k.level;
  }
  // The banner made under English stays the same object, so the German sentence shows that it
  // follows a change of language while it exists.
  window_->set_language(2);
  t().set_sender_trust(1);
  t().set_sender_label(QStringLiteral("Bob"));
  EXPECT_EQ(sentence(), QStringLiteral("Ungültige Signatur (zugeschrieben: Bob): Die Datei wurde möglicherweise verändert "
                                       "oder gefälscht. Öffnen Sie sie nicht."));
}

// ---- Reference pictures --------------------------------------------------------

enum class Screen { Ready, Loading, NoKey };

// One picture: the state of the dialog with its language and theme. The name serves both to find
// the reference picture and to name the test, so it has to be unique and made of letters, digits
// and underscores.
struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

// Adds the parameter to the fixture above, so each picture is taken with the same window size,
// server and identities as the other tests.
class SendDialogScreens : public SendDialogTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(SendDialogScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  window_->set_language(c.language);
  window_->set_dark_theme(c.dark);
  // These files need not exist: nothing is encrypted here, and the dialog shows only their names.
  // The accent and the spaces are part of what the pictures check.
  picked_ = {"/home/camille/Documents/contrat-signé.pdf", "/home/camille/Images/plan du site.png"};
  switch (c.screen) {
    case Screen::Ready:
      open_with_identity();
      t().invoke_choose_send_files();
      t().set_send_recipient_input(QString::fromLatin1(kBob));
      t().invoke_add_recipient();
      // Left in the input without being added, so the picture shows a listed recipient and a
      // half-finished entry together.
      t().set_send_recipient_input(QStringLiteral("claire@example.org"));
      break;
    case Screen::Loading:
      open_with_identity();
      t().invoke_choose_send_files();
      // As while the identities load, with the last failure shown.
      set_entries_empty();
      // The state is put together by hand after a normal opening has finished. Nothing is being
      // read any more, so it holds still until the picture is taken.
      t().set_send_identity_index(-1);
      t().set_send_identities_loading(true);
      t().set_send_status_kind(4);
      t().set_send_status(QStringLiteral("recipient not found in the directory: dana@example.org"));
      break;
    case Screen::NoKey:
      clear_identities(*db_of(process_app()));
      // Opened by hand because open_with_identity() insists on a selected key, and this screen has
      // none.
      t().invoke_encrypted_file_clicked();
      ASSERT_TRUE(wait([&] { return !t().get_send_identities_loading(); }));
      t().set_send_recipient_input(QStringLiteral("dana@example"));
      t().invoke_add_recipient();
      // This text has no @ sign, so the screen ends with the refusal and with the text still in
      // the input. A directory answer about the address entered before it does not replace that
      // refusal.
      t().set_send_recipient_input(QStringLiteral("pas une adresse"));
      t().invoke_add_recipient();
      break;
  }
  // A fixed pause and not a condition, since the picture needs the window at rest and no single
  // property tells when the last change has been drawn.
  shell::wait_until([] { return false; }, 400);
  // Brought to one pixel format without transparency, so the comparison does not depend on the
  // format the window delivers.
  QImage shot = window_->window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  const auto result = ui::match_screen_reference(shot, QStringLiteral("ui/transfer"), QString::fromLatin1(c.name));
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// Four pictures cover the three states, the three languages and both themes, without trying each
// combination. The last argument names each test after its picture, so a failure points straight
// to the reference concerned.
INSTANTIATE_TEST_SUITE_P(
    Themes, SendDialogScreens,
    ::testing::Values(ScreenCase{"send_dialog_ready_en_light", 1, false, Screen::Ready},
                      ScreenCase{"send_dialog_ready_de_dark", 2, true, Screen::Ready},
                      ScreenCase{"send_dialog_loading_fr_light", 0, false, Screen::Loading},
                      ScreenCase{"send_dialog_no_key_fr_dark", 0, true, Screen::NoKey}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelv::test::transfer
