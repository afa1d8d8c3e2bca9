// The settings window's mailing-lists page on the real core, against the
// local stand-ins of the maker's directory and lists service: the overview
// and one list, subscribers paged by 100 with the search and the filter,
// adding one with its consent, the CSV import, removals after their
// confirmation, the mailings of this device, the export and the notices.
// Each case goes through the page's elements, pressed as assistive
// technology does, or through the callbacks where a guard is the point.

#include "core/api/api_config.h"
#include "core/keyring/keyring.h"
#include "core/records/events.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/app_handle.h"
#include "app/texts/date_texts.h"
#include "app/lists/lists_page.h"
#include "app/maker/maker_account.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "app/texts/date_texts.h"
#include <nlohmann/json.hpp>

#include "../settings/process_store.h"
#include "../settings/settings_fixture.h"
#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/directory_stand_in.h"
#include "support/lists_stand_in.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::lists {

namespace {

using nlohmann::json;
using settings::SettingsFixture;
using settings::press;

using settings::process_db;
using settings::process_dir;
using settings::process_handle;

constexpr const char* kEmail = "alice@example.com";

json list_record(const std::string& id, const std::string& name) {
  return json{{"id", id},
              {"name", name},
              {"slug", id},
              {"senderName", "Atelier Brun"},
              {"senderAddress", "news@atelier-brun.example"},
              {"replyTo", ""},
              {"commandAddress", ""}};
}

// A newsletter job of this device, made on 6 December 2025.
core::records::NewsletterJob a_job(std::string id, std::string list, std::string list_name, std::string subject,
                                   std::string status, std::int64_t total) {
  core::records::NewsletterJob j;
  j.id = std::move(id);
  j.accountId = "acc";
  j.listId = std::move(list);
  j.listName = std::move(list_name);
  j.subject = std::move(subject);
  j.status = std::move(status);
  j.total = total;
  j.createdAt = 1765000000;
  j.updatedAt = 1765000000;
  return j;
}

template <class Row>
const std::vector<Row>& rows(app::ui::RowModelBase* model) {
  return dynamic_cast<app::ui::RowModel<Row>*>(model)->rows();
}

// The settings window with the maker-account page and the lists page
// installed on the process's database, signed in at the directory
// stand-in; the lists service is the lists stand-in, which takes the
// session's token. The file dialogs answer with the paths the test sets.
class ListsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    db_ = process_db();
    ASSERT_TRUE(core::api::set_api_base_url(*db_, directory_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_base_url", directory_.directory_url() + "/"));
    const std::string account = directory_.add_account(kEmail, "correct horse");
    const std::string session = directory_.open_session(account);
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", session));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_account_id", account));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "listes_base_url", service_.url()));
    service_.set_token(session);
    (void)shell::process_main_window();
    fixture_ = std::make_unique<SettingsFixture>();
    auto maker_core = app::maker::maker_account_core_for(process_handle());
    maker_core.start_token_refresh = false;
    maker_ = app::maker::MakerAccount::install(fixture_->settings_ptr(), std::move(maker_core));
    auto core = app::lists::lists_page_core_for(process_handle());
    core.choose_csv = [this](const QString& title, std::function<void(const QString&)> chosen) {
      dialog_titles.push_back(title);
      if (!next_file.isEmpty()) chosen(next_file);
    };
    core.choose_export_path = [this](const QString& title, const QString& suggested,
                                     std::function<void(const QString&)> chosen) {
      dialog_titles.push_back(title);
      suggested_names.push_back(suggested);
      chosen(QString::fromStdString((dir_.path() / "export.csv").string()));
    };
    core.after = [this](int ms, std::function<void()> fn) {
      if (manual_timers_) {
        timers_.push_back({ms, std::move(fn)});
      } else {
        QTimer::singleShot(ms, std::move(fn));
      }
    };
    core.start_newsletter = [this](const std::string& id) { started_.push_back(id); };
    // The program's own check, unless a test takes the main window away.
    core.main_window_alive = [this, alive = core.main_window_alive] { return !main_window_gone_ && alive(); };
    page_ = app::lists::ListsPage::install(fixture_->settings_ptr(), std::move(core));
  }
  void TearDown() override {
    if (fixture_) fixture_->settle(50);
    page_.reset();
    maker_.reset();
    fixture_.reset();
    for (const auto& a : accounts_added_) (void)core::storage::account_delete(*db_, a);
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }

  app::ui::ListsGlobal& g() { return fixture_->settings().globals().lists_global(); }
  QQuickItem* item(const char* name) { return fixture_->item(name); }
  QQuickItem* item(const std::string& name) { return fixture_->item(name.c_str()); }
  bool shown(const char* name) {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  bool wait(const std::function<bool()>& done) {
    const bool ok = fixture_->wait_for(done, 20000);
    fixture_->settle(60);
    return ok;
  }
  int subscriber_rows() { return g().get_subscribers()->count(); }

  // Opens the account page, then "My mailing lists".
  void open_lists() {
    fixture_->main().globals().settings_state().invoke_open_settings_page(1, 0);
    fixture_->open();
    // The row exists once the lists are read and there is one; without
    // any, the page is opened as the row would open it.
    ASSERT_TRUE(wait([&] { return item("my_account_page") != nullptr && !g().get_lists_loading(); }));
    if (QQuickItem* row = item("account_lists_row"))
      press(row);
    else
      g().invoke_open_lists_view();
    ASSERT_TRUE(wait([&] { return item("lists_page") != nullptr && !g().get_lists_loading(); }));
  }
  // Opens the list at that row and waits for its first page.
  void open_list(int row) {
    press(item("list_row_" + std::to_string(row)));
    ASSERT_TRUE(wait([&] { return item("list_detail") != nullptr && !g().get_subscribers_loading(); }));
  }
  std::string write_file(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  void choose(const std::string& path) {
    next_file = QString::fromStdString(path);
    press(item("csv_choose_button"));
    fixture_->settle();
  }
  void add_account(const std::string& email, core::records::AuthMethod auth, std::optional<std::string> provider,
                   core::records::IncomingProtocol protocol) {
    core::records::Account a;
    a.id = "acc-" + std::to_string(accounts_added_.size() + 1);
    a.email = email;
    a.imapHost = "imap.example.org";
    a.smtpHost = "smtp.example.org";
    a.authMethod = auth;
    a.provider = std::move(provider);
    a.protocol = protocol;
    ASSERT_TRUE(core::storage::account_insert(*db_, a));
    accounts_added_.push_back(a.id);
  }

  std::vector<QString> dialog_titles, suggested_names;
  QString next_file;
  bool manual_timers_ = false;
  bool main_window_gone_ = false;
  std::vector<std::pair<int, std::function<void()>>> timers_;
  std::vector<std::string> started_, accounts_added_;
  DirectoryStandIn directory_;
  ListsStandIn service_;
  TempDir dir_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::storage::CacheDb> db_;
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<app::maker::MakerAccount> maker_;
  std::shared_ptr<app::lists::ListsPage> page_;
  std::uint8_t saved_lang_ = 0;
};

TEST_F(ListsPageTest, EveryCallbackOfThePageHasItsHandler) {
  EXPECT_TRUE(g().callbacks_without_handler().isEmpty()) << g().callbacks_without_handler().join(", ").toStdString();
}

TEST_F(ListsPageTest, OverviewOpensAListAndBackLeavesToMyAccount) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_list(list_record("club", "Club"));
  service_.add_subscribers("news", 3);
  open_lists();
  EXPECT_EQ(g().get_selected_list(), -1);
  ASSERT_EQ(g().get_lists()->count(), 2);
  EXPECT_EQ(rows<app::ui::MailingList>(g().get_lists())[0].active, 3);
  EXPECT_TRUE(shown("lists_chooser"));
  EXPECT_FALSE(shown("no_list_notice"));
  // A row is at least 52 px below its divider: the rows after the first
  // add the divider's pixel, and their texts are centred beneath it.
  EXPECT_EQ(item("list_row_1")->height(), item("list_row_0")->height() + 1);
  EXPECT_EQ(item("list_row_1")->y(), item("list_row_0")->y() + item("list_row_0")->height());
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    QQuickItem* line = item("list_row_" + std::to_string(row));
    QQuickItem* texts = item("list_row_texts_" + std::to_string(row));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(texts, nullptr);
    const double divider = row > 0 ? 1 : 0, content = line->height() - divider;
    EXPECT_EQ(content, std::max(52.0, texts->height() + 16));
    EXPECT_DOUBLE_EQ(texts->y(), divider + (content - texts->height()) / 2);
  }

  open_list(0);
  EXPECT_EQ(g().get_selected_list(), 0);
  EXPECT_EQ(subscriber_rows(), 3);
  EXPECT_EQ(item("lists_overview"), nullptr);

  // Back to the lists, which are read again.
  const auto loads = service_.queries("/v1/lists").size();
  press(item("list_back_button"));
  ASSERT_TRUE(wait([&] { return item("lists_overview") != nullptr && !g().get_lists_loading(); }));
  EXPECT_EQ(service_.queries("/v1/lists").size(), loads + 1);

  // The header's back leaves the page; opening it again shows the overview.
  open_list(1);
  press(item("back_header_button"));
  ASSERT_TRUE(wait([&] { return item("my_account_page") != nullptr; }));
  EXPECT_FALSE(g().get_lists_view_open());
  // The row names how many lists there are.
  EXPECT_EQ(item("account_lists_row")->property("title").toString(), QStringLiteral("My mailing lists"));
  EXPECT_EQ(item("account_lists_row")->property("value").toString(), QStringLiteral("2"));
  EXPECT_EQ(g().get_selected_list(), -1);
  press(item("account_lists_row"));
  ASSERT_TRUE(wait([&] { return item("lists_overview") != nullptr; }));
}

// A list asked for by its id (the composer's list chip) opens on its
// detail once the lists are read again; an id no longer listed, or a list
// the user opened meanwhile, leaves the page as it is.
TEST_F(ListsPageTest, AListAskedForByItsIdOpensOnItsDetail) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_list(list_record("club", "Club"));
  service_.add_subscribers("club", 2);
  fixture_->main().globals().settings_state().invoke_open_settings_page(1, 0);
  fixture_->open();
  ASSERT_TRUE(wait([&] { return item("my_account_page") != nullptr && !g().get_lists_loading(); }));
  const auto loads = service_.queries("/v1/lists").size();
  page_->open_list("club");
  ASSERT_TRUE(wait([&] { return item("list_detail") != nullptr && !g().get_subscribers_loading(); }));
  EXPECT_GT(service_.queries("/v1/lists").size(), loads) << "the lists are read again";
  EXPECT_TRUE(g().get_lists_view_open());
  EXPECT_EQ(g().get_selected_list(), 1);
  EXPECT_EQ(subscriber_rows(), 2);

  page_->open_list("gone");
  ASSERT_TRUE(wait([&] { return item("lists_overview") != nullptr && !g().get_lists_loading(); }));
  EXPECT_EQ(g().get_selected_list(), -1);

  page_->open_list("club");
  g().invoke_select_list(0);
  ASSERT_TRUE(wait([&] { return !g().get_lists_loading() && !g().get_subscribers_loading(); }));
  EXPECT_EQ(g().get_selected_list(), 0) << "the list the user chose stays open";
}

