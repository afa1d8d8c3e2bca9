/*
 * Builds a settings window over a temporary database and gives tests the means to drive and check
 * it. The constructor wires the pages to callbacks that record what they are handed, so a test can
 * compare those records with what the database holds. Input goes through synthetic mouse events,
 * and results are read back from the stored preferences, the accessibility tree or a screenshot.
 * The methods that read or write the database need it open: a fixture built without one has to
 * call `open_database` first.
 */
#include "general_fixture.h"

#include "core/keyring/keyring.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/local_prefs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMouseEvent>

#include <algorithm>

#include "../shell/shell_fixture.h"
#include "../shell/test_database.h"
#include "app/runtime/ui_post.h"
#include "app/settings/general/general_install.h"
#include "app/settings/general/prefs_edit.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/common/prefs_edit_queue.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {

QString text_of(QQuickItem* item, const char* property) {
  return item ? item->property(property).toString() : QStringLiteral("(none)");
}

// Searches depth first in child order, so when several elements share a name the first one met
// wins, and a match hides anything of that name beneath it.
QQuickItem* in(QQuickItem* at, const char* name) {
  if (!at) return nullptr;
  if (at->objectName() == QLatin1String(name)) return at;
  for (QQuickItem* c : at->childItems())
    if (QQuickItem* f = in(c, name)) return f;
  return nullptr;
}

void expect_lines_span_card(QQuickItem* card) {
  ASSERT_NE(card, nullptr);
  QQuickItem* lines = in(card, "card_lines");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->mapToItem(card, QPointF(0, 0)), QPointF(0, 1));
  EXPECT_EQ(lines->width(), card->width());
  QQuickItem* clip = in(card, "card_clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->clip());
  EXPECT_EQ(clip->mapToItem(card, QPointF(0, 0)), QPointF(1, 1));
  // One pixel of border on each side: a card 600 wide has a clip 598 wide starting at x = 1.
  EXPECT_EQ(clip->width(), card->width() - 2);
}

std::string look_name(const ::testing::TestParamInfo<Look>& info) { return info.param.name; }

// The initialisers rely on the order of the members in the class: `dir_` must exist before `app_`
// takes its path, and `app_` before `cell_` shares its database cell.
GeneralFixture::GeneralFixture(bool database_open, bool inbox_pages)
    : app_(std::make_shared<core::state::AppState>(dir_.path())), cell_(app_->db), inbox_pages_(inbox_pages) {
  // Secrets (the API key) stay in memory, never in the desktop's keyring.
  core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
  app::runtime::install_ui_pump();
  if (database_open) open_database();
  app::settings::general::PrefsCore core;
  core.db = cell_;
  core.request_settings_sync = [this] { ++changes_; };
  core.sweep_blocked = [this](std::vector<std::string> list, std::function<void()> finished) {
    // The list is recorded before `finished` runs, so whatever the completion triggers already
    // finds it in `swept`.
    swept.push_back(std::move(list));
    if (hold_sweeps)
      held_sweeps.push_back(std::move(finished));
    else
      finished();
  };
  core.app = app_.get();
  if (inbox_pages) {
    app::common::set_prefs_database_source(
        [cell = cell_]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> {
          // The cell is looked up at each request, not once at installation, so edits fail with
          // this error while the database is opening and succeed once it is there.
          if (auto db = cell->cache_db()) return db;
          return std::unexpected(core::CoreError::message("base pas encore ouverte"));
        });
    app::settings::inbox::install_inbox_settings(
        settings(), {[this](const nlohmann::json& prefs) { list_view_prefs.push_back(prefs); }});
  }
  app::settings::general::install_settings_callbacks(settings(), main(), std::move(core), updates);
  settle();
}

GeneralFixture::~GeneralFixture() {
  state().set_toast({});
  // The source was set outside this object and its lambda shares ownership of the cell; left in
  // place, it would go on offering this test's database after the fixture is gone.
  if (inbox_pages_) app::common::set_prefs_database_source({});
  // Tasks the pages started in the background (the address book, the
  // history) hold the app state by pointer, as the program's tasks do,
  // whose state lives until the process ends; a task still running when a
  // test ends must find it too.
  static auto* kept = new std::vector<std::shared_ptr<core::state::AppState>>;
  kept->push_back(app_);
}

void GeneralFixture::open_database() {
  shell::open_test_database((dir_.path() / "kelv-mails.sqlite").string(), cell_, false);
  EXPECT_TRUE(wait_for([&] { return cell_->cache_db() != nullptr; }, 20000));
  // The maker's service is asked on loopback only, where nothing answers
  // unless a test starts a stand-in there.
  EXPECT_TRUE(core::storage::kv_setting_set(*cell_->cache_db(), "api_base_url", "http://127.0.0.1:9"));
}

