/*
 * Builds a complete reader around a temporary cache database, then gives tests helpers to store,
 * open and inspect messages in it. SetUp wires the parts in dependency order: keyring and database
 * first, then the application state and account, then the environment and handlers, and last the
 * QML window that binds to them. Tests put a message in the database with store or cache, hand its
 * uid to open, and poll row or find_named through wait_for, which runs the event loop so that
 * results from other threads can arrive. TearDown checks what was shown, then takes the timer and
 * handlers down before the members they use.
 */
#include "reader_fixture.h"
#include "support/closed_port.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <span>

#include "app/runtime/ui_post.h"
#include "app/ui/row_model.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/detail.h"
#include "core/state/app_state.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/local_prefs.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "shim/clock.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::reader {

// The HTML part makes the reader paint the body instead of showing it as text, and the "-- " line
// gives it a signature block reading "Claire". Headers end in CRLF and an empty line closes them,
// as mail syntax requires.
std::string sample_message(const std::string& subject, const std::string& message_id) {
  return "From: Claire Martin <claire@example.org>\r\n"
         "To: Me <me@example.org>\r\n"
         "Subject: " + subject + "\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
         "Message-ID: <" + message_id + ">\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n"
         "<html><body><p style=\"color:#333\">Bonjour,</p><p>Here is the plan for Thursday: "
         "<b>room 4</b> at 10:00, then lunch.</p>"
         "<blockquote><p>Can we meet this week?</p></blockquote>"
         "<p>-- <br>Claire</p></body></html>\r\n";
}

ServerAccount ReaderFixture::server_account() { return {"127.0.0.1", closed_loopback_port(), "me@example.org"}; }

void ReaderFixture::SetUp() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Must come before secret_set below, so that the test password goes into memory.
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  auto opened = core::storage::db_open(dir_ / "cache.sqlite", std::string(64, 'b'), {}, {});
  // A fatal assertion leaves SetUp at once and the test body is skipped, but TearDown still runs,
  // so it has to cope with a window that was never made.
  ASSERT_TRUE(opened) << opened.error().detail();
  db_ = *opened;
  handle_ = shim::AppHandle::create(sink_);
  handle_.manage(std::make_shared<core::state::AppState>(dir_.path()));
  core::state::app_state(handle_).db->publish(db_);
  const auto server = server_account();
  core::records::Account account;
  account.id = kAccount;
  account.email = server.email;
  account.imapHost = server.host;
  account.imapPort = server.port;
  account.smtpHost = "127.0.0.1";
  account.smtpPort = 587;
  account.createdAt = 1;
  ASSERT_TRUE(core::storage::account_insert(*db_, account));
  ASSERT_TRUE(core::keyring::secret_set(kAccount, DovecotServer::password));
  app::runtime::install_ui_pump();
  fixture_.engine().addImportPath(QStringLiteral("qrc:/"));
  app::reader::ReaderEnvironment env;
  env.handle = handle_;
  // These callbacks read the globals at each call, so a test that switches theme or language after
  // SetUp is followed.
  env.dark_theme = [this] { return fixture_.globals().theme().get_dark(); };
  // The handlers exist before the window does; until then the scale is 1.
  env.scale = [this] { return window_ ? static_cast<float>(window_->effectiveDevicePixelRatio()) : 1.0F; };
  env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
  // The window holds the open message's marks and notice, as the main
  // window does, and passes them on to the pane.
  env.open_message_marks = [this](bool unread, bool starred) {
    window_->setProperty("open_message_unread", unread);
    window_->setProperty("open_message_starred", starred);
  };
  env.reader_notice = [this](const app::ui::Notice& n) { window_->setProperty("reader_notice", QVariant::fromValue(n)); };
  // Comes after the defaults, so that a derived fixture can replace any of them, and before the
  // handlers are constructed from the result.
  adjust_environment(env);
  handlers_ = std::make_unique<app::reader::ReaderHandlers>(fixture_.globals().reader(), env);
  handlers_->install();
  // The engine takes ownership of the provider, hence the bare new.
  fixture_.engine().addImageProvider(QLatin1String(app::reader::kBodyImageProvider),
                                     new app::reader::BodyImageProvider(handlers_->images()));
  QObject* object = fixture_.create(QStringLiteral(
      "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
      "Window { id: w; width: 720; height: 560; visible: true; color: Palette.colors.window_background\n"
      "property bool open_message_unread: false; property bool open_message_starred: false\n"
      "property var reader_notice: null\n"
      "ReaderPane { anchors.fill: parent; open_message_unread: w.open_message_unread\n"
      "  open_message_starred: w.open_message_starred; open_message_notice: w.reader_notice } }"));
  window_ = qobject_cast<QQuickWindow*>(object);
  // The cast gives null when the QML did not load or its root is not a window.
  ASSERT_NE(window_, nullptr);
  ticks_ = std::make_unique<QTimer>();
  QObject::connect(ticks_.get(), &QTimer::timeout, [this] { handlers_->debounce_mail_view_widths(shim::clock().now()); });
  ticks_->start(16);
}