TEST_F(ListsPageTest, OverviewShowsTheLoadErrorOrTheWayToGetAList) {
  open_lists();
  EXPECT_TRUE(shown("no_list_notice"));
  EXPECT_FALSE(shown("lists_chooser"));
  service_.fail_path("/v1/lists", 503, "unavailable");
  g().invoke_load_lists();
  ASSERT_TRUE(wait([&] { return !g().get_lists_loading(); }));
  EXPECT_FALSE(g().get_lists_error().isEmpty());
  EXPECT_FALSE(shown("no_list_notice"));
  EXPECT_FALSE(shown("lists_loading_row"));
}

// Below the intro card the overview shows exactly one state of the lists:
// an error hides even lists loaded before, a reload keeps the lists shown,
// and the loading line stands alone only while there is nothing else. That
// line is read as one text, its words.
TEST_F(ListsPageTest, TheOverviewShowsOneStateOfTheLists) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  ASSERT_TRUE(wait([&] { return g().get_lists()->count() == 1; }));
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::MailingList>*>(g().get_lists());
  ASSERT_NE(model, nullptr);
  const app::ui::MailingList one = model->rows().front();
  struct Case {
    const char* error;
    bool loading;
    int lists;
    bool loading_row, chooser, notice;
  } cases[] = {{"unavailable", false, 1, false, false, false}, {"unavailable", true, 0, false, false, false},
               {"", true, 0, true, false, false},               {"", false, 0, false, false, true},
               {"", true, 1, false, true, false},               {"", false, 1, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.error << "' " << c.loading << " " << c.lists);
    model->set_rows(c.lists ? std::vector<app::ui::MailingList>{one} : std::vector<app::ui::MailingList>{});
    g().set_lists_loading(c.loading);
    g().set_lists_error(QString::fromUtf8(c.error));
    fixture_->settle();
    EXPECT_EQ(item("lists_error_line")->property("text").toString(), QString::fromUtf8(c.error));
    EXPECT_EQ(shown("lists_loading_row"), c.loading_row);
    EXPECT_EQ(shown("lists_chooser"), c.chooser);
    EXPECT_EQ(shown("no_list_notice"), c.notice);
  }
  model->set_rows({});
  g().set_lists_error({});
  g().set_lists_loading(true);
  fixture_->settle();
  // The window's tree holds the words once, as the line itself.
  QAccessible::setActive(true);
  std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&fixture_->window())};
  std::vector<QObject*> readers;
  while (!todo.empty()) {
    QAccessibleInterface* at = todo.back();
    todo.pop_back();
    if (!at || !at->isValid()) continue;
    if (at->text(QAccessible::Name) == QStringLiteral("Loading lists\u2026")) {
      EXPECT_EQ(at->role(), QAccessible::StaticText);
      readers.push_back(at->object());
    }
    for (int i = 0; i < at->childCount(); ++i) todo.push_back(at->child(i));
  }
  EXPECT_EQ(readers, std::vector<QObject*>{item("lists_loading_row")});
  g().set_lists_loading(false);
}

// The pointer over a row of the list box lights that row up, but never the
// box's rounded corners: the first and last rows round their own outer
// corners and keep the inner ones square.
TEST_F(ListsPageTest, AHoveredListRowStaysInsideTheRoundedBox) {
  struct Case {
    int lists, hovered;
    bool top_rounded, bottom_rounded;
  };
  const Case cases[] = {{1, 0, true, true}, {3, 0, true, false}, {3, 1, false, false}, {3, 2, false, true}};
  int known = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lists << " lists, row " << c.hovered);
    for (; known < c.lists; ++known) service_.add_list(list_record("l" + std::to_string(known), "List"));
    if (!item("lists_page")) {
      open_lists();
    } else {
      g().invoke_load_lists();
    }
    ASSERT_TRUE(wait([&] { return !g().get_lists_loading() && g().get_lists()->count() == c.lists; }));
    QQuickItem* row = item("list_row_" + std::to_string(c.hovered));
    ASSERT_NE(row, nullptr);
    QQuickWindow& window = fixture_->window();
    const auto shot = [&] {
      fixture_->settle(100);
      return window.grabWindow().convertToFormat(QImage::Format_RGB32);
    };
    QTest::mouseMove(&window, QPoint(2, 2));
    const QImage still = shot();
    QTest::mouseMove(&window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    const QImage lit = shot();
    // The picture's own scale: the offscreen platform may not tag it.
    const qreal dpr = qreal(lit.width()) / window.width();
    // Two pixels inside each corner of the row's box; the row lies one pixel
    // inside the box's border.
    const auto pixel = [&](const QImage& image, qreal x, qreal y) {
      const QPointF at = row->mapToScene(QPointF(x, y)) * dpr;
      return image.pixel(int(at.x()), int(at.y()));
    };
    const qreal left = 1, right = row->width() - 2, top = 1, bottom = row->height() - 2;
    EXPECT_NE(pixel(lit, row->width() / 2, row->height() / 4), pixel(still, row->width() / 2, row->height() / 4))
        << "the row lights up";
    for (const auto& [y, rounded] : {std::pair{top, c.top_rounded}, std::pair{bottom, c.bottom_rounded}}) {
      for (const qreal x : {left, right}) {
        if (rounded) {
          EXPECT_EQ(pixel(lit, x, y), pixel(still, x, y)) << "corner at " << x << "," << y << " stays the box's";
        } else {
          EXPECT_NE(pixel(lit, x, y), pixel(still, x, y)) << "square corner at " << x << "," << y << " lights up";
        }
      }
    }
  }
}

TEST_F(ListsPageTest, SubscribersComeInPagesOf100WithSearchAndFilter) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_subscribers("news", 250);
  service_.add_subscriber("news", {"", "pending.person@example.org", "Pat Pending", "pending", {}});
  open_lists();
  open_list(0);
  EXPECT_EQ(subscriber_rows(), 100);
  EXPECT_EQ(g().get_subscribers_total(), 251);
  ASSERT_TRUE(shown("show_more_subscribers"));
  EXPECT_EQ(item("show_more_subscribers")->property("text").toString(), QStringLiteral("Show more (151 remaining)"));
  press(item("show_more_subscribers"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 200; }));
  press(item("show_more_subscribers"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 251; }));
  EXPECT_FALSE(shown("show_more_subscribers"));
  auto pages = service_.queries("/v1/lists/news/subscribers");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (std::map<std::string, std::string>{{"limit", "100"}, {"offset", "0"}}));
  EXPECT_EQ(pages[2].at("offset"), "200");

  // The filter reloads from the first row and closes a confirmation.
  g().invoke_ask_subscriber_action(3, 1);
  press(item("filter_pending"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 1; }));
  EXPECT_EQ(g().get_pending_subscriber(), -1);
  EXPECT_EQ(service_.queries("/v1/lists/news/subscribers").back().at("status"), "pending");
  EXPECT_TRUE(rows<app::ui::LSub>(g().get_subscribers())[0].pending);
  press(item("filter_all"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 100; }));

  // Keystrokes close together make one request, with the text as typed,
  // leading blanks included; blanks alone are not sent.
  const auto before = service_.queries("/v1/lists/news/subscribers").size();
  g().invoke_subscriber_search_edited(QStringLiteral(" s"));
  g().invoke_subscriber_search_edited(QStringLiteral(" su"));
  g().invoke_subscriber_search_edited(QStringLiteral(" Pat"));
  ASSERT_TRUE(wait([&] { return service_.queries("/v1/lists/news/subscribers").size() == before + 1 && subscriber_rows() == 1; }));
  EXPECT_EQ(service_.queries("/v1/lists/news/subscribers").back().at("q"), " Pat");
  g().invoke_subscriber_search_edited(QStringLiteral("nobody-like-this"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 0 && !g().get_subscribers_loading(); }));
  EXPECT_EQ(item("subscribers_empty")->property("text").toString(), QStringLiteral("No subscriber matches."));
  {
    // The settings window's muted paragraph: 13.5 px, 16 px in and 12 px
    // below the top of its 24 px taller box.
    QQuickItem* empty = item("subscribers_empty");
    const QQuickItem* paragraph = empty->property("font").isValid() ? empty : empty->childItems().value(0);
    ASSERT_NE(paragraph, nullptr);
    const QFont font = paragraph->property("font").value<QFont>();
    EXPECT_NEAR(font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72, 13.5, 1e-6);
    EXPECT_EQ(paragraph->x(), 16.0);
    EXPECT_EQ(paragraph->y(), 12.0);
    EXPECT_EQ(paragraph->width(), empty->width() - 32);
    EXPECT_EQ(empty->height(), paragraph->height() + 24);
    EXPECT_EQ(empty->width(), item("list_detail")->width());
  }
  g().invoke_subscriber_search_edited(QStringLiteral("   "));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 100; }));
  EXPECT_EQ(service_.queries("/v1/lists/news/subscribers").back().count("q"), 0u);
}

// Without the main window the panel, filter, paging and cancel callbacks
// change nothing and ask the service for nothing.
TEST_F(ListsPageTest, PanelCallbacksWaitForTheMainWindow) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_subscribers("news", 150);
  open_lists();
  open_list(0);
  g().invoke_ask_subscriber_action(2, 1);
  const auto asked = service_.queries("/v1/lists/news/subscribers").size();
  main_window_gone_ = true;
  const std::vector<std::pair<const char*, std::function<void()>>> callbacks = {
      {"cancel", [&] { g().invoke_cancel_subscriber_action(); }},
      {"filter", [&] { g().invoke_filter_subscribers(app::ui::SubscriberStatusFilter::Pending); }},
      {"more", [&] { g().invoke_show_more_subscribers(); }},
      {"back", [&] { g().invoke_back_to_lists(); }},
      {"close", [&] { g().invoke_close_lists_view(); }},
      {"open", [&] { g().invoke_open_lists_view(); }},
  };
  for (const auto& [name, call] : callbacks) {
    call();
    fixture_->settle(30);
    EXPECT_EQ(g().get_selected_list(), 0) << name;
    EXPECT_EQ(g().get_pending_subscriber(), 2) << name;
    EXPECT_EQ(g().get_subscriber_status_filter(), app::ui::SubscriberStatusFilter::All) << name;
    EXPECT_EQ(subscriber_rows(), 100) << name;
    EXPECT_EQ(service_.queries("/v1/lists/news/subscribers").size(), asked) << name;
  }
  main_window_gone_ = false;
  g().invoke_cancel_subscriber_action();
  EXPECT_EQ(g().get_pending_subscriber(), -1);
  g().invoke_show_more_subscribers();
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 150; }));
}

