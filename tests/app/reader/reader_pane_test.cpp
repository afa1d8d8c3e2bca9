// The reader pane against a real cache database: a stored message is
// opened as the list opens it, its body is painted by its render thread,
// it is marked read as the preference says, and the pane matches its
// reference pictures in both themes and the three languages.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/reader/reader_handlers.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "core/mail/imap/detail.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"
#include "shim/clock.h"
#include "support/temp_dir.h"
#include "support/ui/canary_listener.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/qml_engine_fixture.h"
#include "support/ui/screenshot_compare.h"

namespace {

using namespace kelv;
using app::reader::OpenRequest;
using app::reader::ReaderHandlers;

constexpr const char* kAccount = "acc-1";

// A short HTML message with a quote and a signature, as mail arrives.
std::string sample_message(const std::string& subject) {
  return "From: Claire Martin <claire@example.org>\r\n"
         "To: Me <me@example.org>\r\n"
         "Subject: " + subject + "\r\n"
         "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n"
         "Message-ID: <r1@example.org>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n"
         "<html><body><p style=\"color:#333\">Bonjour,</p><p>Here is the plan for Thursday: "
         "<b>room 4</b> at 10:00, then lunch.</p>"
         "<blockquote><p>Can we meet this week?</p></blockquote>"
         "<p>-- <br>Claire</p></body></html>\r\n";
}

class ReaderPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    auto opened = core::storage::db_open(dir_ / "cache.sqlite", std::string(64, 'b'), {}, {});
    ASSERT_TRUE(opened) << opened.error().detail;
    db_ = *opened;
    core::records::Account account;
    account.id = kAccount;
    account.email = "me@example.org";
    account.imapHost = "imap.example.org";
    account.imapPort = 993;
    account.smtpHost = "smtp.example.org";
    account.smtpPort = 587;
    account.createdAt = 1;
    ASSERT_TRUE(core::storage::account_insert(*db_, account));
    app::runtime::install_ui_pump();
    fixture_.engine().addImportPath(QStringLiteral("qrc:/"));
    app::reader::ReaderEnvironment env;
    env.db = [this] { return db_; };
    env.dark_theme = [this] { return fixture_.globals().theme().get_dark(); };
    env.scale = [this] { return window_ ? static_cast<float>(window_->effectiveDevicePixelRatio()) : 1.0F; };
    env.language = [this] { return static_cast<int>(fixture_.globals().language().get_language()); };
    handlers_ = std::make_unique<ReaderHandlers>(fixture_.globals().reader(), env);
    handlers_->install();
    fixture_.engine().addImageProvider(QLatin1String(app::reader::kBodyImageProvider),
                                       new app::reader::BodyImageProvider(handlers_->images()));
    QObject* object = fixture_.create(QStringLiteral(
        "import Kelvaran.Globals\nimport QtQuick\nimport Kelvaran.Main\n"
        "Window { width: 720; height: 560; visible: true; color: Palette.colors.window_background\n"
        "ReaderPane { anchors.fill: parent } }"));
    window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(window_, nullptr);
  }

  std::uint32_t store(const std::string& raw, bool seen = false) {
    auto parsed = core::mail::imap::parse_email_detail(0, "INBOX", raw, seen, false);
    EXPECT_TRUE(parsed);
    auto uid = core::storage::local_message_store(
        *db_, kAccount, "INBOX",
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), *parsed);
    EXPECT_TRUE(uid) << uid.error().detail;
    return uid.value_or(0);
  }

  void open(std::uint32_t uid) {
    OpenRequest r;
    r.item.uid = uid;
    r.item.folder = "INBOX";
    r.item.fromAddr = "claire@example.org";
    r.item.fromName = "Claire Martin";
    r.item.subject = "Plan";
    r.account_id = kAccount;
    r.own_addresses = {"me@example.org"};
    handlers_->open(r);
  }

  app::ui::ReaderEntry row(int i) {
    auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(fixture_.globals().reader().get_reader_rows());
    if (model == nullptr || i >= model->count()) return {};
    return model->get(i).value<app::ui::ReaderEntry>();
  }

  bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(5);
    }
    return true;
  }

  bool seen_in_store(std::uint32_t uid) {
    auto d = core::storage::message_get(*db_, kAccount, "INBOX", uid);
    return d && *d && (*d)->seen;
  }

  void set_mark_read(const char* mode) {
    ASSERT_TRUE(core::storage::save_local_prefs(*db_, nlohmann::json{{"markAsRead", mode}}));
  }

  test::TempDir dir_;
  std::shared_ptr<core::storage::CacheDb> db_;
  test::ui::QmlEngineFixture fixture_;
  std::unique_ptr<ReaderHandlers> handlers_;
  QQuickWindow* window_ = nullptr;
};