void ReaderFixture::TearDown() {
  // Every text the pane showed is plain, and nothing it showed reached out.
  if (window_) {
    EXPECT_EQ(ui::non_plain_texts(*window_->contentItem()), QStringList());
  }
  EXPECT_EQ(canary_.connections_after(0), 0);
  // The timer goes first: its callback dereferences handlers_ at every tick.
  ticks_.reset();
  handlers_.reset();
  core::keyring::set_keyring_backend(nullptr);
}

// Parses with uid 0, since the store assigns the real one and returns it. The adjust callback runs
// between parsing and storing, so its changes reach the database while the raw bytes stay as
// given. A failed store returns 0.
std::uint32_t ReaderFixture::store(const std::string& raw, bool seen,
                                   const std::function<void(core::records::MailDetail&)>& adjust) {
  auto parsed = core::mail::imap::parse_email_detail(0, "INBOX", raw, seen, false);
  EXPECT_TRUE(parsed);
  if (parsed && adjust) adjust(*parsed);
  auto uid = core::storage::local_message_store(
      *db_, kAccount, "INBOX",
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), *parsed);
  EXPECT_TRUE(uid) << uid.error().detail();
  return uid.value_or(0);
}

// Unlike store, the caller picks the uid. A test can thus open uid 999, see it fail, cache it
// under 999 and try again.
void ReaderFixture::cache(std::uint32_t uid, const std::string& raw, bool seen) {
  auto parsed = core::mail::imap::parse_email_detail(uid, "INBOX", raw, seen, false);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "INBOX", *parsed));
}

// The sender is always Claire, whatever the stored message says, and no sent or drafts folder is
// given. Tests about those folders build their own request.
void ReaderFixture::open(std::uint32_t uid, const std::string& subject) {
  app::reader::OpenRequest r;
  r.item.uid = uid;
  r.item.folder = "INBOX";
  r.item.fromAddr = "claire@example.org";
  r.item.fromName = "Claire Martin";
  r.item.subject = subject;
  r.account_id = kAccount;
  r.own_addresses = {"me@example.org"};
  handlers_->open(r);
}

app::ui::ReaderEntry ReaderFixture::row(int i) {
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
  // An empty entry stands for a row not there yet, so wait conditions can ask for row(0) before
  // the first rows are published.
  if (model == nullptr || i >= model->count()) return {};
  return model->get(i).value<app::ui::ReaderEntry>();
}

int ReaderFixture::row_count() {
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
  return model == nullptr ? 0 : model->count();
}

// Time is measured with a real clock, so the limit holds even while a test has replaced the shim
// clock by a manual one.
bool ReaderFixture::wait_for(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the limit: one already true returns without handling events,
  // and one that comes true in the last pass still counts.
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

bool ReaderFixture::seen_in_store(std::uint32_t uid) {
  auto d = core::storage::message_get(*db_, kAccount, "INBOX", uid);
  // A failed read, an absent message and an unread one all give false.
  return d && *d && (*d)->seen;
}

// Call it before open: with "open" the message counts as read as soon as it is opened, with
// "delay" some time later, with "never" not at all.
void ReaderFixture::set_mark_read(const char* mode) {
  ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"markAsRead", mode}}));
}

// Searches depth first along the visual tree, parents before children. Hidden items are found too,
// so a test about visibility must also ask isVisible.
QQuickItem* find_in(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_in(child, name)) return found;
  return nullptr;
}

QQuickItem* ReaderFixture::find_named(const QString& name) { return find_in(window_->contentItem(), name); }

// With prefix "reader" and name "light_fr" the reference is reader_light_fr.png; a variant "x"
// makes it reader_light_fr_x.png.
void ReaderFixture::expect_reference_picture(const QString& prefix, const char* name) {
  const QImage shot = window_->grabWindow();
  const QString file = prefix + QStringLiteral("_") + QString::fromLatin1(name);
  // Saved before the comparison, so a mismatch still leaves its picture. The variant is not part
  // of this name: runs of different variants need separate directories or they overwrite each
  // other.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/") + file + QStringLiteral(".png"));
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  const QString reference = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) + QStringLiteral("/app/reader/") +
                            file + (variant.isEmpty() ? QString() : QStringLiteral("_") + variant) +
                            QStringLiteral(".png");
  const auto result = ui::compare_with_reference(shot, reference, 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

}  // namespace kelv::test::reader