TEST_F(ListsPageTest, AListIdThatIsNoSlugNeverReachesThePath) {
  service_.add_list(list_record("a/../b", "Odd"));
  open_lists();
  open_list(0);
  EXPECT_FALSE(g().get_subscribers_error().isEmpty());
  EXPECT_TRUE(shown("subscribers_error_line"));
  EXPECT_FALSE(shown("subscribers_card"));
  for (const auto& r : service_.server.requests()) EXPECT_EQ(r.target.find("/subscribers"), std::string::npos) << r.target;
  g().set_new_subscriber_address(QStringLiteral("x@example.org"));
  g().set_new_subscriber_consent(QStringLiteral("form"));
  g().invoke_add_subscriber();
  ASSERT_TRUE(wait([&] { return !g().get_new_subscriber_busy(); }));
  EXPECT_FALSE(g().get_new_subscriber_error().isEmpty());
  for (const auto& r : service_.server.requests()) EXPECT_NE(r.method, "POST") << r.target;
}

TEST_F(ListsPageTest, AddingASubscriberNeedsTheConsentAndShowsTheNotice) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  // No proof: the button stays grey and the handler sends nothing.
  g().set_new_subscriber_address(QStringLiteral("  Nina@Example.org "));
  g().set_new_subscriber_consent(QStringLiteral("   "));
  fixture_->settle();
  EXPECT_TRUE(item("add_subscriber_button")->isEnabled()) << "the button tests the raw text";
  g().invoke_add_subscriber();
  fixture_->settle(100);
  EXPECT_FALSE(g().get_new_subscriber_busy());
  EXPECT_TRUE(service_.subscribers("news").empty());

  g().set_new_subscriber_consent(QStringLiteral(" signed paper form "));
  press(item("add_subscriber_button"));
  g().invoke_add_subscriber();  // a second start while the first runs
  ASSERT_TRUE(wait([&] { return !g().get_new_subscriber_busy() && subscriber_rows() == 1; }));
  ASSERT_EQ(service_.subscribers("news").size(), 1u);
  json body;
  for (const auto& r : service_.server.requests())
    if (r.method == "POST") body = json::parse(r.body);
  EXPECT_EQ(body, (json{{"email", "Nina@Example.org"}, {"name", nullptr}, {"consentSource", "signed paper form"}}));
  EXPECT_EQ(g().get_notice_kind(), app::ui::ListsNoticeKind::Added);
  EXPECT_EQ(item("lists_notice")->property("text").toString(), QStringLiteral("nina@example.org added."));
  EXPECT_TRUE(g().get_new_subscriber_address().isEmpty());
  EXPECT_EQ(g().get_new_subscriber_consent(), QStringLiteral(" signed paper form ")) << "the proof stays for the next one";

  // The service's refusal stays next to the form.
  g().set_new_subscriber_address(QStringLiteral("not-an-address"));
  g().set_new_subscriber_name(QStringLiteral("Nobody"));
  g().invoke_add_subscriber();
  ASSERT_TRUE(wait([&] { return !g().get_new_subscriber_busy(); }));
  EXPECT_FALSE(g().get_new_subscriber_error().isEmpty());
  EXPECT_TRUE(shown("add_subscriber_error"));
  // The error line is 8 px taller than its text, which starts 4 px down, and
  // the button follows it after the form's 10 px gap.
  fixture_->settle();
  QQuickItem* error = item("add_subscriber_error");
  QQuickItem* error_text = error->findChild<QQuickItem*>("status_badge_text");
  ASSERT_NE(error_text, nullptr);
  EXPECT_EQ(error_text->y(), 4);
  EXPECT_EQ(error->height(), error_text->height() + 8);
  QQuickItem* add = item("add_subscriber_button");
  QQuickItem* form = item("add_subscriber_form");
  EXPECT_EQ(add->mapToItem(form, QPointF(0, 0)).y(), error->mapToItem(form, QPointF(0, 0)).y() + error->height() + 10);
  EXPECT_EQ(add->mapToItem(form, QPointF(0, 0)).x(), 16) << "the button starts its row";
  // The consent question keeps to one line, 4 px above its field, even when
  // it has less room than its text needs.
  QQuickItem* question = item("add_subscriber_consent_label");
  QQuickItem* proof = item("add_subscriber_consent");
  ASSERT_TRUE(question && proof);
  question->setWidth(60);
  fixture_->settle();
  EXPECT_EQ(question->property("lineCount").toInt(), 1);
  EXPECT_EQ(proof->y(), question->y() + question->height() + 4);
}

TEST_F(ListsPageTest, ImportPreviewsTheFileAndNeedsTheConsent) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  const std::string good = write_file("contacts.csv", "\xEF\xBB\xBFNom;Adresse e-mail\nAnne;anne@example.org\n"
                                                      "\"Bob\nBrun\";BOB@example.org\nbad;nope\nAnne;ANNE@example.org\n");
  choose(good);
  EXPECT_EQ(dialog_titles.back(), QStringLiteral("Choose a CSV file"));
  EXPECT_EQ(g().get_import_file_name(), QStringLiteral("contacts.csv"));
  EXPECT_EQ(g().get_import_found(), 2);
  EXPECT_EQ(g().get_import_state(), 0) << "the read file waits for its import";
  EXPECT_TRUE(item("csv_status")->property("text").toString().isEmpty());
  EXPECT_EQ(item("csv_preview")->property("text").toString(),
            QStringLiteral("contacts.csv: 2 addresses (column \"Adresse e-mail\", names: \"Nom\"), "
                           "1 line without a valid address left out, 1 duplicate."));
  EXPECT_EQ(item("csv_choose_button")->property("text").toString(), QStringLiteral("Choose another file"));
  EXPECT_EQ(item("csv_import_button")->property("text").toString(), QStringLiteral("Import 2 addresses"));
  // The button keeps its own width at the left of a 32 px row.
  EXPECT_EQ(item("csv_choose_row")->height(), 32);
  EXPECT_EQ(item("csv_choose_button")->x(), 0);
  EXPECT_LT(item("csv_choose_button")->width(), item("csv_choose_row")->width());

  // A second file that cannot be read, one byte over the limit, or without
  // any address is refused beside the first one, which stays ready to go.
  const std::string unreadable = (dir_.path() / "missing.csv").string();
  const std::string too_big = write_file("big.csv", std::string(5'000'001, 'a'));
  // Exactly at the limit the file is read (and found to hold no address).
  const std::string at_limit = write_file("limit.csv", std::string(5'000'000, 'a'));
  const std::string no_address = write_file("none.csv", "name\nnobody\n");
  struct Refused {
    const std::string* path;
    int state;
    const char* says;  // empty: the system's own reading error
  } refused[] = {{&unreadable, 3, ""},
                 {&too_big, 1, "File too large (5 MB max)."},
                 {&at_limit, 2, "No email address found in this file."},
                 {&no_address, 2, "No email address found in this file."}};
  for (const auto& r : refused) {
    SCOPED_TRACE(*r.path);
    choose(*r.path);
    EXPECT_EQ(g().get_import_state(), r.state);
    const QString says = item("csv_status")->property("text").toString();
    if (*r.says) EXPECT_EQ(says, QString::fromUtf8(r.says));
    else EXPECT_EQ(says, g().get_import_message());
    EXPECT_FALSE(says.isEmpty());
    EXPECT_TRUE(page_->holds_import());
    EXPECT_EQ(g().get_import_found(), 2);
    EXPECT_TRUE(shown("csv_preview"));
    EXPECT_TRUE(item("csv_preview")->property("text").toString().startsWith(QStringLiteral("contacts.csv: 2 addresses")));
    EXPECT_EQ(item("csv_choose_button")->property("text").toString(), QStringLiteral("Choose another file"));
    EXPECT_TRUE(shown("csv_import_button"));
  }

  // Without a consent proof nothing is sent; with it, the rows go with the
  // proof and the confirmation by mail (on by default).
  choose(good);
  g().invoke_start_import();
  fixture_->settle(100);
  EXPECT_TRUE(service_.imports().empty());
  EXPECT_FALSE(item("csv_import_button")->isEnabled());
  g().set_import_consent(QStringLiteral(" 2025 customers "));
  fixture_->settle();
  press(item("csv_import_button"));
  ASSERT_TRUE(wait([&] { return g().get_import_done(); }));
  ASSERT_EQ(service_.imports().size(), 1u);
  EXPECT_EQ(service_.imports()[0],
            (json{{"rows", json::array({{{"email", "anne@example.org"}, {"name", "Anne"}},
                                        {{"email", "bob@example.org"}, {"name", "Bob Brun"}}})},
                  {"consentSource", "2025 customers"},
                  {"confirm", true}}));
  EXPECT_EQ(g().get_import_awaiting_confirmation(), 2);
  EXPECT_EQ(g().get_import_state(), 0);
  // The line without an address and the repeated one the preview set aside
  // are counted in the outcome, beside what the service set aside (nothing).
  EXPECT_EQ(g().get_import_duplicates(), 1);
  EXPECT_EQ(g().get_import_invalid(), 1);
  EXPECT_EQ(item("csv_result")->property("text").toString(),
            QStringLiteral("Import finished: 0 subscribed, 2 awaiting confirmation, 1 duplicate or already subscribed, "
                           "1 invalid address."));
  EXPECT_TRUE(item("csv_status")->property("text").toString().isEmpty());
  EXPECT_EQ(g().get_import_found(), 0);
  EXPECT_TRUE(g().get_import_consent().isEmpty());
  EXPECT_TRUE(g().get_import_confirm_by_mail());
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 2; }));
  // The list's own counts are read again with the subscribers.
  EXPECT_TRUE(wait([&] {
    return !g().get_lists_loading() && g().get_lists()->count() == 1 &&
           rows<app::ui::MailingList>(g().get_lists())[0].pending == 2;
  }));

  // The same file again adds nobody: it still ends done, with nothing on
  // the status line.
  choose(good);
  g().set_import_consent(QStringLiteral("2025 customers"));
  g().invoke_start_import();
  ASSERT_TRUE(wait([&] { return g().get_import_done(); }));
  EXPECT_EQ(g().get_import_duplicates(), 3) << "the service's two and the file's one";
  EXPECT_EQ(g().get_import_invalid(), 1);
  EXPECT_EQ(g().get_import_state(), 0);
  EXPECT_TRUE(shown("csv_result"));
}