void GeneralFixture::set_addresses(const std::vector<std::string>& emails) {
  std::vector<app::ui::AccountRow> rows;
  for (const auto& e : emails) {
    app::ui::AccountRow r;
    r.id = QString::fromStdString("id-" + e);
    r.email = QString::fromStdString(e);
    r.display_name = QString::fromStdString(e.substr(0, e.find('@')));
    rows.push_back(r);
  }
  main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  settle();
}

void GeneralFixture::store(const nlohmann::json& prefs, const std::optional<nlohmann::json>& device_only) {
  auto saved = core::storage::save_local_prefs(db(), prefs, device_only);
  // A failed ASSERT leaves only this method; the calling test carries on unless it checks for
  // fatal failures itself.
  ASSERT_TRUE(saved) << saved.error().text();
  // The window reads the record each time it comes on screen, in the
  // background: the window is ready once it shows what is stored now.
  if (!state().get_window_shown()) return;
  state().set_window_shown(false);
  state().set_window_shown(true);
  auto record = app::settings::general::read_prefs(db());
  ASSERT_TRUE(record) << record.error().text();
  // The expected record takes the page's form and then passes through JSON text, so both sides are
  // compared as Qt variants. An absent "avatars" setting reads as empty and therefore counts as
  // on; only "0" turns it off.
  const QVariant expected = QJsonDocument::fromJson(
      QByteArray::fromStdString(app::settings::general::prefs_from_json(*record, setting("avatars") != "0").dump())).toVariant();
  ASSERT_TRUE(wait_for([&] { return state().get_prefs().values == expected; })) << prefs.dump();
  settle();
}

nlohmann::json GeneralFixture::stored() {
  auto p = core::storage::load_local_prefs(db());
  EXPECT_TRUE(p) << (p ? "" : p.error().text());
  // No record yet gives an empty object quietly, while a failed read gives one too but also fails
  // the test.
  return p && *p ? **p : nlohmann::json::object();
}

void GeneralFixture::open_at(int page, int section) {
  main().globals().settings_state().invoke_open_settings_page(page, section);
  open();
  window().resize(1190, 700);
  wait_for([&] { return window().contentItem()->width() == 1190 && window().contentItem()->height() == 700; });
  settle(80);
}

std::string GeneralFixture::setting(std::string_view key) {
  auto v = core::storage::kv_setting_get(db(), key);
  return v && *v ? **v : std::string();
}

void GeneralFixture::show_look(const Look& look) {
  main().set_language(look.language);
  main().set_dark_theme(look.dark);
}

void GeneralFixture::expect_accessible(std::initializer_list<const char*> lines) {
  const QString dump = ui::accessibility_dump(window());
  for (const char* line : lines)
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
}

bool GeneralFixture::wait_stored(const std::function<bool(const nlohmann::json&)>& done) {
  return wait_for([&] { return done(stored()); }, 5000);
}

void GeneralFixture::scroll_to(QQuickItem* at) {
  QQuickItem* area = item("settings_content_area");
  QQuickItem* column = item("settings_page_column");
  if (!area || !at || !column) return;
  lay_out();
  const qreal y = at->mapToItem(column, QPointF(0, 0)).y();
  // Content shorter than the area would make this negative, and `std::clamp` requires its lower
  // bound not to exceed the upper.
  const qreal most = std::max<qreal>(0, area->property("contentHeight").toReal() - area->height());
  // Leaves 120 px above the element where possible. With a furthest scroll of 800, y = 500 gives
  // 380, y = 60 gives 0 and y = 1400 gives 800.
  area->setProperty("contentY", std::clamp<qreal>(y - 120, 0, most));
  settle();
}

void GeneralFixture::click(QQuickItem* at) {
  ASSERT_NE(at, nullptr);
  scroll_to(at);
  lay_out();
  // Taken after scrolling and layout, since both move the element in the scene.
  const QPointF p = at->mapToScene(QPointF(at->width() / 2, at->height() / 2));
  QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &down);
  // The button state is the one after the event, hence no button held on release.
  QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &up);
  settle();
}

void GeneralFixture::expect_reference(const QString& name) {
  settle(400);
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  const QString full = name + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
  const QImage shot = window().grabWindow().convertToFormat(QImage::Format_RGB32);
  // Saved before the comparison, so the picture is there even when the check fails.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) shot.save(dir + QStringLiteral("/%1.png").arg(full));
  // At most 0.5 % of the pixels may be off by more than 16 levels.
  const auto result = ui::compare_with_reference(
      shot, qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/settings/%1.png").arg(full), 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

}  // namespace kelv::test::settings