TEST_F(ReaderPane, OpensAMessageAndPaintsItsBodyAtDeviceResolution) {
  const auto uid = store(sample_message("Plan"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); })) << row(0).notice_text.toStdString();
  const auto r = row(0);
  EXPECT_EQ(r.from_name, QStringLiteral("Claire Martin"));
  EXPECT_EQ(r.to_text, QStringLiteral("Me <me@example.org>"));
  EXPECT_GT(r.page_height, 40);
  const auto& e = handlers_->entries().entries()[0];
  const float dpr = static_cast<float>(window_->effectiveDevicePixelRatio());
  // The band is painted in device pixels and covers its logical height.
  EXPECT_EQ(e.page.width(), static_cast<int>(std::lround(e.sent_width * dpr)));
  EXPECT_NEAR(r.band_height * dpr, static_cast<float>(e.page.height()), 1.0F);
  EXPECT_TRUE(test::ui::non_plain_texts(*window_->contentItem()).isEmpty());
}

TEST_F(ReaderPane, MarksReadAsThePreferenceSays) {
  struct Case {
    const char* mode;
    bool seen_at_once;
    bool seen_after_delay;
  };
  for (const auto& c : {Case{"open", true, true}, Case{"never", false, false}, Case{"delay", false, true}}) {
    SCOPED_TRACE(c.mode);
    shim::ScopedManualClock clock;
    set_mark_read(c.mode);
    const auto uid = store(sample_message(c.mode));
    open(uid);
    ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries()[0].load_state == app::reader::LoadState::Loaded; }));
    wait_for([] { return false; }, 200);
    EXPECT_EQ(seen_in_store(uid), c.seen_at_once);
    clock->advance(std::chrono::milliseconds(1900));
    wait_for([] { return false; }, 100);
    EXPECT_EQ(seen_in_store(uid), c.seen_at_once);
    clock->advance(std::chrono::milliseconds(200));
    wait_for([&] { return seen_in_store(uid) == c.seen_after_delay; }, 2000);
    EXPECT_EQ(seen_in_store(uid), c.seen_after_delay);
    EXPECT_EQ(row(0).seen, c.seen_after_delay);
  }
}

TEST_F(ReaderPane, ADelayedMarkIsDroppedWhenAnotherMessageOpens) {
  shim::ScopedManualClock clock;
  set_mark_read("delay");
  const auto first = store(sample_message("first"));
  const auto second = store(sample_message("second"), /*seen=*/true);
  open(first);
  ASSERT_TRUE(wait_for([&] { return handlers_->entries().entries()[0].load_state == app::reader::LoadState::Loaded; }));
  open(second);
  clock->advance(std::chrono::seconds(3));
  wait_for([] { return false; }, 200);
  EXPECT_FALSE(seen_in_store(first));
}

TEST_F(ReaderPane, AMissingMessageShowsItsFailure) {
  open(999);
  ASSERT_TRUE(wait_for([&] { return row(0).load_state == 2; }));
  EXPECT_FALSE(row(0).notice_text.isEmpty());
}

// Mail written to reach out: every way HTML and CSS name a remote address,
// pointed at a loopback listener, mixed with deep nesting, huge attributes
// and broken markup. Seeded, so a failure can be replayed.
std::string hostile_mail(int n, const std::string& canary) {
  const std::string url = canary + "/m" + std::to_string(n);
  const std::vector<std::string> reach = {
      "<img src=\"" + url + "\">",
      "<img srcset=\"" + url + " 1x, " + url + "/2 2x\">",
      "<div style=\"background:url(" + url + ")\">x</div>",
      "<style>@import url(" + url + ");body{background-image:url('" + url + "')}</style>",
      "<link rel=stylesheet href=\"" + url + "\">",
      "<iframe src=\"" + url + "\"></iframe>",
      "<table background=\"" + url + "\"><tr><td>x</td></tr></table>",
      "<svg><image href=\"" + url + "\"/></svg>",
      "<video poster=\"" + url + "\"></video>",
      "<object data=\"" + url + "\"></object>",
      "<script src=\"" + url + "\"></script>",
      "<meta http-equiv=refresh content=\"0;url=" + url + "\">",
      "<img src=\"//" + url.substr(7) + "\">",
      "<style>@font-face{font-family:x;src:url(" + url + ")}p{font-family:x}</style>",
  };
  std::string body = "<html><head></head><body>";
  std::uint32_t seed = static_cast<std::uint32_t>(n) * 2654435761U + 1;
  auto next = [&] { return seed = seed * 1103515245U + 12345U; };
  for (int i = 0; i < 6; ++i) body += reach[next() % reach.size()];
  switch (next() % 4) {
    case 0: body += std::string(2000, '<') + "div>"; break;
    case 1: for (int i = 0; i < 400; ++i) body += "<div><blockquote>"; break;
    case 2: body += "<p title=\"" + std::string(100000, 'a') + "\">long</p>"; break;
    default: body += "<table><tr><td colspan=99999 rowspan=99999>x</table></td>"; break;
  }
  body += "</body></html>";
  return "From: x@example.org\r\nTo: me@example.org\r\nSubject: h" + std::to_string(n) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body + "\r\n";
}