// The file's summary and the import's outcome in each language: the French
// singular for 0 and 1, pieces left out with their ", " when their count is
// 0, the list-full piece always plural.
TEST_F(ListsPageTest, ImportTextsReadInEachLanguage) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  struct Preview {
    int language;
    const char* names;
    int found, invalid, duplicates;
    const char* text;
  } previews[] = {
      {0, "nom", 120, 3, 1,
       "members.csv : 120 adresses (colonne \u00ab email \u00bb, noms : \u00ab nom \u00bb), "
       "3 lignes sans adresse valable \u00e9cart\u00e9es, 1 doublon."},
      {0, "", 1, 1, 2, "members.csv : 1 adresse (colonne \u00ab email \u00bb), 1 ligne sans adresse valable \u00e9cart\u00e9e, 2 doublons."},
      {1, "name", 2, 0, 1, "members.csv: 2 addresses (column \"email\", names: \"name\"), 1 duplicate."},
      {2, "", 1, 0, 0, "members.csv: 1 Adresse (Spalte \u201eemail\u201c)."},
      {2, "Name", 5, 2, 2, "members.csv: 5 Adressen (Spalte \u201eemail\u201c, Namen: \u201eName\u201c), "
                           "2 Zeilen ohne g\u00fcltige Adresse ausgeschlossen, 2 Duplikate."},
  };
  for (const auto& c : previews) {
    SCOPED_TRACE(c.text);
    fixture_->main().set_language(c.language);
    g().set_import_file_name(QStringLiteral("members.csv"));
    g().set_import_address_column(QStringLiteral("email"));
    g().set_import_name_column(QString::fromUtf8(c.names));
    g().set_import_lines_left_out(c.invalid);
    g().set_import_duplicates_in_file(c.duplicates);
    g().set_import_found(c.found);
    fixture_->settle();
    ASSERT_TRUE(shown("csv_preview"));
    EXPECT_EQ(item("csv_preview")->property("text").toString(), QString::fromUtf8(c.text));
  }
  g().set_import_found(0);
  struct Result {
    int language;
    int subscribed, pending, unsubscribed, duplicates, invalid, full;
    const char* text;
  } results[] = {
      {0, 0, 0, 0, 0, 0, 0, "Import termin\u00e9 : 0 inscrit."},
      {0, 2, 1, 1, 2, 1, 1,
       "Import termin\u00e9 : 2 inscrits, 1 en attente de confirmation, 1 d\u00e9sinscrit \u00e9cart\u00e9, "
       "2 doublons ou d\u00e9j\u00e0 inscrits, 1 adresse invalide, 1 non import\u00e9s (liste pleine)."},
      {1, 1, 0, 1, 2, 1, 0,
       "Import finished: 1 subscribed, 1 unsubscribed person left out, 2 duplicates or already subscribed, 1 invalid address."},
      {1, 0, 0, 0, 0, 0, 1, "Import finished: 0 subscribed, 1 not imported (list full)."},
      // A language number the program does not know shows the French texts
      // with the counting rule of the other numbers: only 1 is singular.
      {3, 0, 0, 0, 2, 1, 0, "Import termin\u00e9 : 0 inscrits, 2 doublons ou d\u00e9j\u00e0 inscrits, 1 adresse invalide."},
      {2, 1500, 3, 2, 1, 2, 0,
       "Import abgeschlossen: 1500 eingetragen, 3 noch nicht best\u00e4tigt, 2 ausgetragene Personen ausgeschlossen, "
       "1 Duplikat oder bereits eingetragen, 2 ung\u00fcltige Adressen."},
  };
  for (const auto& c : results) {
    SCOPED_TRACE(c.text);
    fixture_->main().set_language(c.language);
    g().set_import_subscribed(c.subscribed);
    g().set_import_awaiting_confirmation(c.pending);
    g().set_import_unsubscribed_left_out(c.unsubscribed);
    g().set_import_duplicates(c.duplicates);
    g().set_import_invalid(c.invalid);
    g().set_import_not_imported_full(c.full);
    g().set_import_done(true);
    fixture_->settle();
    ASSERT_TRUE(shown("csv_result"));
    EXPECT_EQ(item("csv_result")->property("text").toString(), QString::fromUtf8(c.text));
  }
  fixture_->main().set_language(1);
}

// The status line of the import card reads its code: each code its own
// text in each language, a count of 0 still said, any other code nothing,
// and then the line takes no height.
TEST_F(ListsPageTest, TheImportStatusLineSaysWhatItsCodeMeans) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  g().set_import_message(QStringLiteral("Service unavailable"));
  struct Case {
    int language, code, added;
    const char* text;
  } cases[] = {
      {0, 1, 0, "Fichier trop gros (5 Mo au plus)."},
      {1, 1, 0, "File too large (5 MB max)."},
      {2, 1, 0, "Datei zu gro\u00df (h\u00f6chstens 5 MB)."},
      {0, 2, 0, "Aucune adresse trouv\u00e9e dans ce fichier."},
      {1, 2, 0, "No email address found in this file."},
      {2, 2, 0, "In dieser Datei wurde keine E-Mail-Adresse gefunden."},
      {2, 3, 5, "Service unavailable"},
      {0, 4, 12, "Service unavailable (12 adresses d\u00e9j\u00e0 import\u00e9es)"},
      {1, 4, 0, "Service unavailable (0 addresses already imported)"},
      {2, 4, 3, "Service unavailable (3 Adressen bereits importiert)"},
      {1, 0, 4, ""},
      {1, 5, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fixture_->main().set_language(c.language);
    g().set_import_added(c.added);
    g().set_import_state(c.code);
    fixture_->settle();
    EXPECT_EQ(item("csv_status")->property("text").toString(), QString::fromUtf8(c.text));
    if (!*c.text) EXPECT_EQ(item("csv_status")->height(), 0);
    else EXPECT_GT(item("csv_status")->height(), 0);
  }
  fixture_->main().set_language(1);
}

TEST_F(ListsPageTest, AFailedImportSaysHowManyWentIn) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  std::string big = "email\n";
  for (int i = 0; i < 2500; ++i) big += "p" + std::to_string(i) + "@example.org\n";
  struct Case {
    std::size_t failing_batch;
    int state;
    int added;
  } cases[] = {{1, 3, 0}, {2, 4, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_batch);
    service_.fail_import_batch(c.failing_batch + service_.imports().size(), 503, "unavailable");
    choose(write_file("big.csv", big));
    g().set_import_consent(QStringLiteral("shop customers"));
    g().set_import_confirm_by_mail(false);
    g().invoke_start_import();
    ASSERT_TRUE(wait([&] { return !g().get_import_running(); }));
    EXPECT_EQ(g().get_import_state(), c.state);
    EXPECT_FALSE(g().get_import_done());
    EXPECT_EQ(g().get_import_found(), 2500) << "the file stays for another try";
    EXPECT_EQ(g().get_import_added(), c.added);
    if (c.added == 0) {
      EXPECT_EQ(item("csv_status")->property("text").toString(), g().get_import_message());
    } else {
      EXPECT_TRUE(item("csv_status")->property("text").toString().endsWith(QStringLiteral(" (2000 addresses already imported)")));
      // What went in shows in the list's count and its subscribers.
      EXPECT_TRUE(wait([&] {
        return !g().get_lists_loading() && g().get_lists()->count() == 1 &&
               rows<app::ui::MailingList>(g().get_lists())[0].active == c.added && subscriber_rows() == 100;
      }));
    }
  }
}

TEST_F(ListsPageTest, ValuesInTheTextsAreShownAsTheyAre) {
  // A file name, a column heading, a failure text or an address holding
  // "%2" or "$&" keeps it: no value is read as a place for another one.
  json record = list_record("odd", "Odd");
  record["commandAddress"] = "a$$b%2@example.org";
  record["replyTo"] = "r$&e%1@example.org";
  service_.add_list(record);
  service_.add_subscriber("odd", {"", "x$'y@example.org", "", "active", {{"channel", "form"}, {"at", 1738368000}}});
  json suspended = list_record("gone", "Gone");
  suspended["suspended"] = {{"at", 1767225600}, {"reason", "over $' quota $$ %1"}};
  service_.add_list(suspended);
  open_lists();
  open_list(1);
  ASSERT_EQ(g().get_selected_list(), 1);
  const QString notice = item("list_suspended_notice")->childItems().value(0)->property("text").toString();
  EXPECT_TRUE(notice.contains(QStringLiteral(": over $' quota $$ %1. You can"))) << notice.toStdString();
  g().invoke_select_list(0);
  ASSERT_TRUE(wait([&] { return !g().get_subscribers_loading() && subscriber_rows() == 1; }));
  EXPECT_EQ(item("list_command_line")->property("text").toString(),
            QStringLiteral("By email: send \"subscribe\" or \"unsubscribe\" as the subject to a$$b%2@example.org."));
  EXPECT_TRUE(item("list_sender_line")->property("text").toString().endsWith(QStringLiteral("r$&e%1@example.org")))
      << item("list_sender_line")->property("text").toString().toStdString();
  EXPECT_EQ(item("subscriber_erase_0")->property("label").toString(), QStringLiteral("Erase x$'y@example.org"));
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    g().invoke_ask_subscriber_action(0, kind);
    fixture_->settle();
    const auto* confirmation = qobject_cast<QQuickItem*>(
        item("subscriber_confirmation_0")->property("item").value<QObject*>());
    ASSERT_NE(confirmation, nullptr);
    // The question is the first line of the confirmation's column.
    QQuickItem* column = confirmation->childItems().value(0);
    ASSERT_NE(column, nullptr);
    const QString asked = column->childItems().value(0)->property("text").toString();
    EXPECT_TRUE(asked.startsWith(QString::fromLatin1(kind == 1 ? "Unsubscribe x$'y@example.org?" : "Erase x$'y@example.org")))
        << asked.toStdString();
    g().invoke_cancel_subscriber_action();
    fixture_->settle();
  }
  choose(write_file("offer%2$&.csv", "Mail $' %2\nanne@example.org\nbob@example.org\n"));
  ASSERT_EQ(g().get_import_found(), 2);
  EXPECT_EQ(item("csv_preview")->property("text").toString(),
            QStringLiteral("offer%2$&.csv: 2 addresses (column \"Mail $' %2\")."));
  g().set_import_message(QStringLiteral("quota %2 reached $&"));
  g().set_import_added(7);
  g().set_import_state(4);
  fixture_->settle();
  EXPECT_EQ(item("csv_status")->property("text").toString(),
            QStringLiteral("quota %2 reached $& (7 addresses already imported)"));
}

TEST_F(ListsPageTest, RemovalsAskFirstThenUnsubscribeOrErase) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_subscribers("news", 3);
  open_lists();
  open_list(0);
  press(item("subscriber_unsubscribe_1"));
  fixture_->settle();
  ASSERT_NE(fixture_->slot("subscriber_confirmation_1"), nullptr);
  EXPECT_FALSE(item("subscriber_unsubscribe_1")->isEnabled());
  press(item("subscriber_cancel_1"));
  fixture_->settle();
  EXPECT_EQ(g().get_pending_subscriber(), -1);
  EXPECT_EQ(service_.subscribers("news").size(), 3u) << "asking sends nothing";

  press(item("subscriber_erase_0"));
  fixture_->settle();
  // Removing cannot be undone: the action takes the red look, Cancel the plain one.
  EXPECT_TRUE(item("subscriber_confirm_0")->property("danger").toBool());
  EXPECT_FALSE(item("subscriber_cancel_0")->property("danger").toBool());
  press(item("subscriber_confirm_0"));
  EXPECT_EQ(g().get_pending_subscriber(), -1) << "the panel closes before the answer";
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 2; }));
  EXPECT_EQ(g().get_notice_kind(), app::ui::ListsNoticeKind::None) << "an erase shows no notice";
  EXPECT_TRUE(service_.unsubscribed().empty());

  press(item("subscriber_unsubscribe_0"));
  fixture_->settle();
  press(item("subscriber_confirm_0"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 1; }));
  EXPECT_EQ(service_.unsubscribed(), std::vector<std::string>{"sub-0002@example.org"});
  EXPECT_EQ(item("lists_notice")->property("text").toString(), QStringLiteral("sub-0002@example.org unsubscribed."));

  const std::string id = service_.subscribers("news")[0].id;
  service_.fail_path("/v1/lists/news/subscribers/" + id, 500, "server_error");
  g().invoke_ask_subscriber_action(0, 2);
  g().invoke_confirm_subscriber_action();
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Failed; }));
  EXPECT_EQ(item("lists_notice")->property("text").toString(), g().get_notice_text());
  EXPECT_EQ(service_.subscribers("news").size(), 1u);
}

TEST_F(ListsPageTest, SubscriberRowsStackTheirLinesDividerAndConfirmation) {
  service_.add_list(list_record("news", "Newsletter"));
  const json consent = {{"channel", "form"}, {"at", 1735689600}, {"source", "trade fair"}};
  service_.add_subscriber("news", {"", "ann@example.org", "", "pending", consent});
  service_.add_subscriber("news", {"", "bob@example.org", "", "active", consent});
  open_lists();
  open_list(0);
  ASSERT_EQ(subscriber_rows(), 2);

  // The first row has no divider; the next one adds its pixel above the
  // content, whose texts and buttons sit 12 px below its top.
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const std::string n = std::to_string(row);
    QQuickItem* content = item("subscriber_content_" + n);
    QQuickItem* texts = item("subscriber_texts_" + n);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->y(), 12.0);
    EXPECT_EQ(content->height(), std::max(texts->height(), 32.0) + 24);
    EXPECT_EQ(item("subscriber_unsubscribe_" + n)->mapToItem(content, QPointF()).y(), 12.0);
    EXPECT_EQ(item("subscriber_divider_" + n)->isVisible(), row > 0);
    EXPECT_EQ(item("subscriber_row_" + n)->height(), (row > 0 ? 1 : 0) + content->height());
  }
  EXPECT_EQ(item("subscriber_row_1")->y() - item("subscriber_row_0")->y(), item("subscriber_row_0")->height());
  const QFont pending = item("subscriber_pending_0")->property("font").value<QFont>();
  EXPECT_NEAR(pending.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72, 13.0, 1e-6);
  EXPECT_EQ(pending.weight(), QFont::Normal);
  EXPECT_EQ(item("subscriber_pending_0")->property("text").toString(), QStringLiteral("pending"));
  EXPECT_EQ(fixture_->slot("subscriber_pending_1"), nullptr);

  // An open confirmation keeps 24 px below its buttons before the next row.
  g().invoke_ask_subscriber_action(0, 2);
  fixture_->settle();
  QQuickItem* row = item("subscriber_row_0");
  const QQuickItem* confirm = item("subscriber_confirm_0");
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(row->height() - confirm->mapToItem(row, QPointF(0, confirm->height())).y(), 24.0);
  EXPECT_GT(confirm->mapToItem(row, QPointF()).y(), item("subscriber_content_0")->height());
  EXPECT_EQ(item("subscriber_row_1")->y(), item("subscriber_row_0")->y() + item("subscriber_row_0")->height());
}

TEST_F(ListsPageTest, ConsentQuestionsKeepTheirProofAndHintClose) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  open_list(0);
  choose(write_file("members.csv", "email\nanne@example.org\n"));
  ASSERT_EQ(g().get_import_found(), 1);
  // The question, its field and its hint are 4 px apart in both forms.
  for (const char* field : {"add_subscriber_consent", "csv_consent"}) {
    SCOPED_TRACE(field);
    QQuickItem* proof = item(field);
    ASSERT_NE(proof, nullptr);
    const auto siblings = proof->parentItem()->childItems();
    const QQuickItem* question = siblings.value(0);
    const QQuickItem* hint = siblings.value(2);
    ASSERT_NE(question, nullptr);
    ASSERT_NE(hint, nullptr);
    // The import's form is laid out at the window's next polish, which a
    // loaded machine can leave after the import's answer: its places are
    // waited for (at most 3 s), not read at once.
    const auto spaced = [&] {
      return proof->y() == question->y() + question->height() + 4 && hint->y() == proof->y() + proof->height() + 4;
    };
    (void)fixture_->wait_for(spaced, 3000);
    EXPECT_EQ(proof->y(), question->y() + question->height() + 4);
    EXPECT_EQ(hint->y(), proof->y() + proof->height() + 4);
    // Neither the field nor the hint is stretched: the block is exactly its
    // three lines high, the hint its wrapped text's height.
    EXPECT_EQ(proof->height(), 36.0);
    EXPECT_EQ(hint->height(), hint->implicitHeight());
    EXPECT_EQ(proof->parentItem()->height(), hint->y() + hint->height());
  }
  // The confirmation box follows the consent block 10 px below, at least
  // 24 px high.
  QQuickItem* box = item("csv_confirm_by_mail");
  ASSERT_NE(box, nullptr);
  QQuickItem* block = item("csv_consent")->parentItem();
  EXPECT_EQ(box->y(), block->y() + block->height() + 10);
  EXPECT_EQ(box->height(), std::max(box->implicitHeight(), 24.0));
  // The file's summary is in the card's secondary ink, the buttons' rows are
  // 34 px high, and a filter chip's label is not bold.
  const QColor summary = item("csv_preview")->property("color").value<QColor>();
  EXPECT_EQ(summary.name(), QStringLiteral("#46536a"));
  EXPECT_EQ(item("csv_import_button")->parentItem()->height(), 34.0);
  EXPECT_EQ(item("add_subscriber_button")->parentItem()->height(), 34.0);
  for (const char* chip : {"filter_all", "filter_pending"}) {
    SCOPED_TRACE(chip);
    const auto children = item(chip)->childItems();
    bool found = false;
    for (const QQuickItem* child : children) {
      if (!child->property("font").isValid()) continue;
      EXPECT_EQ(child->property("font").value<QFont>().weight(), QFont::Normal);
      found = true;
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(ListsPageTest, ASuspendedListKeepsItsSubscribersButTakesNoNewOnes) {
  json suspended = list_record("old", "Old list");
  suspended["suspended"] = {{"at", 1767225600}, {"reason", "too many complaints"}};
  service_.add_list(suspended);
  service_.add_subscribers("old", 2);
  open_lists();
  EXPECT_EQ(item("list_row_0")->property("list_row_title_text").toString(), QStringLiteral("Old list \u00b7 suspended"));
  open_list(0);
  EXPECT_TRUE(shown("list_suspended_notice"));
  EXPECT_EQ(item("list_suspended_notice")->property("radius").toReal(), 8.0);
  const QString notice = item("list_suspended_notice")->childItems().value(0)->property("text").toString();
  EXPECT_TRUE(notice.startsWith(QStringLiteral("This list was suspended by Tellvane on "))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral(": too many complaints. You can no longer add subscribers to it;"))) << notice.toStdString();
  // Assistive technology reads the notice once: its text is the static
  // text, the box around it adds no second node with the same words.
  const QString dump = test::ui::accessibility_dump(fixture_->window());
  EXPECT_EQ(dump.count(QStringLiteral("\"") + notice + QStringLiteral("\"")), 1) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("StaticText \"") + notice + QStringLiteral("\""))) << dump.toStdString();
  EXPECT_FALSE(shown("add_subscriber_form"));
  EXPECT_FALSE(shown("csv_import_card"));
  EXPECT_EQ(subscriber_rows(), 2);
  EXPECT_TRUE(shown("list_export_button"));
}

TEST_F(ListsPageTest, WhereTheListsCommandsByMailArrive) {
  add_account("google@gmail.example", core::records::AuthMethod::Oauth, "google", core::records::IncomingProtocol::Imap);
  add_account("imap@example.org", core::records::AuthMethod::Password, std::nullopt, core::records::IncomingProtocol::Imap);
  add_account("pop@example.org", core::records::AuthMethod::Password, std::nullopt, core::records::IncomingProtocol::Pop3);
  // A Gmail account on an app password is read over IMAP like any other.
  add_account("app@gmail.example", core::records::AuthMethod::Password, "google", core::records::IncomingProtocol::Imap);
  add_account("\xc3\xa9lise@example.org", core::records::AuthMethod::Password, std::nullopt,
              core::records::IncomingProtocol::Imap);
  // The second line of the panel says what the user still has to do, tinted
  // as a caution, unless this installation already reads the mailbox.
  struct Case {
    const char* address;
    int kind;
    const char* state_line;
    bool caution;
  } cases[] = {{"", 0, "", false},
               {"Google@GMAIL.example", 1, "Gmail via Google: email sign-ups are not processed.", true},
               {"imap@example.org", 2, "Processed while the app is open; the rest at next start.", false},
               {"pop@example.org", 3, "Add this mailbox to Kelvaran (via IMAP)", true},
               {"elsewhere@example.org", 3, "Add this mailbox to Kelvaran (via IMAP)", true},
               {"APP@gmail.example", 2, "Processed while the app is open; the rest at next start.", false},
               // Only ASCII letters match in either case: "É" is not "é".
               {"\xc3\x89lise@example.org", 3, "Add this mailbox to Kelvaran (via IMAP)", true},
               {"\xc3\xa9LISE@example.org", 2, "Processed while the app is open; the rest at next start.", false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    json record = list_record("l" + std::to_string(i), "List " + std::to_string(i));
    record["commandAddress"] = cases[i].address;
    service_.add_list(record);
  }
  open_lists();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].address);
    g().invoke_select_list(static_cast<int>(i));
    fixture_->settle();
    EXPECT_EQ(g().get_command_account_state(), cases[i].kind);
    EXPECT_EQ(shown("list_info_panel"), cases[i].kind != 0);
    if (cases[i].kind == 0) continue;
    EXPECT_EQ(item("list_command_line")->property("text").toString(),
              QStringLiteral("By email: send \"subscribe\" or \"unsubscribe\" as the subject to ") +
                  QString::fromUtf8(cases[i].address) + QLatin1Char('.'));
    QQuickItem* state = item("list_command_state");
    EXPECT_TRUE(state->property("text").toString().startsWith(QString::fromUtf8(cases[i].state_line)))
        << state->property("text").toString().toStdString();
    EXPECT_EQ(state->property("color").value<QColor>(), QColor(cases[i].caution ? "#b45309" : "#46536a"));
  }
}