TEST_F(ReaderPane, HostileMailPaintsWithoutReachingOut) {
  test::ui::CanaryListener canary;
  const std::string base = "http://127.0.0.1:" + std::to_string(canary.port());
  set_mark_read("never");
  int painted = 0;
  for (int n = 0; n < 500; ++n) {
    const auto uid = store(hostile_mail(n, base));
    open(uid);
    ASSERT_TRUE(wait_for([&] {
      const auto& e = handlers_->entries().entries()[0];
      return !e.page.isNull() || !e.notice_text.empty();
    })) << n;
    if (!handlers_->entries().entries()[0].page.isNull()) ++painted;
  }
  EXPECT_GT(painted, 400);
  EXPECT_EQ(canary.connections_after(300), 0);
}

QQuickItem* find_named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_named(child, name)) return found;
  return nullptr;
}

TEST_F(ReaderPane, FoldsAndCollapsedCardsAnswerAPressLikeAClick) {
  QAccessible::setActive(true);
  int whole = 0;
  std::vector<int> toggled;
  auto& reader = fixture_.globals().reader();
  reader.on_show_whole_conversation([&] { ++whole; });
  reader.on_toggle_entry_expanded([&](int i) { toggled.push_back(i); });
  app::ui::ReaderEntry first;
  first.index = 0;
  first.from_name = QStringLiteral("Claire Martin");
  first.snippet = QStringLiteral("See you");
  app::ui::ReaderEntry fold;
  fold.hidden_count = 4;
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::ReaderEntry>*>(reader.get_reader_rows());
  ASSERT_NE(model, nullptr);
  model->set_rows({first, fold});
  fixture_.globals().language().set_language(2);
  wait_for([] { return false; }, 100);
  QQuickItem* fold_item = find_named(window_->contentItem(), QStringLiteral("reader_fold"));
  QQuickItem* line = find_named(window_->contentItem(), QStringLiteral("reader_collapsed"));
  ASSERT_NE(fold_item, nullptr);
  ASSERT_NE(line, nullptr);
  auto press = [](QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  const auto* fold_node = QAccessible::queryAccessibleInterface(fold_item);
  EXPECT_EQ(fold_node->role(), QAccessible::Button);
  EXPECT_EQ(fold_node->text(QAccessible::Name), QStringLiteral("Ganze Unterhaltung anzeigen"));
  press(fold_item);
  press(line);
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, line->mapToScene({20, 10}).toPoint());
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, fold_item->mapToScene({20, 10}).toPoint());
  EXPECT_EQ(whole, 2);
  EXPECT_EQ(toggled, (std::vector<int>{0, 0}));
}

struct ShotCase {
  const char* name;
  bool dark;
  int language;
};

class ReaderPaneShots : public ReaderPane, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(ReaderPaneShots, MatchesTheReference) {
  fixture_.globals().theme().set_dark(GetParam().dark);
  fixture_.globals().language().set_language(GetParam().language);
  const auto uid = store(sample_message("Plan for Thursday"));
  open(uid);
  ASSERT_TRUE(wait_for([&] { return !row(0).body_source.isEmpty(); }));
  wait_for([] { return false; }, 400);
  const QImage shot = window_->grabWindow();
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/reader_%1.png").arg(QString::fromLatin1(GetParam().name)));
  // The OpenGL and scale-2 runs keep reference pictures of their own.
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  const QString reference = QString::fromLocal8Bit(std::getenv("KELV_TEST_DATA")) +
                            QStringLiteral("/app/reader/reader_%1%2.png")
                                .arg(QString::fromLatin1(GetParam().name),
                                     variant.isEmpty() ? QString() : QStringLiteral("_") + variant);
  const auto result = test::ui::compare_with_reference(shot, reference, 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ReaderPaneShots,
                         ::testing::Values(ShotCase{"light_fr", false, 0}, ShotCase{"dark_fr", true, 0},
                                           ShotCase{"light_en", false, 1}, ShotCase{"dark_en", true, 1},
                                           ShotCase{"light_de", false, 2}, ShotCase{"dark_de", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