TEST_F(ListsPageTest, MailingsFollowTheJobsOfThisDevice) {
  // The events that reach the program's listener are logged there; the
  // capture is made before anything runs on other threads.
  LogCapture events("app", spdlog::level::debug, 4096);
  service_.add_list(list_record("news", "Newsletter"));
  auto job = [](std::string id, std::string list, std::string status, std::int64_t sent, std::int64_t failed) {
    auto j = a_job(std::move(id), std::move(list), "Newsletter", "December news", std::move(status), 400);
    j.sent = sent;
    j.failed = failed;
    return j;
  };
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, job("job-run", "news", "running", 120, 3)));
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, job("job-done", "news", "done", 397, 3)));
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, job("job-other", "club", "running", 1, 0)));
  open_lists();
  open_list(0);
  ASSERT_TRUE(wait([&] { return g().get_mailings()->count() == 2; }));
  const auto& mailings = rows<app::ui::Mailing>(g().get_mailings());
  const int running = mailings[0].id == QLatin1String("job-run") ? 0 : 1;
  EXPECT_EQ(mailings[static_cast<std::size_t>(running)].percent, 31);
  const std::string r = std::to_string(running), d = std::to_string(1 - running);
  EXPECT_TRUE(item("mailing_summary_" + r)->property("text").toString().endsWith(QStringLiteral(" \u00b7 in progress \u00b7 120/400, 3 rejected")));
  EXPECT_TRUE(shown(("mailing_pause_" + r).c_str()));
  EXPECT_FALSE(shown(("mailing_progress_" + d).c_str())) << "a finished mailing shows its line only";
  {
    // Its done part is the track's rounded shape cut square where the
    // progress stops; assistive technology reads the bar's number.
    QQuickItem* track = item("mailing_progress_" + r);
    ASSERT_NE(track, nullptr);
    const qreal done = track->width() * 31 / 100;
    QAccessible::setActive(true);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(track);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Description), QStringLiteral("31"));
    fixture_->settle(100);
    const QImage shot = fixture_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = qreal(shot.width()) / fixture_->window().width();
    const auto pixel = [&](qreal x, qreal y) {
      const QPointF at = track->mapToScene(QPointF(x, y)) * dpr;
      return QColor(shot.pixel(int(at.x()), int(at.y())));
    };
    for (const qreal y : {0.5, 5.5}) {
      SCOPED_TRACE(y);
      const QColor end = pixel(done - 0.5, y);
      EXPECT_LE(std::abs(end.red() - 0x16) + std::abs(end.green() - 0x68) + std::abs(end.blue() - 0xc9), 12)
          << end.name().toStdString() << ": the fill's end is square";
      EXPECT_NE(pixel(done + 1.5, y), end) << "the track goes on after it";
    }
  }

  {
    // However narrow the row, its buttons keep 40 px of width and 32 of
    // height, and stay at its left edge.
    QQuickItem* pause = item("mailing_pause_" + r);
    QQuickItem* cancel = item("mailing_cancel_" + r);
    ASSERT_TRUE(pause && cancel);
    QQuickItem* row = cancel->parentItem();
    const qreal wide = row->width();
    for (const qreal width : {wide, 60.0}) {
      SCOPED_TRACE(width);
      row->setWidth(width);
      fixture_->settle();
      EXPECT_GE(pause->width(), 40.0);
      EXPECT_GE(cancel->width(), 40.0);
      EXPECT_EQ(pause->height(), 32.0);
      EXPECT_EQ(cancel->height(), 32.0);
      EXPECT_EQ(pause->mapToItem(row, QPointF()).x(), 0.0);
      EXPECT_EQ(cancel->mapToItem(row, QPointF()).x(), pause->mapToItem(row, QPointF()).x() + pause->width() + 8);
    }
    row->setWidth(wide);
    fixture_->settle();
  }
  press(item("mailing_pause_" + r));
  ASSERT_TRUE(wait([&] { return shown(("mailing_resume_" + r).c_str()); }));
  EXPECT_EQ(core::storage::newsletter_job_get(*db_, "job-run")->status, "paused");
  press(item("mailing_resume_" + r));
  ASSERT_TRUE(wait([&] { return shown(("mailing_pause_" + r).c_str()); }));
  EXPECT_EQ(started_, std::vector<std::string>{"job-run"});
  press(item("mailing_cancel_" + r));
  ASSERT_TRUE(wait([&] { return !shown(("mailing_progress_" + r).c_str()); }));
  EXPECT_EQ(core::storage::newsletter_job_get(*db_, "job-run")->status, "cancelled");
  // The page shows the new states by reading the jobs again; the commands
  // themselves send no progress event (the stand-in sender sends none).
  for (const auto& line : events.lines()) EXPECT_EQ(line.find("newsletter:progress"), std::string::npos) << line;
}

// A subject wider than its row is cut; the status line beside it keeps its
// whole text inside the row.
TEST_F(ListsPageTest, ALongMailingSubjectIsCutAndItsStatusLineIsNot) {
  service_.add_list(list_record("news", "Newsletter"));
  ASSERT_TRUE(core::storage::newsletter_job_insert(
      *db_, a_job("job-long", "news", "Newsletter", std::string(40, 'w') + " December news of the whole club", "running", 400)));
  open_lists();
  open_list(0);
  // Other cases of the same run may have left mailings of their own.
  int at = -1;
  ASSERT_TRUE(wait([&] {
    const auto& mailings = rows<app::ui::Mailing>(g().get_mailings());
    for (std::size_t i = 0; i < mailings.size(); ++i)
      if (mailings[i].id == QLatin1String("job-long")) at = static_cast<int>(i);
    return at >= 0;
  }));
  const std::string r = std::to_string(at);
  QQuickItem* subject = item("mailing_subject_" + r);
  QQuickItem* status = item("mailing_summary_" + r);
  QQuickItem* row = item("mailing_row_" + r);
  ASSERT_NE(subject, nullptr);
  ASSERT_NE(status, nullptr);
  ASSERT_NE(row, nullptr);
  fixture_->settle();
  EXPECT_TRUE(subject->property("truncated").toBool());
  EXPECT_GE(status->width(), status->implicitWidth());
  const qreal status_end = status->mapToItem(row, QPointF(status->width(), 0)).x();
  EXPECT_LE(status_end, row->width() + 0.5) << "the status line stays inside its row";
  EXPECT_LE(subject->mapToItem(row, QPointF(subject->width(), 0)).x(), status->mapToItem(row, QPointF()).x());
}

// The error stored with a send shows under its bar while it runs or waits,
// and goes with the bar once the send is over.
TEST_F(ListsPageTest, AMailingShowsItsErrorWhileItRunsOrWaits) {
  service_.add_list(list_record("errs", "Errors"));
  struct Case {
    const char* id;
    const char* status;
    const char* error;
    bool shown;
  } cases[] = {{"err-run", "running", "SMTP 451: try later", true},
               {"err-paused", "paused", "Quota reached", true},
               {"err-quiet", "running", "", false},
               {"err-done", "done", "SMTP 451: try later", false},
               {"err-cancelled", "cancelled", "stopped", false}};
  for (const auto& c : cases) {
    auto j = a_job(c.id, "errs", "Errors", "News", c.status, 10);
    if (*c.error) j.error = c.error;
    ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, j));
  }
  open_lists();
  open_list(0);
  ASSERT_TRUE(wait([&] { return g().get_mailings()->count() == 5; }));
  const auto& mailings = rows<app::ui::Mailing>(g().get_mailings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::size_t i = 0;
    while (i < mailings.size() && mailings[i].id != QLatin1String(c.id)) ++i;
    ASSERT_LT(i, mailings.size());
    const std::string n = std::to_string(i);
    EXPECT_EQ(shown(("mailing_error_" + n).c_str()), c.shown);
    if (!c.shown) continue;
    QQuickItem* line = item("mailing_error_" + n);
    EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.error));
    EXPECT_EQ(line->property("color").value<QColor>().name(), QStringLiteral("#be123c"));
    // Between the bar and the buttons, 4 px from each.
    QQuickItem* bar = item("mailing_progress_" + n);
    QQuickItem* cancel = item("mailing_cancel_" + n);
    const qreal top = line->mapToItem(bar->parentItem()->parentItem(), QPointF()).y();
    EXPECT_EQ(top, bar->mapToItem(bar->parentItem()->parentItem(), QPointF(0, bar->height())).y() + 4);
    EXPECT_EQ(cancel->mapToItem(line, QPointF()).y(), line->height() + 4);
  }
}

// The loading row stands in for the subscribers' card only while the first
// page is on its way and no error was met.
TEST_F(ListsPageTest, TheLoadingRowStandsInForTheCardWhileNothingIsLoaded) {
  service_.add_list(list_record("empty", "Empty"));
  open_lists();
  open_list(0);
  ASSERT_EQ(subscriber_rows(), 0);
  struct Case {
    bool loading;
    const char* error;
    bool row, card;
  } cases[] = {{true, "", true, false}, {true, "unavailable", false, false}, {false, "unavailable", false, false},
               {false, "", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loading << " '" << c.error << "'");
    g().set_subscribers_loading(c.loading);
    g().set_subscribers_error(QString::fromUtf8(c.error));
    fixture_->settle();
    EXPECT_EQ(shown("subscribers_loading_row"), c.row);
    EXPECT_EQ(shown("subscribers_card"), c.card);
    EXPECT_EQ(item("subscribers_error_line")->property("text").toString(), QString::fromUtf8(c.error));
  }
  g().set_subscribers_loading(true);
  fixture_->settle();
  QQuickItem* row = item("subscribers_loading_row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("text").toString(), QStringLiteral("Loading subscribers\u2026"));
  EXPECT_EQ(row->width(), item("list_detail")->width());
  g().set_subscribers_loading(false);
}

// However narrow the view, no button of a mailing and no "Show more" is
// laid out under 40 px, and "Show more" never starts left of the view. The
// settings window keeps its page wider than that, so a view of the open list
// is made at each width beside the page's own.
TEST_F(ListsPageTest, NarrowViewsKeepTheirButtons40Wide) {
  service_.add_list(list_record("narrow", "Narrow"));
  service_.add_subscribers("narrow", 150);
  const auto j = a_job("job-narrow", "narrow", "Narrow", "News", "running", 10);
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, j));
  open_lists();
  open_list(0);
  ASSERT_TRUE(wait([&] { return g().get_mailings()->count() == 1 && shown("mailing_pause_0"); }));
  const auto find = [](QQuickItem* root, const char* name) -> QQuickItem* {
    std::vector<QQuickItem*> todo{root};
    while (!todo.empty()) {
      QQuickItem* at = todo.back();
      todo.pop_back();
      if (at->objectName() == QLatin1String(name)) return at;
      for (QQuickItem* child : at->childItems()) todo.push_back(child);
    }
    return nullptr;
  };
  for (const int width : {706, 60, 30}) {
    SCOPED_TRACE(width);
    QQmlComponent component(&fixture_->settings().engine());
    component.setData(QStringLiteral("import QtQuick\nimport Kelvaran.SettingsLists\nListDetailView { width: %1 }")
                          .arg(width).toUtf8(), QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(view, nullptr);
    view->setParentItem(fixture_->window().contentItem());
    fixture_->settle();
    for (const char* name : {"mailing_pause_0", "mailing_cancel_0", "show_more_subscribers"}) {
      SCOPED_TRACE(name);
      QQuickItem* button = find(view.get(), name);
      ASSERT_NE(button, nullptr);
      EXPECT_GE(button->width(), 40.0);
    }
    QQuickItem* more = find(view.get(), "show_more_subscribers");
    const qreal x = more->mapToItem(view.get(), QPointF()).x();
    EXPECT_GE(x, 0.0);
    if (width > 40) {
      EXPECT_NEAR(x, (width - more->width()) / 2, 0.5) << "the layout puts items on whole pixels";
    }
    // The view never lets its mailings card get narrower than its search
    // row; the card alone at that width still keeps both buttons 40 wide.
    QQmlComponent card(&fixture_->settings().engine());
    card.setData(QStringLiteral("import QtQuick\nimport Kelvaran.SettingsLists\nMailingsSection { width: %1 }")
                     .arg(width).toUtf8(), QUrl());
    ASSERT_TRUE(card.isReady()) << card.errorString().toStdString();
    std::unique_ptr<QQuickItem> section(qobject_cast<QQuickItem*>(card.create()));
    ASSERT_NE(section, nullptr);
    section->setParentItem(fixture_->window().contentItem());
    fixture_->settle();
    for (const char* name : {"mailing_pause_0", "mailing_cancel_0"}) {
      SCOPED_TRACE(name);
      QQuickItem* button = find(section.get(), name);
      ASSERT_NE(button, nullptr);
      EXPECT_GE(button->width(), 40.0);
    }
  }
}

TEST_F(ListsPageTest, TheListCardsSenderLineStaysOnOneLine) {
  // A long sender and reply-to address end in an ellipsis: the line under
  // the list's name keeps one line, like the name above it.
  json record = list_record("long", "Long");
  record["senderName"] = "Atelier Brun, ateliers de reliure et de dorure sur cuir";
  record["replyTo"] = "la-redaction-des-nouvelles-de-l-atelier@atelier-brun.example";
  service_.add_list(record);
  open_lists();
  open_list(0);
  QQuickItem* card = item("list_summary_card");
  QQuickItem* line = item("list_sender_line");
  ASSERT_NE(line, nullptr);
  ASSERT_GT(line->implicitWidth(), card->width()) << "the line is longer than the card";
  EXPECT_EQ(line->property("lineCount").toInt(), 1);
  EXPECT_TRUE(line->property("truncated").toBool()) << line->property("text").toString().toStdString();
  EXPECT_LE(line->height(), item("list_name")->height() + 1);
  EXPECT_TRUE(line->property("text").toString().endsWith(
      QStringLiteral(", replies to la-redaction-des-nouvelles-de-l-atelier@atelier-brun.example")));
}

TEST_F(ListsPageTest, ACardTitleWiderThanItsCardEndsInAnEllipsis) {
  // In a narrow page the bold title of the lists' card keeps to one line,
  // cut with an ellipsis, and the card's text follows under that line.
  open_lists();
  QQmlComponent component(&fixture_->settings().engine());
  component.setData(QByteArrayLiteral("import QtQuick\nimport Kelvaran.SettingsLists\nMailingListsOverview { width: 100 }"), QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(view, nullptr);
  view->setParentItem(fixture_->window().contentItem());
  fixture_->settle();
  QQuickItem* title = nullptr;
  std::vector<QQuickItem*> todo{view.get()};
  while (!todo.empty() && !title) {
    QQuickItem* at = todo.back();
    todo.pop_back();
    if (at->property("text").toString() == QLatin1String("Mailing lists") && at->property("lineCount").isValid()) title = at;
    for (QQuickItem* child : at->childItems()) todo.push_back(child);
  }
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("lineCount").toInt(), 1);
  EXPECT_TRUE(title->property("truncated").toBool());
  QQuickItem* card = view->findChild<QQuickItem*>("lists_intro_card");
  ASSERT_NE(card, nullptr);
  QQuickItem* intro = nullptr;
  for (QQuickItem* at : card->childItems().value(0)->childItems()) {
    if (at->property("text").toString().startsWith(QLatin1String("Lists are created"))) intro = at;
  }
  ASSERT_NE(intro, nullptr);
  // The intro starts below the title's line and the card holds both.
  const auto laid_out = [&] {
    const qreal title_end = title->mapToItem(card, QPointF(0, title->property("contentHeight").toReal())).y();
    const qreal intro_top = intro->mapToItem(card, QPointF()).y();
    return intro_top >= title_end + 10 && intro_top + intro->height() < card->height();
  };
  EXPECT_TRUE(fixture_->wait_for(laid_out, 3000));
}

TEST_F(ListsPageTest, ACardsTwoExtraPixelsStayBelowItsContent) {
  // A card is 2 px taller than its column. The column of a card with a
  // title starts at the card's top with 16 px of padding, and the 2 px stay
  // below it; the rows of subscribers start directly under the top border.
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_subscribers("news", 3);
  open_lists();
  open_list(0);
  ASSERT_TRUE(wait([&] { return !g().get_subscribers_loading() && subscriber_rows() == 3; }));
  struct Case {
    const char* card;
    qreal top;
    qreal below;
  };
  for (const Case& c : {Case{"list_summary_card", 16, 16 + 2}, Case{"csv_import_card", 16, 16 + 2},
                        Case{"subscribers_card", 1, 1}}) {
    SCOPED_TRACE(c.card);
    QQuickItem* card = item(c.card);
    ASSERT_NE(card, nullptr);
    const QQuickItem* column = card->childItems().value(0);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->y(), c.top);
    EXPECT_EQ(card->height() - column->y() - column->height(), c.below);
    // A card of the page's own asks for its widest member's width plus the
    // 16 px either side (the layout rounds the member's width up).
    if (c.top == 16) {
      qreal widest = 0;
      for (const QQuickItem* member : column->childItems()) widest = std::max(widest, member->implicitWidth());
      EXPECT_NEAR(card->implicitWidth(), widest + 32, 1.0);
      EXPECT_GT(widest, 0);
    }
  }
}

TEST_F(ListsPageTest, AMailingCommandThatFailsSaysWhy) {
  service_.add_list(list_record("news", "Newsletter"));
  const auto j = a_job("job-paused", "news", "Newsletter", "December news", "paused", 400);
  ASSERT_TRUE(core::storage::newsletter_job_insert(*db_, j));
  open_lists();
  open_list(0);
  // The page lists every job of the list this device keeps; find this one.
  std::string row;
  ASSERT_TRUE(wait([&] {
    const auto& mailings = rows<app::ui::Mailing>(g().get_mailings());
    for (std::size_t i = 0; i < mailings.size(); ++i)
      if (mailings[i].id == QLatin1String("job-paused")) row = std::to_string(i);
    return !row.empty() && shown(("mailing_resume_" + row).c_str());
  }));
  // The sender finished it meanwhile (another window, another device's
  // cancel): the page still offers to resume.
  ASSERT_TRUE(core::storage::newsletter_job_set_status(*db_, "job-paused", "cancelled", std::nullopt));
  press(item("mailing_resume_" + row));
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Failed; }));
  EXPECT_EQ(g().get_notice_text(), QStringLiteral("invalid: this send is not paused"));
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(core::storage::newsletter_job_get(*db_, "job-paused")->status, "cancelled");
}

TEST_F(ListsPageTest, ExportWritesTheFileUnderASafeName) {
  service_.add_list(list_record("news", "../Équipe / Vente*"));
  service_.add_subscribers("news", 2);
  open_lists();
  open_list(0);
  press(item("list_export_button"));
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Exported; }));
  EXPECT_EQ(suggested_names.back(), QStringLiteral("Équipe-Vente.csv"));
  EXPECT_EQ(dialog_titles.back(), QStringLiteral("Export subscribers"));
  QFile written(QString::fromStdString((dir_.path() / "export.csv").string()));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("\xEF\xBB\xBF" "email,name,status\nsub-0001@example.org,"));
  EXPECT_EQ(item("lists_notice")->property("text").toString(), QStringLiteral("Subscribers exported."));

  // A refused export asks for no file.
  const std::size_t asked = suggested_names.size();
  service_.fail_path("/v1/lists/news/export.csv", 500, "server_error");
  press(item("list_export_button"));
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::ExportFailed; }));
  EXPECT_TRUE(item("lists_notice")->property("text").toString().startsWith(QStringLiteral("Export failed: ")));
  EXPECT_EQ(suggested_names.size(), asked);
  service_.fail_path("/v1/lists/news/export.csv", 0, "");

  // The open list is still exported when no row is marked (the first row
  // names the file) and while the lists are not there ("liste").
  g().set_selected_list(-1);
  g().set_notice_kind(app::ui::ListsNoticeKind::None);
  g().invoke_export_subscribers();
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Exported; }));
  ASSERT_EQ(suggested_names.size(), asked + 1);
  EXPECT_EQ(suggested_names.back(), QStringLiteral("Équipe-Vente.csv"));
  auto* lists = g().get_lists();
  g().set_lists(nullptr);
  g().set_notice_kind(app::ui::ListsNoticeKind::None);
  g().invoke_export_subscribers();
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Exported; }));
  ASSERT_EQ(suggested_names.size(), asked + 2);
  EXPECT_EQ(suggested_names.back(), QStringLiteral("liste.csv"));
  g().set_lists(lists);
}

TEST(ListsExportName, IsASafeBaseName) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"Newsletter", "Newsletter.csv"},     {"../../etc/passwd", "etc-passwd.csv"}, {"a\\b:c*d?e", "a-b-c-d-e.csv"},
      {"  ", "liste.csv"},                  {"", "liste.csv"},                       {"Équipe_Été-2026", "Équipe_Été-2026.csv"},
      {"nul\x01name", "nul-name.csv"},      {".hidden", "hidden.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::lists::export_file_name(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
  EXPECT_EQ(app::lists::export_file_name(QString(200, QLatin1Char('x'))).size(), 64) << "60 characters and \".csv\"";
}

TEST_F(ListsPageTest, ANoticeStaysEightSecondsAfterTheLastOne) {
  service_.add_list(list_record("news", "Newsletter"));
  service_.add_subscribers("news", 3);
  open_lists();
  open_list(0);
  manual_timers_ = true;
  g().invoke_ask_subscriber_action(0, 1);
  g().invoke_confirm_subscriber_action();
  ASSERT_TRUE(wait([&] { return g().get_notice_kind() == app::ui::ListsNoticeKind::Unsubscribed; }));
  g().invoke_ask_subscriber_action(0, 1);
  g().invoke_confirm_subscriber_action();
  ASSERT_TRUE(wait([&] { return g().get_notice_text() == QStringLiteral("sub-0002@example.org"); }));
  std::vector<std::function<void()>> notice_timers;
  for (auto& [ms, fn] : timers_)
    if (ms == 8000) notice_timers.push_back(fn);
  ASSERT_EQ(notice_timers.size(), 2u);
  notice_timers[0]();
  EXPECT_EQ(g().get_notice_kind(), app::ui::ListsNoticeKind::Unsubscribed) << "the first notice's timer leaves the second";
  notice_timers[1]();
  EXPECT_EQ(g().get_notice_kind(), app::ui::ListsNoticeKind::None);
  fixture_->settle();
  EXPECT_FALSE(shown("lists_notice") && item("lists_notice")->height() > 0);
}

// Addresses and failure texts may hold "$", which a string replacement would
// read as a pattern ("$&" the match, "$$" one dollar).
TEST_F(ListsPageTest, NoticesShowTheirValuesAsTheyAre) {
  service_.add_list(list_record("news", "Newsletter"));
  open_lists();
  struct Case {
    int kind;
    const char* value;
    const char* shown;
    bool alert;
  } cases[] = {{1, "a$&b@example.org", "a$&b@example.org added.", false},
               {2, "x$$y@example.org", "x$$y@example.org unsubscribed.", false},
               {3, "ignored", "Subscribers exported.", false},
               {4, "disk $' full", "Export failed: disk $' full", true},
               {4, "", "Export failed: ", true},
               {5, "Quota $1 reached", "Quota $1 reached", true},
               {6, "anything", "", true},
               {0, "anything", "", false},
               {-1, "anything", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SCOPED_TRACE(c.kind);
    g().set_notice_text(QString::fromUtf8(c.value));
    g().set_notice_kind(static_cast<app::ui::ListsNoticeKind>(c.kind));
    fixture_->settle();
    QQuickItem* notice = item("lists_notice");
    EXPECT_EQ(notice->property("text").toString(), QString::fromUtf8(c.shown));
    EXPECT_EQ(notice->property("alert").toBool(), c.alert);
    // The line takes no height without a sentence; the column's 16 px
    // stay on both sides of it.
    EXPECT_EQ(notice->height(), *c.shown == '\0' ? 0.0 : notice->implicitHeight());
    EXPECT_EQ(item("lists_view_host")->y(), item("lists_back")->height() + 16 + notice->height() + 16);
  }
  // The consent proof is the user's own text, shown on the subscriber's row.
  service_.add_subscriber("news", {"", "jo@example.net", "", "active",
                                   {{"channel", "form"}, {"at", 1738368000}, {"source", "promo $& $$ shop"}}});
  open_list(0);
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 1; }));
  const QString consent = item("subscriber_consent_0")->property("text").toString();
  EXPECT_TRUE(consent.endsWith(QStringLiteral(": promo $& $$ shop"))) << consent.toStdString();
}

TEST_F(ListsPageTest, AssistiveTechnologyReadsTheOpenListAsShown) {
  json record = list_record("a11y", "Atelier");
  record["commandAddress"] = "listes@atelier.example";
  service_.add_list(record);
  service_.add_subscriber("a11y", {"", "jules@example.net", "", "pending",
                                   {{"channel", "form"}, {"at", 1738368000}, {"source", "shop"}}});
  core::records::NewsletterJob job;
  job.id = "job-a11y";
  job.accountId = "acc";
  job.listId = "a11y";
  job.listName = "Atelier";
  job.subject = "Winter";
  job.status = "paused";
  job.total = 10;
  job.sent = 4;
  job.createdAt = 0;
  (void)core::storage::newsletter_job_insert(*db_, job);
  open_lists();
  open_list(0);
  ASSERT_TRUE(wait([&] { return g().get_mailings()->count() == 1; }));
  press(item("subscriber_unsubscribe_0"));
  fixture_->settle();
  const QString dump = ui::accessibility_dump(fixture_->window());
  // A stored time of 0 is still a date.
  const QString expected = QStringLiteral(
      "  StaticText \"Mailings\"\n"
      "  StaticText \"Winter\"\n"
      "  StaticText \"") + QString::fromStdString(app::texts::format_long_date(0, 1)) + QStringLiteral(" \u00b7 paused \u00b7 4/10\"\n"
      "  ProgressBar \"Progress of \"Winter\"\" (\"40\")\n"
      "  Button \"Resume\"\n"
      "    StaticText \"Resume\"\n"
      "  Button \"Cancel\"\n"
      "    StaticText \"Cancel\"\n"
      "  StaticText \"Add a subscriber\"\n");
  EXPECT_TRUE(dump.contains(expected)) << dump.toStdString();
  // The question under the row is a dialog named by it, which holds the
  // keyboard while it asks.
  const QString row = QStringLiteral(
      "  List \"Subscribers\"\n"
      "    StaticText \"jules@example.net\"\n"
      "    StaticText \"pending\"\n"
      "    StaticText \"Form on 1 February 2025: shop\"\n"
      "    Button \"Unsubscribe\"\n"
      "      StaticText \"Unsubscribe\"\n"
      "    Button \"Erase jules@example.net\"\n"
      "    Dialog \"Unsubscribe jules@example.net? Their address will be erased, and it can no longer be added to "
      "your lists unless they subscribe again themselves.\" focused\n"
      "      StaticText \"Unsubscribe jules@example.net? Their address will be erased, and it can no longer be added to "
      "your lists unless they subscribe again themselves.\"\n"
      "      Button \"Unsubscribe\"\n"
      "        StaticText \"Unsubscribe\"\n"
      "      Button \"Cancel\"\n"
      "        StaticText \"Cancel\"\n");
  EXPECT_TRUE(dump.contains(row)) << dump.toStdString();
  // The status filter's chips are buttons named by their labels; the chosen
  // one says so.
  const QString chips = QStringLiteral(
      "  Grouping \"Filter by status\"\n"
      "    Button \"All\" checked\n"
      "    Button \"Subscribed\"\n"
      "    Button \"Pending\"\n");
  EXPECT_TRUE(dump.contains(chips)) << dump.toStdString();
  EXPECT_FALSE(dump.contains(QStringLiteral("Loading subscribers"))) << "nothing absent is read";
  EXPECT_FALSE(dump.contains(QStringLiteral("suspended by")));
  // A press through accessibility reaches the same handler as a click.
  press(item("subscriber_confirm_0"));
  ASSERT_TRUE(wait([&] { return subscriber_rows() == 0; }));
  EXPECT_EQ(service_.unsubscribed(), std::vector<std::string>{"jules@example.net"});
}

// ---- Reference pictures of the key screens ----------------------------------

enum class Screen { Overview, Detail, Import, Suspended };

struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

class ListsScreens : public ListsPageTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ListsScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  fixture_->main().set_language(c.language);
  fixture_->main().set_dark_theme(c.dark);
  // Ids of their own: the jobs other cases leave in the process's database
  // belong to other lists.
  json news = list_record("atelier", "Atelier Brun — nouvelles");
  news["replyTo"] = "bonjour@atelier-brun.example";
  news["commandAddress"] = "listes@atelier-brun.example";
  service_.add_list(news);
  json club = list_record("lecteurs", "Club des lecteurs");
  club["suspended"] = {{"at", 1767225600}, {"reason", "too many complaints"}};
  service_.add_list(club);
  service_.add_subscriber("atelier", {"", "camille.martin@example.org", "Camille Martin", "active",
                                   {{"channel", "form"}, {"at", 1735689600}, {"source", "signed up at the shop"}}});
  service_.add_subscriber("atelier", {"", "jules@example.net", "", "pending",
                                   {{"channel", "import"}, {"at", 1738368000}, {"source", "2025 customers"}}});
  service_.add_subscriber("atelier", {"", "lea.roux@example.com", "Léa Roux", "active", {{"channel", "mail"}}});
  core::records::NewsletterJob job;
  job.id = "job-screen";
  job.accountId = "acc";
  job.listId = "atelier";
  job.listName = "Atelier Brun";
  job.subject = "Les nouveautés de décembre";
  job.status = "running";
  job.total = 400;
  job.sent = 120;
  job.failed = 3;
  job.createdAt = 1765000000;
  (void)core::storage::newsletter_job_insert(*db_, job);  // already there after the first case
  open_lists();
  fixture_->window().resize(1190, c.screen == Screen::Overview ? 700 : 1400);
  fixture_->wait_for([&] { return fixture_->window().contentItem()->width() == 1190; });
  switch (c.screen) {
    case Screen::Overview: break;
    case Screen::Detail:
      open_list(0);
      wait([&] { return g().get_mailings()->count() == 1; });
      g().invoke_ask_subscriber_action(1, 1);
      break;
    case Screen::Import:
      open_list(0);
      wait([&] { return g().get_mailings()->count() == 1; });
      choose(write_file("clients.csv", "Nom;Adresse e-mail\nAnne;anne@example.org\nBob;bob@example.org\nx;y\n"));
      g().set_import_consent(QStringLiteral("clients 2025"));
      g().set_new_subscriber_error(QStringLiteral("invalid address"));
      break;
    case Screen::Suspended:
      open_list(1);
      break;
  }
  fixture_->settle(400);
  QImage shot = fixture_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) {
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
    QFile dump(dir + QStringLiteral("/%1.a11y.txt").arg(QString::fromLatin1(c.name)));
    if (dump.open(QIODevice::WriteOnly)) dump.write(ui::accessibility_dump(fixture_->window()).toUtf8());
  }
  const auto result = ui::compare_with_reference(shot, ui::variant_reference(QStringLiteral("ui/lists"), QString::fromLatin1(c.name)), 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ListsScreens,
    ::testing::Values(ScreenCase{"lists_overview_en_light", 1, false, Screen::Overview},
                      ScreenCase{"lists_overview_de_dark", 2, true, Screen::Overview},
                      ScreenCase{"lists_detail_fr_light", 0, false, Screen::Detail},
                      ScreenCase{"lists_detail_en_dark", 1, true, Screen::Detail},
                      ScreenCase{"lists_import_de_light", 2, false, Screen::Import},
                      ScreenCase{"lists_import_fr_dark", 0, true, Screen::Import},
                      ScreenCase{"lists_suspended_en_light", 1, false, Screen::Suspended}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelv::test::lists
