// The inbox and writing pages of the settings window on the real core: a
// cache filled from a Dovecot server of the test's own, the preferences in
// its database, the category model from a local stand-in of the maker's
// web host. Labels, the rule editor with its live count on the process
// clock, the inbox and writing choices, quick replies, signatures, the
// notices of failures, the accessibility tree and the reference pictures.
#include <filesystem>
#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/composer/composer_install.h"
#include "app/common/quick_replies.h"
#include "app/reply/reply_install.h"
#include "app/settings/inbox/inbox_settings.h"
#include "app/common/prefs_edit_queue.h"
#include "app/settings/inbox/smart_sorting.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/commands/smart/model_download.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "base/text/values.h"
#include "core/search/model.h"
#include "core/search/smart_state.h"
#include "core/search/synthetic_model.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/preferences.h"
#include "core/storage/features/signatures.h"
#include "core/sync/folder_refresh.h"
#include "settings_fixture.h"
#include "shell/shell_fixture.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/maker_stand_in.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {
namespace {

namespace asio = boost::asio;
using nlohmann::json;

constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

// The inbox: newsletters from one sender, two other mails, one with an
// attachment.
void prefill(const std::filesystem::path& md) {
  struct Mail {
    const char* from;
    const char* subject;
    bool attachment;
  };
  const Mail mails[] = {
      {"Atelier Lune <news@atelier-lune.fr>", "Lettre de juin", false},
      {"Atelier Lune <news@atelier-lune.fr>", "Lettre de juillet", false},
      {"Atelier Lune <news@atelier-lune.fr>", "Lettre d'août", false},
      {"Atelier Lune <news@atelier-lune.fr>", "Lettre de septembre", false},
      {"Camille Roux <camille@example.org>", "Réunion de lundi", true},
      {"Banque Azur <alertes@banque-azur.example>", "Votre relevé", false},
  };
  int i = 0;
  for (const Mail& m : mails) {
    ++i;
    const auto path = md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".inbox:2,");
    std::ofstream f(path, std::ios::binary);
    f << "From: " << m.from << "\r\nTo: alice@example.test\r\nSubject: " << m.subject << "\r\nDate: Tue, " << i
      << " Jul 2025 10:00:00 +0200\r\nMessage-ID: <m" << i << "@example.org>\r\nMIME-Version: 1.0\r\n";
    if (m.attachment) {
      f << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Voir la pièce jointe.\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
           "filename=\"ordre.pdf\"\r\n\r\n%PDF-1.4\r\n--b--\r\n";
    } else {
      f << "Content-Type: text/plain; charset=utf-8\r\n\r\nBonjour " << i << ".\r\n";
    }
  }
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

QQuickItem* find(QQuickItem* at, const QString& name) {
  if (!at) return nullptr;
  if (at->objectName() == name) return at;
  for (QQuickItem* child : at->childItems())
    if (QQuickItem* found = find(child, name)) return found;
  return nullptr;
}

class InboxPages : public ::testing::Test {
 protected:
  // Once per process: the suites of this file share the server, the
  // application handle (set once) and its database.
  static void SetUpTestSuite() {
    if (dovecot_ || !why_.empty()) return;
    std::string why;
    static std::unique_ptr<DovecotServer> server;
    server = DovecotServer::start(why, prefill);
    dovecot_ = server.get();
    if (!dovecot_) {
      why_ = why;
      return;
    }
    dir_ = TempDir::until_exit();
    ::setenv("SSL_CERT_FILE", dovecot_->cert_file().c_str(), 1);
    core::keyring::set_keyring_backend(std::make_shared<core::keyring::MemorySecretBackend>());
    (void)shell::process_main_window();
    handle_ = new shim::AppHandle(shim::AppHandle::create(std::make_shared<app::shell::AppEventListener>()));
    handle_->manage(std::make_shared<core::state::AppState>(dir_->path()));
    shim::set_app_handle(*handle_);
    core::search::set_models_root(dir_->path());
    core::lang::set_ui_lang(1);
    auto db = core::storage::db_open(dir_->path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    if (!db) {
      why_ = db.error().text();
      return;
    }
    db_ = new std::shared_ptr<core::storage::CacheDb>(*db);
    core::state::app_state(*handle_).db->publish(*db_);
    core::records::Account a;
    a.id = "acc-a";
    a.email = DovecotServer::user;
    a.imapHost = "localhost";
    a.imapPort = dovecot_->imaps_port();
    a.createdAt = 1;
    if (auto inserted = core::storage::account_insert(**db_, a); !inserted) why_ = inserted.error().text();
    if (!core::keyring::secret_set(a.id, DovecotServer::password)) why_ = "no secret";
    // The cache, filled from the server as the list fills it.
    core::sync::RefreshOptions options;
    options.target = core::mail::imap::ImapTarget{"localhost", dovecot_->imaps_port(), "ssl", std::nullopt,
                                                  DovecotServer::user};
    options.credentials =
        [](const core::records::Account&) -> asio::awaitable<core::Result<core::mail::imap::SessionCredential>> {
      co_return core::mail::imap::SessionCredential{
          core::mail::imap::SessionCredential::Password{DovecotServer::password}};
    };
    auto listed = shim::block_on([&]() {
      return core::sync::refresh_folder(core::state::app_state(*handle_), "acc-a", "INBOX", 0, options);
    });
    if (!listed || !*listed) why_ = "the inbox could not be cached";
  }

  void SetUp() override {
    ASSERT_TRUE(dovecot_ && db_ && why_.empty()) << why_;
    ASSERT_TRUE(core::storage::kv_setting_set(**db_, "prefs", "{}"));
    f_ = std::make_unique<SettingsFixture>();
    app::settings::inbox::install_inbox_settings(f_->settings(), {[this](const json& p) { saved_ = p; }});
    f_->open();
    f_->settle(100);
  }
  void TearDown() override {
    f_.reset();
    app::common::set_prefs_database_source({});
  }

  app::ui::SettingsState& state() { return f_->state(); }
  // The account's default signature "Bureau", stored in the cache.
  bool save_office_signature() {
    core::records::Signature sig;
    sig.id = "sig-1";
    sig.accountId = "acc-a";
    sig.name = "Bureau";
    sig.body = "Alice";
    sig.isDefault = true;
    return static_cast<bool>(core::storage::signature_save(**db_, sig));
  }
  // The window's one address, acc-a.
  void give_one_account() {
    auto* accounts = new app::ui::RowModel<app::ui::AccountRow>();
    app::ui::AccountRow row;
    row.id = QStringLiteral("acc-a");
    row.email = QString::fromLatin1(DovecotServer::user);
    accounts->set_rows({row});
    f_->main().globals().accounts().set_accounts(accounts);
  }
  QQuickItem* item(const char* name) { return f_->item(name); }
  QQuickItem* in(QQuickItem* at, const char* name) { return find(at, QString::fromLatin1(name)); }
  void go(int page, int section) {
    state().invoke_go_to_settings_page(page, section);
    f_->settle(60);
  }
  // Scrolls the page column so that `at` is in view, as the user would.
  void reveal(QQuickItem* at) {
    QQuickItem* area = item("settings_content_area");
    if (!area || !at) return;
    f_->lay_out();
    const QPointF top = at->mapToItem(area, QPointF(0, 0));
    if (top.y() >= 0 && top.y() + std::min(at->height(), area->height()) <= area->height()) return;
    const double y = area->property("contentY").toDouble() + top.y() - 40;
    area->setProperty("contentY", std::max(0.0, y));
    f_->settle();
  }
  void click(QQuickItem* at, QPointF local = QPointF(10, 10)) {
    ASSERT_NE(at, nullptr);
    reveal(at);
    f_->lay_out();
    const QPointF p = at->mapToScene(local);
    QMouseEvent down(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f_->window(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f_->window(), &up);
    f_->settle();
  }
  json stored() {
    auto p = core::storage::prefs_load(**db_);
    return p ? *p : json();
  }
  bool wait(const std::function<bool()>& done) { return f_->wait_for(done, 8000); }
  // The stored preferences through the window, as a page would find them.
  void store(const json& prefs) {
    ASSERT_TRUE(core::storage::kv_setting_set(**db_, "prefs", prefs.dump()));
    app::settings::inbox::reload_settings_prefs(f_->settings());
    f_->settle(200);
  }
  int count_of(app::ui::RowModelBase* m) { return m ? m->count() : -1; }
  QVariantMap record() { return state().get_prefs().values.toMap(); }

  std::unique_ptr<SettingsFixture> f_;
  // What the main window was handed after the last stored edit.
  json saved_;
  static inline DovecotServer* dovecot_ = nullptr;
  static inline TempDir* dir_ = nullptr;
  static inline shim::AppHandle* handle_ = nullptr;
  static inline std::shared_ptr<core::storage::CacheDb>* db_ = nullptr;
  static inline std::string why_;
};

TEST_F(InboxPages, LabelsAreCreatedRenamedRecolouredAndDeleted) {
  go(3, 0);
  ASSERT_NE(item("inbox_overview_page"), nullptr);
  EXPECT_NE(item("labels_empty"), nullptr);
  EXPECT_TRUE(item("labels_empty")->isVisible());
  // The button through accessibility, the name typed, Enter.
  press(item("new_label_button"));
  f_->settle();
  EXPECT_FALSE(item("labels_empty")->isVisible()) << "the form hides the empty line";
  QQuickItem* section = item("labels_section");
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->property("adding_label").toBool());
  ASSERT_NE(item("new_label_field"), nullptr);
  // The three cells hang from the top of the row, each 8 px after the last.
  struct Cell {
    const char* name;
    double height;
  };
  double next_x = 0;
  for (const Cell& c : {Cell{"new_label_field", 36}, Cell{"new_label_add", 34}, Cell{"new_label_cancel", 32}}) {
    QQuickItem* cell = item(c.name);
    ASSERT_NE(cell, nullptr) << c.name;
    EXPECT_EQ(cell->y(), 0) << c.name;
    EXPECT_EQ(cell->x(), next_x) << c.name;
    EXPECT_EQ(cell->height(), c.height) << c.name;
    next_x = cell->x() + cell->width() + 8;
  }
  type_text(f_->window(), QStringLiteral("  Travaux"));
  key(f_->window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_labels()) == 1; }));
  json labels = stored()["labels"];
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]["name"], "Travaux") << "the name is trimmed";
  EXPECT_EQ(labels[0]["color"], "#2563eb");
  const std::string id = labels[0]["id"];
  EXPECT_NE(item("new_label_button"), nullptr) << "sending closes the form";
  // A second label takes the next colour.
  click(item("new_label_button"));
  type_text(f_->window(), QStringLiteral("Famille"));
  click(item("new_label_add"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_labels()) == 2; }));
  EXPECT_EQ(stored()["labels"][1]["color"], "#16a34a");

  // The editor opens under the chip; every keystroke renames.
  QQuickItem* row = item("label_row_0");
  click(in(row, "label_chip"));
  ASSERT_NE(in(row, "label_editor"), nullptr);
  EXPECT_EQ(section->property("expanded_label_id").toString(), QString::fromStdString(id));
  EXPECT_EQ(in(row, "label_chip")->property("border").value<QObject*>()->property("width").toInt(), 2);
  EXPECT_EQ(item("label_delete_button")->y(), item("label_rename_field")->y()) << "the trash sits at the row's top";
  // The panel wraps its content in 12 px above and below, 6 px under the
  // chip; its cell is that height, so the row ends with the panel's border
  // and the next label follows at the section's 8 px.
  {
    QQuickItem* editor = in(row, "label_editor");
    QQuickItem* heading = in(editor, "label_editor_heading");
    QQuickItem* done = in(editor, "label_done_button");
    ASSERT_TRUE(heading && done);
    EXPECT_EQ(editor->mapToItem(row, QPointF(0, 0)).y(), 32 + 6);
    EXPECT_EQ(heading->mapToItem(editor, QPointF(0, 0)).y(), 12);
    EXPECT_EQ(done->mapToItem(editor, QPointF(0, done->height())).y() + 12, editor->height());
    EXPECT_EQ(row->height(), 32 + 6 + editor->height()) << "no band under the editor";
    EXPECT_EQ(item("label_row_1")->y(), row->y() + row->height() + 8);
  }
  key(f_->window(), Qt::Key_End);
  type_text(f_->window(), QStringLiteral(" 2"));
  ASSERT_TRUE(wait([&] { return stored()["labels"][0]["name"] == "Travaux 2"; }));
  EXPECT_NE(in(item("label_row_0"), "label_editor"), nullptr) << "the editor stays open across the refresh";
  // A swatch recolours; the ring follows the stored colour.
  click(item("swatch_#7c3aed"));
  ASSERT_TRUE(wait([&] { return stored()["labels"][0]["color"] == "#7c3aed"; }));
  f_->settle();
  EXPECT_EQ(in(item("swatch_#7c3aed"), "swatch_ring")->property("border").value<QObject*>()->property("width").toInt(), 2);
  EXPECT_EQ(in(item("swatch_#2563eb"), "swatch_ring")->property("border").value<QObject*>()->property("width").toInt(), 0);

  // Delete asks first; Cancel keeps the label and the editor.
  click(item("label_delete_button"));
  ASSERT_NE(item("label_delete_confirm"), nullptr);
  EXPECT_EQ(section->property("pending_delete_label_id").toString(), QString::fromStdString(id));
  click(item("label_delete_cancel"));
  EXPECT_EQ(item("label_delete_confirm"), nullptr);
  EXPECT_NE(item("label_editor"), nullptr);
  // Another row's chip dismisses the question and moves the editor.
  click(item("label_delete_button"));
  click(in(item("label_row_1"), "label_chip"));
  EXPECT_EQ(item("label_delete_confirm"), nullptr);
  EXPECT_NE(in(item("label_row_1"), "label_editor"), nullptr);
  EXPECT_EQ(in(item("label_row_0"), "label_editor"), nullptr);
  click(in(item("label_row_0"), "label_chip"));
  click(item("label_delete_button"));
  press(item("label_delete_confirm_button"));
  f_->settle();
  EXPECT_EQ(item("label_editor"), nullptr) << "the editor closes before the label goes";
  ASSERT_TRUE(wait([&] { return count_of(state().get_labels()) == 1; }));
  EXPECT_EQ(stored()["labels"].size(), 1u);
  EXPECT_NE(stored()["labels"][0]["id"], id);
}

TEST_F(InboxPages, StoredLabelsAreReadAsTheyCan) {
  store(json::parse(R"({"labels":[{"id":"a","name":"Rouge pâle","color":"#ABCDEF1"},{"id":"b","name":"Sans couleur"},
                                  {"name":"sans id"},{"id":"c"},7,{"id":"d","name":"Vert","color":"#16a34a"}]})"));
  go(3, 0);
  auto* labels = dynamic_cast<app::ui::RowModel<app::ui::LabelEntry>*>(state().get_labels());
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(labels->count(), 3);
  EXPECT_EQ(labels->rows()[1].color_hex, QStringLiteral("#2563eb"));
  // The dots: an unreadable colour (the fallback palette's second), no
  // colour, a colour of the palette.
  const char* dots[] = {"#c2410c", "#2563eb", "#16a34a"};
  for (int i = 0; i < 3; ++i) {
    QQuickItem* dot = in(item(("label_row_" + std::to_string(i)).c_str()), "label_dot");
    ASSERT_NE(dot, nullptr) << i;
    EXPECT_EQ(dot->property("color").value<QColor>(), QColor(QString::fromLatin1(dots[i]))) << i;
  }
  // A colour outside the palette rings no swatch.
  click(in(item("label_row_0"), "label_chip"));
  for (const char* c : {"#2563eb", "#16a34a", "#d97706", "#db2777", "#7c3aed", "#0891b2", "#dc2626", "#65a30d"})
    EXPECT_EQ(in(item((std::string("swatch_") + c).c_str()), "swatch_ring")->property("border").value<QObject*>()->property("width").toInt(), 0) << c;
}

// A label's row is as wide as the section whatever its name: an empty name
// leaves the dot alone, a long one ends in an ellipsis inside the row.
TEST_F(InboxPages, LabelRowsAreAsWideAsTheSection) {
  std::string long_name;
  for (int i = 0; i < 12; ++i) long_name += "Correspondance ";
  const std::string names[] = {"", "Travaux", long_name};
  json labels = json::array();
  for (const std::string& n : names) labels.push_back({{"id", "id-" + std::to_string(labels.size())}, {"name", n}});
  store(json{{"labels", labels}});
  go(3, 0);
  QQuickItem* section = item("labels_section");
  ASSERT_NE(section, nullptr);
  ASSERT_GT(section->width(), 100);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = item(("label_row_" + std::to_string(i)).c_str());
    ASSERT_NE(row, nullptr);
    QQuickItem* chip = in(row, "label_chip");
    QQuickItem* name = in(row, "label_name");
    ASSERT_TRUE(chip && name);
    EXPECT_EQ(chip->x(), 0);
    EXPECT_EQ(chip->height(), 32);
    EXPECT_EQ(chip->width(), section->width());
    EXPECT_EQ(name->x(), 28);
    EXPECT_EQ(name->x() + name->width(), chip->width() - 12) << "the name takes the rest of the row";
    EXPECT_EQ(name->property("truncated").toBool(), i == 2);
  }
}

// An open label editor asks its row, the section and the labels card for
// 322 px at least: eight 32 px swatches 6 apart and 12 px of padding on
// each side. A page narrower than that widens the card rather than cutting
// the swatches.
TEST_F(InboxPages, AnOpenLabelEditorAsksForItsSwatchesWidth) {
  store(json::parse(R"({"labels":[{"id":"a","name":"Travaux","color":"#2563eb"}]})"));
  go(3, 0);
  QQuickItem* section = item("labels_section");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->property("minimum_width").toReal(), 40) << "closed";
  click(in(item("label_row_0"), "label_chip"));
  QQuickItem* editor = item("label_editor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(item("label_palette")->implicitWidth(), 8 * 32 + 7 * 6);
  EXPECT_EQ(editor->property("minimum_width").toReal(), 322);
  EXPECT_GE(editor->implicitWidth(), 322);
  EXPECT_EQ(item("label_row_0")->property("minimum_width").toReal(), 322);
  EXPECT_EQ(section->property("minimum_width").toReal(), 322);

  QQuickItem* page = item("inbox_overview_page");
  ASSERT_NE(page, nullptr);
  page->setWidth(250);
  f_->settle();
  QQuickItem* card = item("labels_card");
  EXPECT_EQ(card->width(), 322 + 32);
  EXPECT_EQ(editor->width(), 322);
  QQuickItem* palette = item("label_palette");
  EXPECT_LE(palette->mapToItem(card, QPointF(palette->width(), 0)).x(), card->width() - 16 - 12);
  click(in(item("label_row_0"), "label_chip"));
  EXPECT_EQ(card->width(), page->width()) << "closed, the card is the page's width again";
}

// Once the user types, the rename field shows what was typed, not the
// trimmed name the application stored from it.
TEST_F(InboxPages, TheRenameFieldKeepsWhatIsTyped) {
  store(json::parse(R"({"labels":[{"id":"a","name":"Travaux","color":"#2563eb"}]})"));
  go(3, 0);
  click(in(item("label_row_0"), "label_chip"));
  QQuickItem* field = item("label_rename_field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->property("input_focused").toBool());
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Travaux"));
  key(f_->window(), Qt::Key_A, Qt::ControlModifier);
  type_text(f_->window(), QStringLiteral(" Zed"));
  ASSERT_TRUE(wait([&] { return stored()["labels"][0]["name"] == "Zed"; }));
  ASSERT_TRUE(wait([&] {
    return item("label_editor_heading")->property("text").toString() == QString::fromUtf8("Label \u201cZed\u201d");
  }));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral(" Zed"));
}

TEST_F(InboxPages, RuleEditorCountsTheCachedMailAfterAPause) {
  shim::ScopedManualClock clock;
  go(3, 2);
  ASSERT_NE(item("inbox_rules_page"), nullptr);
  {
    // "No rules." sits 16 px in and 12 px down, its cell 24 px taller than it.
    QQuickItem* empty = item("rules_empty");
    ASSERT_NE(empty, nullptr);
    QQuickItem* text = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
      if (!text && i->inherits("QQuickText") && i->property("text").toString() == QStringLiteral("No rules.")) text = i;
      for (QQuickItem* c : i->childItems()) find(c);
    };
    find(empty);
    ASSERT_NE(text, nullptr);
    const QPointF at = text->mapToItem(item("rule_list"), QPointF(0, 0));
    EXPECT_EQ(at, QPointF(16, 12));
    EXPECT_EQ(empty->height(), text->height() + 24);
  }
  press(item("add_rule"));
  ASSERT_TRUE(wait([&] { return state().get_rule_editor_open(); }));
  ASSERT_NE(item("rule_editor"), nullptr);
  EXPECT_FALSE(state().get_rule_complete());
  EXPECT_NE(item("rule_incomplete"), nullptr);
  EXPECT_EQ(state().get_rule_rows_count(), -1);
  EXPECT_EQ(item("rule_match_preview"), nullptr);
  // Typing keeps its row (and the caret); each keystroke restarts the wait.
  QQuickItem* value = item("condition_value");
  ASSERT_NE(value, nullptr);
  in(value, "text_field_input")->forceActiveFocus();
  type_text(f_->window(), QStringLiteral("atelier"));
  f_->settle();
  EXPECT_EQ(item("condition_value"), value) << "a value edit does not rebuild the rows";
  EXPECT_TRUE(state().get_rule_complete());
  clock->advance(std::chrono::milliseconds(299));
  f_->settle(100);
  EXPECT_EQ(state().get_rule_rows_count(), -1) << "no count before 300 ms";
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(wait([&] { return state().get_rule_rows_count() >= 0; }));
  EXPECT_EQ(state().get_rule_rows_count(), 4);
  ASSERT_EQ(count_of(state().get_rule_rows()), 3) << "three examples at most";
  auto* samples = dynamic_cast<app::ui::RowModel<app::ui::TextLine>*>(state().get_rule_rows());
  EXPECT_EQ(samples->rows()[0].text, QString::fromUtf8("Atelier Lune \u2014 Lettre de septembre")) << "newest first";
  EXPECT_EQ(item("rule_match_count")->property("text").toString(), QStringLiteral("4 received emails match"));
  // Quick edits: only the last one is counted.
  type_text(f_->window(), QStringLiteral("-x"));
  clock->advance(std::chrono::milliseconds(200));
  f_->settle(50);
  key(f_->window(), Qt::Key_Backspace);
  key(f_->window(), Qt::Key_Backspace);
  f_->settle();
  clock->advance(std::chrono::milliseconds(150));
  f_->settle(150);
  EXPECT_EQ(state().get_rule_rows_count(), 4) << "the first wait was cut short";
  clock->advance(std::chrono::milliseconds(150));
  ASSERT_TRUE(wait([&] { return state().get_rule_rows_count() == 4 && count_of(state().get_rule_rows()) == 3; }));

  // Any of: the attachment condition adds the one mail with an attachment.
  click(item("add_condition_link"));
  ASSERT_NE(item("rule_condition_1"), nullptr);
  EXPECT_NE(in(item("rule_condition_0"), "condition_remove"), nullptr) << "two conditions, two remove buttons";
  // The new condition is still empty: the last count goes at once, and
  // none is asked while the rule stays incomplete.
  EXPECT_FALSE(state().get_rule_complete());
  EXPECT_EQ(state().get_rule_rows_count(), -1);
  EXPECT_EQ(count_of(state().get_rule_rows()), 0);
  clock->advance(std::chrono::milliseconds(300));
  f_->settle(150);
  EXPECT_EQ(state().get_rule_rows_count(), -1) << "an incomplete rule is not counted";
  state().invoke_rule_field_chosen(1, 4);
  f_->settle();
  EXPECT_EQ(in(item("rule_condition_1"), "condition_value"), nullptr) << "no value for an attachment";
  state().invoke_rule_match_chosen(1);
  clock->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(wait([&] { return state().get_rule_rows_count() == 5; }));
  // Ten conditions at most; the link comes back after a removal.
  for (int i = 0; i < 12; ++i) state().invoke_add_rule_condition();
  f_->settle();
  EXPECT_EQ(count_of(state().get_rule_conditions()), 10);
  EXPECT_EQ(item("add_condition_link"), nullptr);
  click(in(item("rule_condition_9"), "condition_remove"));
  EXPECT_NE(item("add_condition_link"), nullptr);
  EXPECT_FALSE(state().get_rule_complete()) << "new subject conditions are empty";
  EXPECT_FALSE(item("rule_save")->isEnabled());
  for (int i = 8; i >= 2; --i) state().invoke_remove_rule_condition(i);
  state().invoke_rule_category_chosen(2);
  f_->settle();
  EXPECT_TRUE(state().get_rule_complete());
  click(item("rule_save"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_category_rules()) == 1; }));
  EXPECT_FALSE(state().get_rule_editor_open());
  // The notice says how many cached messages the rules sorted again.
  ASSERT_TRUE(wait([&] { return state().get_toast().shown && state().get_toast().kind == 3; }));
  EXPECT_EQ(state().get_toast().count, 5);
  EXPECT_EQ(item("notice_text")->property("text").toString(), QStringLiteral("Rules saved: 5 emails re-sorted."));
  json rules = stored()["categoryRules"];
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]["match"], "any");
  EXPECT_EQ(rules[0]["category"], "promotions");
  EXPECT_EQ(rules[0]["conditions"][0], (json{{"field", "from"}, {"value", "atelier"}}));
  EXPECT_EQ(rules[0]["conditions"][1]["field"], "attachment");
  // The list: summary, edit reopens the same rule, delete asks first.
  QQuickItem* row = item("rule_row_0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(in(row, "rule_text")->property("title").toString(),
            QString::fromUtf8("Sender contains \u201catelier\u201d or Has an attachment \u2192 Promotions"));
  click(in(row, "rule_delete"));
  EXPECT_EQ(in(item("rule_row_0"), "rule_text")->property("title").toString(), QStringLiteral("Delete this rule?"));
  click(item("rule_delete_cancel"));
  EXPECT_EQ(stored()["categoryRules"].size(), 1u);
  press(in(item("rule_row_0"), "rule_edit"));
  ASSERT_TRUE(wait([&] { return state().get_rule_editor_open(); }));
  EXPECT_EQ(state().get_rule_category_index(), 2);
  EXPECT_EQ(state().get_rule_match_any(), 1);
  // Leaving the page while editing neither saves nor cancels the edit:
  // coming back shows the editor on the same draft, and the stored rule is
  // unchanged.
  state().invoke_rule_match_chosen(0);
  click(item("rules_back"), QPointF(18, 22));
  EXPECT_NE(item("inbox_overview_page"), nullptr);
  EXPECT_TRUE(state().get_rule_editor_open());
  go(3, 2);
  EXPECT_NE(item("rule_editor"), nullptr);
  EXPECT_EQ(state().get_rule_match_any(), 0) << "the draft as it was left";
  EXPECT_EQ(stored()["categoryRules"][0]["match"], "any");
  click(item("rule_cancel"));
  EXPECT_FALSE(state().get_rule_editor_open());
  click(in(item("rule_row_0"), "rule_delete"));
  click(item("rule_delete_confirm"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_category_rules()) == 0; }));
  EXPECT_EQ(stored()["categoryRules"], json::array());
  EXPECT_NE(item("rules_empty"), nullptr);
}

// The note under the rules card, in each language, under the list and
// under the editor; the editor's fields: the keyboard goes to the lowest
// value field whenever rows are made (so keys typed at once land there),
// the example domain is offered only for the sender's domain, a value
// survives a turn through "Has an attachment", and the category select
// ends the "Move to" line at the form's right edge.
TEST_F(InboxPages, RuleFormTakesTheKeyboardAndTheNoteSitsUnderTheCard) {
  go(3, 2);
  const auto note_under_card = [&] {
    QQuickItem* note = item("rules_note");
    QQuickItem* card = item("rules_card");
    if (!note || !card) return false;
    f_->lay_out();
    return note->height() > 8 && note->mapToItem(card, QPointF(0, 0)).y() >= card->height();
  };
  struct Note {
    int language;
    const char* text;
  };
  for (const Note& n :
       {Note{0, "Une règle passe avant le tri automatique, sur les mails reçus et à venir."},
        Note{1, "A rule takes precedence over automatic sorting, for existing and future emails."},
        Note{2, "Eine Regel hat Vorrang vor der automatischen Sortierung, für vorhandene und künftige E-Mails."}}) {
    f_->main().set_language(n.language);
    f_->settle();
    ASSERT_NE(item("rules_note"), nullptr);
    EXPECT_EQ(item("rules_note")->property("note").toString(), QString::fromUtf8(n.text));
    EXPECT_TRUE(note_under_card()) << n.language;
  }
  {
    // The list spans the card's whole width from 1 px below its top, and
    // what it paints is cut inside the 1 px border, so neither the list nor
    // the editor paints over the border or past the rounded edge.
    QQuickItem* slot = item("rule_list_slot");
    ASSERT_NE(slot, nullptr);
    QQuickItem* card = item("rules_card");
    QQuickItem* content = slot->parentItem();
    EXPECT_EQ(content->mapToItem(card, QPointF(0, 0)), QPointF(0, 1));
    EXPECT_EQ(slot->width(), card->width());
    QQuickItem* clip = content->parentItem();
    EXPECT_TRUE(clip->clip());
    EXPECT_EQ(clip->mapToItem(card, QPointF(0, 0)), QPointF(1, 1));
    EXPECT_EQ(clip->width(), card->width() - 2);
  }
  f_->main().set_language(1);
  press(item("add_rule"));
  ASSERT_TRUE(wait([&] { return item("condition_value") != nullptr; }));
  f_->settle();
  EXPECT_TRUE(note_under_card()) << "the note stays under the editor";
  {
    // The incomplete note is one line as wide as the form, whatever its
    // width, and the last part of the form.
    QQuickItem* editor = item("rule_editor");
    QQuickItem* incomplete = item("rule_incomplete");
    ASSERT_NE(incomplete, nullptr);
    const qreal full = editor->width();
    const qreal one_line = incomplete->height();
    EXPECT_EQ(incomplete->width(), full);
    QQuickItem* slot = item("rule_incomplete_slot");
    EXPECT_EQ(slot->mapToItem(editor, QPointF(0, slot->height())).y(), editor->height());
    editor->setWidth(90);
    f_->settle();
    EXPECT_EQ(incomplete->width(), 90);
    EXPECT_EQ(incomplete->property("lineCount").toInt(), 1);
    EXPECT_EQ(incomplete->height(), one_line);
    editor->setWidth(full);
    f_->settle();
  }
  const auto value_of = [&](int row) -> QQuickItem* {
    return in(item(("rule_condition_" + std::to_string(row)).c_str()), "condition_value");
  };
  const auto focused = [&](int row) { return value_of(row) && value_of(row)->property("input_focused").toBool(); };
  EXPECT_TRUE(focused(0)) << "a new rule is ready for its first value";
  type_text(f_->window(), QStringLiteral("shop"));
  f_->settle();
  EXPECT_EQ(value_of(0)->property("text").toString(), QStringLiteral("shop"));
  EXPECT_TRUE(state().get_rule_complete());
  state().invoke_add_rule_condition();
  ASSERT_TRUE(wait([&] { return value_of(1) != nullptr; }));
  f_->settle();
  EXPECT_TRUE(focused(1)) << "the new condition takes the keyboard";
  EXPECT_FALSE(focused(0));
  type_text(f_->window(), QStringLiteral("sale"));
  f_->settle();
  EXPECT_EQ(value_of(1)->property("text").toString(), QStringLiteral("sale"));
  EXPECT_EQ(value_of(0)->property("text").toString(), QStringLiteral("shop"));
  EXPECT_TRUE(focused(1)) << "typing rebuilds no row";

  struct Field {
    int field;
    const char* placeholder;  // null: no value field
  };
  for (const Field& c : {Field{1, "exemple.fr"}, Field{0, ""}, Field{2, ""}, Field{3, ""}, Field{4, nullptr},
                         Field{1, "exemple.fr"}}) {
    state().invoke_rule_field_chosen(1, c.field);
    f_->settle();
    SCOPED_TRACE(c.field);
    ASSERT_EQ(value_of(1) != nullptr, c.placeholder != nullptr);
    // Without a value field, empty room of the same width holds its place.
    QQuickItem* filler = in(item("rule_condition_1"), "condition_filler");
    ASSERT_NE(filler, nullptr);
    EXPECT_EQ(filler->isVisible(), c.placeholder == nullptr);
    if (!c.placeholder) {
      EXPECT_EQ(filler->width(), item("rule_condition_1")->width() - 228 - 40);
      continue;
    }
    EXPECT_EQ(value_of(1)->property("placeholder").toString(), QString::fromLatin1(c.placeholder));
    EXPECT_EQ(value_of(1)->property("text").toString(), QStringLiteral("sale")) << "the value outlives the field";
    EXPECT_EQ(value_of(0)->property("placeholder").toString(), QString()) << "the first row tests the sender";
  }

  f_->lay_out();
  QQuickItem* editor = item("rule_editor");
  QQuickItem* select = item("rule_category_select");
  ASSERT_NE(select, nullptr);
  // "Move to" at its own width, the 220 px select 8 px after it.
  QQuickItem* move_to = item("rule_move_to");
  EXPECT_EQ(move_to->mapToItem(editor, QPointF(0, 0)).x(), 0);
  EXPECT_EQ(move_to->width(), move_to->implicitWidth());
  EXPECT_EQ(select->mapToItem(editor, QPointF(0, 0)).x(), move_to->implicitWidth() + 8);
  EXPECT_EQ(select->width(), 220);
  EXPECT_EQ(select->height(), 36);
  state().invoke_close_rule_editor();
}

// A stored rule without an id (written by hand or by an older version)
// shows as a rule: the empty id the page holds while no deletion is asked
// must not read as a deletion asked for that rule.
TEST_F(InboxPages, ARuleWithoutAnIdIsNotAskedForDeletion) {
  store(json::parse(R"({"categoryRules":[{"match":"all","category":"promotions",
                                          "conditions":[{"field":"subject","value":"promo"}]},
                                         {"id":"r2","match":"any","category":"primary",
                                          "conditions":[{"field":"attachment","value":""}]}]})"));
  go(3, 2);
  ASSERT_TRUE(wait([&] { return item("rule_row_1") != nullptr; }));
  const auto title = [&](int row) {
    return in(item(("rule_row_" + std::to_string(row)).c_str()), "rule_text")->property("title").toString();
  };
  EXPECT_EQ(title(0), QString::fromUtf8("Subject contains \u201cpromo\u201d \u2192 Promotions"));
  EXPECT_EQ(item("rule_delete_cancel"), nullptr) << "no confirmation is open";
  EXPECT_TRUE(in(item("rule_row_0"), "rule_actions")->isVisible());
  click(in(item("rule_row_1"), "rule_delete"));
  EXPECT_EQ(title(1), QStringLiteral("Delete this rule?"));
  EXPECT_EQ(in(item("rule_row_1"), "rule_actions"), nullptr) << "the confirmation replaces Edit and Delete";
  EXPECT_EQ(title(0), QString::fromUtf8("Subject contains \u201cpromo\u201d \u2192 Promotions"));
  click(item("rule_delete_cancel"));
  EXPECT_EQ(title(0), QString::fromUtf8("Subject contains \u201cpromo\u201d \u2192 Promotions"));
  EXPECT_EQ(title(1), QStringLiteral("Has an attachment \u2192 Primary"));
}

// Rules written without an id (by hand, or by another program) or sharing
// one are opened and deleted one by one like the others.
TEST_F(InboxPages, ARuleWithoutItsOwnIdIsOpenedAndDeletedAlone) {
  store(json::parse(R"({"categoryRules":[
      {"match":"all","category":"promotions","conditions":[{"field":"subject","value":"promo"}]},
      {"id":"d","match":"all","category":"notifications","conditions":[{"field":"subject","value":"one"}]},
      {"id":"d","match":"all","category":"newsletters","conditions":[{"field":"subject","value":"two"}]}]})"));
  go(3, 2);
  ASSERT_TRUE(wait([&] { return item("rule_row_2") != nullptr; }));
  press(in(item("rule_row_0"), "rule_edit"));
  ASSERT_TRUE(wait([&] { return state().get_rule_editor_open(); }));
  EXPECT_EQ(state().get_rule_category_index(), 2) << "the rule without an id is the one opened";
  click(item("rule_cancel"));
  ASSERT_FALSE(state().get_rule_editor_open());

  click(in(item("rule_row_0"), "rule_delete"));
  ASSERT_NE(item("rule_delete_confirm"), nullptr);
  click(item("rule_delete_confirm"));
  ASSERT_TRUE(wait([&] { return stored()["categoryRules"].size() == 2; }));
  // Of the two rules sharing an id, the second row deletes the second.
  ASSERT_TRUE(wait([&] { return item("rule_row_1") != nullptr && item("rule_delete_confirm") == nullptr; }));
  click(in(item("rule_row_1"), "rule_delete"));
  ASSERT_NE(item("rule_delete_confirm"), nullptr);
  click(item("rule_delete_confirm"));
  ASSERT_TRUE(wait([&] { return stored()["categoryRules"].size() == 1; }));
  EXPECT_EQ(stored()["categoryRules"][0]["category"], "notifications");
}

// Opening a stored rule and saving it with another category keeps its
// conditions as stored, also a field this version does not offer.
TEST_F(InboxPages, ASavedRuleKeepsTheConditionsItWasStoredWith) {
  store(json::parse(R"({"categoryRules":[{"id":"k","match":"all","category":"promotions",
                                          "conditions":[{"field":"subject","value":"promo"},
                                                        {"field":"to","value":"team@example.org"}]}]})"));
  go(3, 2);
  ASSERT_TRUE(wait([&] { return item("rule_row_0") != nullptr; }));
  press(in(item("rule_row_0"), "rule_edit"));
  ASSERT_TRUE(wait([&] { return state().get_rule_editor_open(); }));
  EXPECT_EQ(count_of(state().get_rule_conditions()), 2);
  state().invoke_rule_category_chosen(3);
  f_->settle();
  click(item("rule_save"));
  ASSERT_TRUE(wait([&] { return stored()["categoryRules"][0]["category"] == "notifications"; }));
  EXPECT_EQ(stored()["categoryRules"][0]["conditions"],
            json::parse(R"([{"field":"subject","value":"promo"},{"field":"to","value":"team@example.org"}])"));
}

// The behaviour view: the stored texts pick the highlighted choice (a
// missing or unknown text the first), a click stores the choice's text, and
// each help tip opens only its own paragraph, both closed again when the
// view is opened anew.
TEST_F(InboxPages, TheBehaviourViewShowsAndStoresItsChoices) {
  struct Stored {
    const char* prefs;
    int after_remove, mark_as_read;
  } cases[] = {
      {R"({"afterRemove":"previous","markAsRead":"delay"})", 1, 1},
      {R"({"afterRemove":"list","markAsRead":"never"})", 2, 2},
      {R"({"afterRemove":"next","markAsRead":"open"})", 0, 0},
      {R"({"afterRemove":"later","markAsRead":3})", 0, 0},
      {R"({})", 0, 0},
  };
  go(3, 1);
  ASSERT_NE(item("inbox_behaviour_page"), nullptr);
  const auto shown = [&](const char* row) { return in(item(row), "choice")->property("current_index").toInt(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefs);
    store(json::parse(c.prefs));
    EXPECT_EQ(shown("after_remove_row"), c.after_remove);
    EXPECT_EQ(shown("mark_as_read_row"), c.mark_as_read);
  }
  struct Click {
    const char* row;
    const char* segment;
    const char* key;
    const char* text;
  } clicks[] = {{"mark_as_read_row", "segment_2", "markAsRead", "never"},
                {"after_remove_row", "segment_2", "afterRemove", "list"},
                {"after_remove_row", "segment_1", "afterRemove", "previous"},
                {"mark_as_read_row", "segment_1", "markAsRead", "delay"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(std::string(c.row) + " " + c.segment);
    click(in(item(c.row), c.segment));
    ASSERT_TRUE(wait([&] { return stored().value(c.key, "") == c.text; }));
    EXPECT_TRUE(wait([&] { return shown(c.row) == (c.segment[8] - '0'); })) << "the highlight follows the stored choice";
  }
  const auto hint_open = [&](const char* row) {
    for (QQuickItem* child : item(row)->childItems())
      if (child->inherits("QQuickItem") && child->property("shown").isValid()) return child->property("shown").toBool();
    return false;
  };
  EXPECT_FALSE(hint_open("after_remove_row"));
  EXPECT_FALSE(hint_open("mark_as_read_row"));
  click(in(item("after_remove_row"), "setting_help"), QPointF(10, 10));
  EXPECT_TRUE(hint_open("after_remove_row"));
  EXPECT_FALSE(hint_open("mark_as_read_row")) << "only the first paragraph opens";
  click(item("behaviour_back"), QPointF(18, 22));
  ASSERT_NE(item("inbox_overview_page"), nullptr);
  EXPECT_EQ(state().get_section_index(), 0);
  go(3, 1);
  ASSERT_NE(item("inbox_behaviour_page"), nullptr);
  EXPECT_FALSE(hint_open("after_remove_row")) << "a view opened anew starts with its help closed";
  EXPECT_FALSE(hint_open("mark_as_read_row"));
}

TEST_F(InboxPages, InboxChoicesAndSmartSorting) {
  go(3, 0);
  EXPECT_NE(item("unread_count_row"), nullptr) << "conversations are on by default";
  EXPECT_NE(item("smart_sorting_block"), nullptr) << "category tabs are on by default";
  click(in(item("conversations_row"), "switch"));
  ASSERT_TRUE(wait([&] { return record().value(QStringLiteral("conversations")) == false; }));
  EXPECT_EQ(stored()["conversations"], false);
  EXPECT_EQ(stored()["conversationsChosen"], true);
  EXPECT_EQ(saved_.value("conversations", true), false) << "the main window's list follows";
  EXPECT_EQ(item("unread_count_row"), nullptr);
  press(in(item("conversations_row"), "switch"));
  ASSERT_TRUE(wait([&] { return item("unread_count_row") != nullptr; }));
  state().invoke_int_pref_changed(QStringLiteral("unreadCount"), 1);
  state().invoke_int_pref_changed(QStringLiteral("darkMail"), 1);
  ASSERT_TRUE(wait([&] { return record().value(QStringLiteral("darkMail")).toInt() == 1; }));
  EXPECT_EQ(stored()["darkMail"], "asis");
  EXPECT_EQ(stored()["unreadCount"], "messages");
  EXPECT_EQ(record().value(QStringLiteral("unreadCount")).toInt(), 1);
  // The behaviour page.
  click(item("behaviour_link"));
  ASSERT_NE(item("inbox_behaviour_page"), nullptr);
  state().invoke_int_pref_changed(QStringLiteral("markAsRead"), 2);
  state().invoke_int_pref_changed(QStringLiteral("afterRemove"), 5);
  ASSERT_TRUE(wait([&] { return stored().value("markAsRead", "") == "never"; }));
  EXPECT_FALSE(stored().contains("afterRemove")) << "an index out of range stores nothing";
  click(item("behaviour_back"), QPointF(18, 22));
  EXPECT_NE(item("inbox_overview_page"), nullptr);

  // Smart sorting: the model from the stand-in, its progress, then active.
  MakerStandIn maker;
  TempDir made;
  search::write_synthetic_model(made.path());
  const std::string table = file_bytes(made / std::string(core::search::kTableFile));
  const std::string tokenizer = file_bytes(made / std::string(core::search::kTokenizerFile));
  const std::string base = "/models/" + std::string(core::search::kModelId) + "/";
  maker.api.route(base + std::string(core::search::kTableFile), reply(200, {}, table));
  maker.api.route(base + std::string(core::search::kTokenizerFile), reply(200, {}, tokenizer));
  app::settings::inbox::set_smart_model_source(core::commands::smart::ModelSource{
      maker.base_url() + "/",
      {core::commands::smart::ModelFile{std::string(core::search::kTableFile), table.size(),
                                        base::text::sha256_hex(table)},
       core::commands::smart::ModelFile{std::string(core::search::kTokenizerFile), tokenizer.size(),
                                        base::text::sha256_hex(tokenizer)}}});
  QQuickItem* status = item("smart_sorting_setting");
  EXPECT_EQ(status->property("description").toString(), QString::fromUtf8("Not active yet \u00b7 24 MB"));
  int most = -1;
  QObject::connect(&state(), &app::ui::SettingsState::smart_model_progressChanged, &state(),
                   [&] { most = std::max(most, state().get_smart_model_progress()); });
  click(item("smart_turn_on"));
  EXPECT_TRUE(state().get_smart_model_busy());
  EXPECT_FALSE(item("smart_turn_on")->isEnabled());
  EXPECT_FALSE(item("smart_sort_again")->isEnabled());
  // The download reports as its bytes arrive: by now it may be past 0 %
  // (the exact lines per language are the status table's, below).
  const QString downloading = status->property("description").toString();
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^Downloading the model\u2026 \\d{1,3}%$")).match(downloading).hasMatch())
      << downloading.toStdString();
  ASSERT_TRUE(wait([&] { return !state().get_smart_model_busy() && state().get_smart_sorting_state() == app::ui::SmartSortingState::On; }));
  EXPECT_EQ(most, 100);
  EXPECT_EQ(state().get_smart_model_progress(), -1);
  EXPECT_EQ(item("smart_turn_on"), nullptr);
  EXPECT_EQ(status->property("description").toString(), QStringLiteral("Learns from your sorting"));
  press(item("smart_sort_again"));
  EXPECT_TRUE(state().get_smart_model_busy());
  ASSERT_TRUE(wait([&] { return !state().get_smart_model_busy(); }));
  EXPECT_EQ(state().get_toast().kind, 8);
  // Turned off while active: the setting says so, the model is deleted and
  // the block offers to turn it on again.
  const auto model_dir = core::search::local_model_dir();
  ASSERT_TRUE(model_dir);
  ASSERT_TRUE(std::filesystem::exists(*model_dir));
  ASSERT_NE(item("smart_turn_off"), nullptr);
  click(item("smart_turn_off"));
  ASSERT_TRUE(wait([&] { return !state().get_smart_model_busy() && state().get_smart_sorting_state() == app::ui::SmartSortingState::Off; }));
  EXPECT_EQ(core::storage::kv_setting_get(**db_, core::search::kSmartCategoriesSetting).value(), "off");
  EXPECT_FALSE(std::filesystem::exists(*model_dir));
  EXPECT_NE(item("smart_turn_on"), nullptr);
  EXPECT_EQ(item("smart_turn_off"), nullptr);
  EXPECT_EQ(status->property("description").toString(), QString::fromUtf8("Not active yet \u00b7 24 MB"));
  app::settings::inbox::set_smart_model_source(std::nullopt);
  (void)core::search::unload_local_model();
  // Category tabs off removes the block with its rules link.
  click(in(item("category_tabs_row"), "switch"));
  ASSERT_TRUE(wait([&] { return item("smart_sorting_block") == nullptr; }));
  EXPECT_EQ(item("rules_link"), nullptr);
}

// A choice row's options sit at the top right of the line, 8 px under it
// whatever the height of the title block, and never wider than the line
// leaves them.
TEST_F(InboxPages, ChoiceRowsKeepTheirOptionsAtTheTopRight) {
  struct Row {
    int page;
    bool behaviour;  // on the behaviour sub-page
    const char* name;
    double top;        // the divider above, then 8
    const char* card;  // the card whose whole width the line spans
  } rows[] = {{3, false, "unread_count_row", 9, "list_card"},
              {3, false, "dark_mail_row", 9, "list_card"},
              {3, true, "after_remove_row", 8, "behaviour_card"},
              {3, true, "mark_as_read_row", 9, "behaviour_card"},
              {4, false, "reply_position_row", 8, "reply_card"},
              {4, false, "send_delay_row", 9, "reply_card"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    go(r.page, 0);
    if (r.behaviour) click(item("behaviour_link"));
    QQuickItem* row = item(r.name);
    ASSERT_NE(row, nullptr);
    QQuickItem* choice = in(row, "choice");
    ASSERT_NE(choice, nullptr);
    const QPointF at = choice->mapToItem(row, QPointF(0, 0));
    EXPECT_EQ(at.y(), r.top);
    EXPECT_EQ(at.x() + choice->width(), row->width() - 16);
    EXPECT_EQ(choice->height(), 32);
    if (r.card) {
      // The line spans its card from edge to edge; what it paints is cut
      // at the border's inner edge.
      QQuickItem* card = item(r.card);
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(row->mapToItem(card, QPointF(0, 0)).x(), 0);
      EXPECT_EQ(row->width(), card->width());
      QQuickItem* clip = in(card, "card_clip");
      ASSERT_NE(clip, nullptr);
      EXPECT_TRUE(clip->clip());
      EXPECT_EQ(clip->mapToItem(card, QPointF(0, 0)), QPointF(1, 1));
    }
    if (r.behaviour) click(item("behaviour_back"), QPointF(18, 22));
  }
  // A line too narrow for its options gives them what is left of it.
  go(3, 0);
  click(item("behaviour_link"));
  QQuickItem* narrow = item("after_remove_row");
  ASSERT_NE(narrow, nullptr);
  narrow->setWidth(120);
  f_->settle();
  EXPECT_EQ(in(narrow, "choice")->width(), 120 - 44);
  EXPECT_EQ(in(narrow, "choice")->x(), 16 + 12) << "after the title column and the spacing";
  click(item("behaviour_back"), QPointF(18, 22));
}

// The labels list stands 16 px in from its card's sides and 16 px inside
// its border above and below, and the card, which cuts what it holds, takes
// its height from it.
TEST_F(InboxPages, TheLabelsListSitsInsideItsCard) {
  go(3, 0);
  QQuickItem* card = item("labels_card");
  ASSERT_NE(card, nullptr);
  QQuickItem* list = in(card, "labels_section");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mapToItem(card, QPointF(0, 0)), QPointF(16, 17)) << "16 px below the inside of the border";
  EXPECT_EQ(list->width(), card->width() - 32);
  EXPECT_EQ(card->height(), list->height() + 34);
  EXPECT_TRUE(card->clip());
}

// The Rules link ends the categories card and "Add a rule" the rules card:
// hovering either fills the line but leaves its card's rounded bottom
// corners as they were, in both themes.
TEST_F(InboxPages, TheHoveredLastLineKeepsTheCardsRoundedCorners) {
  const struct Last {
    int section;
    const char* line;
  } lasts[] = {{0, "rules_link"}, {2, "add_rule"}};
  for (const Last& last : lasts) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(last.line) + (dark ? " dark" : " light"));
      f_->main().set_dark_theme(dark);
      go(3, last.section);
      QQuickItem* line = item(last.line);
      ASSERT_NE(line, nullptr);
      reveal(line);
      expect_hover_keeps_corners(*f_, line, dark);
    }
  }
  f_->main().set_dark_theme(false);
}

TEST_F(InboxPages, ARepeatWhileTheFirstIsStoredIsIgnored) {
  std::atomic<int> edits{0};
  app::common::set_prefs_database_source(
      [&]() -> core::Result<std::shared_ptr<core::storage::CacheDb>> {
        ++edits;
        return *db_;
      });
  go(3, 0);
  // Two requests before the first is stored, as a double click sends them.
  state().invoke_bool_pref_changed(QStringLiteral("showReceipts"), true);
  state().invoke_bool_pref_changed(QStringLiteral("showReceipts"), true);
  ASSERT_TRUE(wait([&] { return record().value(QStringLiteral("showReceipts")) == true; }));
  f_->settle(100);
  EXPECT_EQ(edits.load(), 1) << "the repeat was sent while the first was on its way";
  EXPECT_TRUE(in(item("receipts_in_list_row"), "switch_track")->property("color").value<QColor>() ==
              QColor(QStringLiteral("#1668c9")));
  // Once stored, the same request goes again; another value at once.
  state().invoke_bool_pref_changed(QStringLiteral("showReceipts"), true);
  state().invoke_bool_pref_changed(QStringLiteral("showReceipts"), false);
  ASSERT_TRUE(wait([&] { return edits.load() == 3 && record().value(QStringLiteral("showReceipts")) == false; }));
}

// The reply box under the open message, as the program installs it beside
// the composer, offers a quick reply added in the settings window without
// waiting for the next message.
TEST_F(InboxPages, AnAddedQuickReplyReachesTheReplyUnderTheMessage) {
  app::common::set_quick_reply_texts(std::nullopt);
  const auto composer_made =
      app::composer::install_composer(f_->main(), app::composer::ComposerCore{*handle_, {}, {}, {}}, nullptr);
  app::reply::install_inline_reply(f_->main(), app::composer::ComposerCore{*handle_, {}, {}, {}},
                                   *composer_made.lock(), nullptr);
  auto* model =
      static_cast<app::ui::RowModel<app::ui::QuickReply>*>(f_->main().globals().composer().get_quick_replies());
  ASSERT_NE(model, nullptr);
  const auto last = [&] { return model->rows().empty() ? QString() : model->rows().back().text; };
  go(4, 0);
  f_->settle(100);
  ASSERT_EQ(model->rows().size(), 3u) << "the English defaults";
  state().invoke_add_quick_reply(QStringLiteral("Bien noté"));
  ASSERT_TRUE(wait([&] { return stored().contains("quickReplies"); }));
  EXPECT_TRUE(wait([&] { return last() == QStringLiteral("Bien noté"); }));
  EXPECT_EQ(model->rows().size(), 4u);
  app::common::set_quick_reply_texts(std::nullopt);
}

TEST_F(InboxPages, AFailedReadChangesNothingAndSaysSo) {
  store(json{{"quickReplies", {"Merci"}}, {"conversations", true}});
  go(4, 0);
  ASSERT_EQ(count_of(state().get_quick_replies()), 1);
  {
    auto g = (*db_)->lock();
    ASSERT_TRUE(core::storage::exec_bound(g.conn(), "ALTER TABLE kvpf_settings RENAME TO kvpf_hidden"));
  }
  state().invoke_add_quick_reply(QStringLiteral("Bien noté"));
  ASSERT_TRUE(wait([&] { return state().get_toast().shown; }));
  EXPECT_EQ(state().get_toast().kind, 1);
  EXPECT_FALSE(state().get_toast().text.isEmpty());
  EXPECT_EQ(count_of(state().get_quick_replies()), 1);
  {
    auto g = (*db_)->lock();
    ASSERT_TRUE(core::storage::exec_bound(g.conn(), "ALTER TABLE kvpf_hidden RENAME TO kvpf_settings"));
  }
  EXPECT_EQ(stored()["quickReplies"], json({"Merci"})) << "nothing was written over the list";
}

TEST_F(InboxPages, WritingChoicesQuickRepliesAndSignatures) {
  // The signature is stored before the account list changes, which is what
  // makes the window read the names again.
  ASSERT_TRUE(save_office_signature());
  give_one_account();
  go(4, 0);
  ASSERT_NE(item("writing_page"), nullptr);
  // Reply position, undo delay, receipts.
  click(in(item("reply_position_row"), "choice"), QPointF(in(item("reply_position_row"), "choice")->width() - 10, 10));
  ASSERT_TRUE(wait([&] { return record().value(QStringLiteral("replyPosition")).toInt() == 1; }));
  EXPECT_EQ(stored()["replyPosition"], "bottom");
  state().invoke_int_pref_changed(QStringLiteral("sendDelay"), 3);
  ASSERT_TRUE(wait([&] { return record().value(QStringLiteral("sendDelay")).toInt() == 3; }));
  EXPECT_EQ(stored()["sendDelay"], 10);
  EXPECT_TRUE(record().value(QStringLiteral("readReceiptPrompt")).toBool());
  click(in(item("receipt_prompt_row"), "switch"));
  ASSERT_TRUE(wait([&] { return stored().value("readReceiptPrompt", true) == false; }));

  // Quick replies: the defaults, one added, one edited, moved, deleted,
  // then the defaults back.
  ASSERT_EQ(count_of(state().get_quick_replies()), 3);
  QQuickItem* input = in(item("new_reply_input"), "quick_reply_text");
  const auto example = [&] { return in(item("new_reply_input"), "quick_reply_placeholder"); };
  ASSERT_NE(example(), nullptr) << "the empty field without the focus shows its example";
  EXPECT_TRUE(example()->isVisible());
  EXPECT_EQ(item("new_reply_add")->opacity(), 0.4);
  input->forceActiveFocus();
  f_->settle();
  EXPECT_EQ(example(), nullptr) << "the focus hides the example at once";
  type_text(f_->window(), QStringLiteral("Bien noté, merci."));
  EXPECT_EQ(example(), nullptr);
  EXPECT_EQ(item("new_reply_add")->opacity(), 1.0);
  key(f_->window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_quick_replies()) == 4; }));
  EXPECT_EQ(input->property("text").toString(), QString()) << "the input is emptied after an add";
  EXPECT_EQ(example(), nullptr) << "still focused, the emptied input shows no example";
  EXPECT_EQ(stored()["quickReplies"][3], "Bien noté, merci.");
  QQuickItem* first = in(item("quick_reply_row_0"), "quick_reply_text");
  first->forceActiveFocus();
  f_->settle();
  ASSERT_NE(example(), nullptr) << "the emptied field shows its example again once it loses the focus";
  first->setProperty("text", QStringLiteral("Reçu !"));
  key(f_->window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  item("new_reply_input")->forceActiveFocus();
  ASSERT_TRUE(wait([&] { return stored()["quickReplies"][0] == "Reçu !"; }));
  EXPECT_FALSE(in(item("quick_reply_row_0"), "quick_reply_up")->isEnabled());
  EXPECT_FALSE(in(item("quick_reply_row_3"), "quick_reply_down")->isEnabled());
  // The buttons are centred in the line under the separator: the first row
  // has none, the others a 1 px one.
  for (const auto& [row, top] : {std::pair{"quick_reply_row_0", 10.0}, std::pair{"quick_reply_row_1", 10.5}}) {
    QQuickItem* r = item(row);
    EXPECT_EQ(r->height(), 52) << row;
    EXPECT_EQ(in(r, "quick_reply_actions")->y(), top) << row;
  }
  press(in(item("quick_reply_row_0"), "quick_reply_down"));
  ASSERT_TRUE(wait([&] { return stored()["quickReplies"][1] == "Reçu !"; }));
  press(in(item("quick_reply_row_3"), "quick_reply_delete"));
  ASSERT_TRUE(wait([&] { return count_of(state().get_quick_replies()) == 3; }));
  press(item("restore_button"));
  EXPECT_EQ(item("restore_button"), nullptr) << "the question replaces the button";
  click(item("restore_cancel"));
  EXPECT_EQ(item("restore_cancel"), nullptr);
  ASSERT_NE(item("restore_button"), nullptr);
  EXPECT_TRUE(item("restore_button")->isVisible());
  click(item("restore_button"));
  click(item("restore_confirm"));
  ASSERT_TRUE(wait([&] { return stored()["quickReplies"][0] == "Got it, thanks."; }));
  EXPECT_EQ(stored()["quickReplies"].size(), 3u);

  // Signatures per address: its default signature's name; a click opens
  // the address's page.
  ASSERT_NE(item("signature_row_0"), nullptr);
  ASSERT_TRUE(wait([&] { return in(item("signature_row_0"), "link_row_value")->property("text") == "Bureau"; }));
  int opened = -1;
  state().on_address_selected([&](int i) { opened = i; });
  click(item("signature_row_0"));
  EXPECT_EQ(state().get_page_index(), 0);
  EXPECT_EQ(state().get_open_address_index(), 0);
  EXPECT_EQ(opened, 0);
}

// The quick-reply field as its users drive it: a set text reports an edit
// like a typed one (also when nothing changes), selections are given in
// UTF-8 bytes, Enter on an empty field still reports, and losing the focus
// reports once while gaining it reports nothing.
TEST_F(InboxPages, TheQuickReplyFieldReportsEditsSelectionsAndFocus) {
  go(4, 0);
  QQuickItem* field = item("new_reply_input");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = in(field, "quick_reply_text");
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  QSignalSpy accepted(field, SIGNAL(accepted(QString)));
  QSignalSpy lost(field, SIGNAL(committed(QString)));
  QSignalSpy lost_other_name(field, SIGNAL(focus_lost(QString)));
  ASSERT_TRUE(edited.isValid() && accepted.isValid() && lost.isValid() && lost_other_name.isValid());
  auto texts = [](const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& call : spy) out << call.at(0).toString();
    return out;
  };

  input->forceActiveFocus();
  EXPECT_TRUE(field->property("has_focus").toBool());
  EXPECT_TRUE(lost.isEmpty()) << "gaining the focus reports nothing";
  key(f_->window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(texts(accepted), QStringList{QString()}) << "Enter on an empty field reports the empty text";

  const QString text = QString::fromUtf8("\u00e9t\u00e9 \U0001F600 ok");
  QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, text));
  QMetaObject::invokeMethod(field, "set_text", Q_ARG(QVariant, text));
  EXPECT_EQ(texts(edited), (QStringList{text, text})) << "each set text is reported, even an unchanged one";
  EXPECT_EQ(in(field, "quick_reply_placeholder"), nullptr) << "no example over a text";

  struct Case {
    int from, to;
    const char* selected;
  };
  const Case cases[] = {
      {0, 2, "\u00e9"},       // one two-byte letter
      {1, 4, "t\u00e9"},      // from inside a letter: the next boundary
      {6, 10, "\U0001F600"},  // a four-byte character, two UTF-16 units
      {11, 99, "ok"},         // past the end: up to the end
  };
  for (const Case& c : cases) {
    QMetaObject::invokeMethod(field, "select_range", Q_ARG(QVariant, c.from), Q_ARG(QVariant, c.to));
    EXPECT_EQ(input->property("selectedText").toString(), QString::fromUtf8(c.selected)) << c.from << "-" << c.to;
  }

  // An assistive technology's set-value request counts as an edit; a text
  // the parent sets reaches the input without being reported back.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->role(), QAccessible::EditableText);
  node->setText(QAccessible::Value, QStringLiteral("Merci"));
  QCoreApplication::processEvents();
  EXPECT_EQ(texts(edited), (QStringList{text, text, QStringLiteral("Merci")}));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("Merci"));
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("Merci"));
  field->setProperty("text", text);
  QCoreApplication::processEvents();
  EXPECT_EQ(input->property("text").toString(), text);
  EXPECT_EQ(edited.size(), 3) << "a text set by the parent is not an edit";

  in(item("quick_reply_row_0"), "quick_reply_text")->forceActiveFocus();
  EXPECT_FALSE(field->property("has_focus").toBool());
  EXPECT_EQ(texts(lost), QStringList{text}) << "losing the focus reports once, with the text";
  EXPECT_EQ(texts(lost_other_name), QStringList{text});
}

// The quick-reply fields select as the settings window's other text inputs
// do: the accent behind the selection, the selected text white on it, in
// both themes and in the new-reply line as in a reply's own row.
TEST_F(InboxPages, TheQuickReplyFieldsSelectInTheWindowsSelectionColours) {
  struct Case {
    bool dark;
    const char* background;
    const char* text;
  } cases[] = {{false, "#1668c9", "#ffffff"}, {true, "#4a90e2", "#ffffff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    f_->main().set_dark_theme(c.dark);
    go(4, 0);
    f_->settle();
    for (const char* field : {"new_reply_input", "quick_reply_row_0"}) {
      SCOPED_TRACE(field);
      QQuickItem* input = in(item(field), "quick_reply_text");
      ASSERT_NE(input, nullptr);
      EXPECT_EQ(input->property("selectionColor").value<QColor>().name(), QString::fromLatin1(c.background));
      EXPECT_EQ(input->property("selectedTextColor").value<QColor>().name(), QString::fromLatin1(c.text));
    }
  }
  f_->main().set_dark_theme(false);
}

// With no quick reply the card opens on its note: the text 16 px in and
// 12 px down, in a cell 24 px taller than the text, then the add line.
TEST_F(InboxPages, WithoutQuickRepliesTheNoteSitsInItsCell) {
  store(json{{"quickReplies", json::array()}});
  go(4, 0);
  f_->lay_out();
  QQuickItem* cell = f_->slot("quick_replies_empty");
  ASSERT_NE(cell, nullptr);
  QQuickItem* note = nullptr;
  std::function<void(QQuickItem*)> look = [&](QQuickItem* at) {
    for (QQuickItem* child : at->childItems()) {
      if (child->property("text").toString() == QStringLiteral("No quick replies: nothing is offered under messages.") &&
          child->inherits("QQuickText"))
        note = child;
      look(child);
    }
  };
  look(cell);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->mapToItem(cell, QPointF(0, 0)), QPointF(16, 12));
  EXPECT_EQ(note->width(), cell->width() - 32);
  EXPECT_EQ(cell->height(), note->height() + 24);
  QQuickItem* card = item("quick_replies_card");
  EXPECT_EQ(cell->mapToItem(card, QPointF(0, 0)), QPointF(1, 1)) << "the note opens the card";
  EXPECT_EQ(item("new_reply_line")->mapToItem(card, QPointF(0, 0)).y(), 1 + cell->height());
}

// The only address of the signatures card: hovering it fills the line and
// leaves the card's rounded corners as they were, top and bottom, in both
// themes.
TEST_F(InboxPages, TheHoveredLastSignatureLineKeepsTheCardsRoundedCorners) {
  give_one_account();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    f_->main().set_dark_theme(dark);
    go(4, 0);
    QQuickItem* line = item("signature_row_0");
    ASSERT_NE(line, nullptr);
    reveal(line);
    expect_hover_keeps_corners(*f_, line, dark, true);
  }
  f_->main().set_dark_theme(false);
}

TEST_F(InboxPages, TheWritingPageReadsTheSignatureNamesEachTimeItOpens) {
  // A signature made on the address page while the window stays open shows
  // on the writing page the next time it is opened. The cache outlives a test
  // when the cases share a process: the account starts without signature.
  ASSERT_TRUE(core::storage::signature_delete(**db_, "sig-1"));
  give_one_account();
  go(4, 0);
  const auto value = [&] {
    QQuickItem* r = item("signature_row_0");
    return r ? in(r, "link_row_value")->property("text").toString() : QString();
  };
  ASSERT_TRUE(wait([&] { return value() == QStringLiteral("None"); }));
  go(0, 0);
  ASSERT_TRUE(save_office_signature());
  go(4, 0);
  EXPECT_TRUE(wait([&] { return value() == QStringLiteral("Bureau"); })) << value().toStdString();
}

TEST_F(InboxPages, CountsAndStatusInEachLanguageAndTheme) {
  // The count line: French takes the singular for 0 and 1, the others for 1.
  go(3, 2);
  state().invoke_new_rule();
  ASSERT_TRUE(wait([&] { return item("rule_editor") != nullptr; }));
  struct Count {
    int language;
    int count;
    const char* text;
  };
  for (const Count& c : {Count{0, 0, "0 mail déjà reçu concerné"}, Count{0, 1, "1 mail déjà reçu concerné"},
                         Count{0, 12, "12 mails déjà reçus concernés"}, Count{1, 0, "0 received emails match"},
                         Count{1, 1, "1 received email matches"}, Count{2, 0, "0 empfangene E-Mails betroffen"},
                         Count{2, 1, "1 empfangene E-Mail betroffen"}, Count{3, 1, "1 mail déjà reçu concerné"}}) {
    SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.count));
    f_->main().set_language(c.language);
    state().set_rule_rows_count(c.count);
    f_->settle();
    ASSERT_NE(item("rule_match_count"), nullptr);
    EXPECT_EQ(item("rule_match_count")->property("text").toString(), QString::fromUtf8(c.text));
  }
  // The hint and the link follow the theme.
  f_->main().set_language(2);
  f_->main().set_dark_theme(true);
  f_->settle();
  EXPECT_EQ(item("rule_incomplete")->property("text").toString(), QString::fromUtf8("Füllen Sie jede Bedingung aus."));
  EXPECT_EQ(item("rule_incomplete")->property("color").value<QColor>(), QColor(QStringLiteral("#8a93a6")));
  EXPECT_EQ(item("add_condition_link")->property("text").toString(), QString::fromUtf8("+ Bedingung hinzufügen"));
  EXPECT_EQ(item("add_condition_link")->property("color").value<QColor>(), QColor(QStringLiteral("#4a90e2")));
  state().invoke_close_rule_editor();
  // Smart sorting's status line.
  f_->main().set_dark_theme(false);
  go(3, 0);
  struct Status {
    int language;
    int progress;
    int active;
    const char* text;
  };
  for (const Status& st : {Status{0, 0, 0, "Téléchargement du modèle… 0 %"}, Status{1, 42, 0, "Downloading the model… 42%"},
                           Status{2, 100, 1, "Modell wird heruntergeladen… 100 %"},
                           Status{1, -1, 1, "Learns from your sorting"}, Status{0, -1, 0, "Pas encore activé · 24 Mo"},
                           Status{2, -1, 0, "Noch nicht aktiv · 24 MB"}}) {
    SCOPED_TRACE(st.text);
    f_->main().set_language(st.language);
    state().set_smart_model_progress(st.progress);
    state().set_smart_sorting_state(static_cast<app::ui::SmartSortingState>(st.active));
    f_->settle();
    EXPECT_EQ(item("smart_sorting_setting")->property("description").toString(), QString::fromUtf8(st.text));
    EXPECT_EQ(item("smart_turn_on") != nullptr, st.active == 0);
    EXPECT_EQ(item("smart_turn_off") != nullptr, st.active == 1);
  }
  state().set_smart_model_progress(-1);
  state().set_smart_sorting_state(app::ui::SmartSortingState::Off);
}

TEST_F(InboxPages, EveryCallbackOfThePagesHasItsHandler) {
  const QStringList missing = state().callbacks_without_handler();
  for (const char* name : {"bool_pref_changed", "int_pref_changed", "add_quick_reply", "update_quick_reply",
                           "move_quick_reply", "delete_quick_reply", "rewrite_quick_replies", "add_label",
                           "update_label", "delete_label", "update_label_colour", "add_rule_condition",
                           "close_rule_editor", "remove_rule_condition", "edit_rule", "new_rule",
                           "delete_category_rule", "save_rule", "rule_category_chosen", "rule_field_chosen",
                           "rule_match_chosen", "rule_condition_edited", "download_smart_model", "turn_off_smart_sorting",
                           "reclassify_inbox"}) {
    EXPECT_FALSE(missing.contains(QLatin1String(name))) << name;
  }
}

TEST_F(InboxPages, AccessibilityTree) {
  store(json::parse(R"({"labels":[{"id":"a","name":"Travaux","color":"#2563eb"}],
                        "categoryRules":[{"id":"r","match":"all","category":"newsletters",
                                          "conditions":[{"field":"domain","value":"atelier-lune.fr"}]}]})"));
  go(3, 0);
  click(in(item("label_row_0"), "label_chip"));
  QString dump = ui::accessibility_dump(f_->window());
  for (const char* line : {"CheckBox \"Conversations\"", "StaticText \"Count unread\"", "Button \"Behaviour\"",
                           "Button \"Travaux\"", "StaticText \"Label \u201cTravaux\u201d\"", "Button \"Delete\"",
                           "Button \"#7c3aed\"", "Button \"Done\"", "Button \"Sort again now\"", "Button \"Rules\"",
                           "Button \"New label\""}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
  go(3, 2);
  dump = ui::accessibility_dump(f_->window());
  for (const char* line : {"Button \"Edit\"", "Button \"Delete\"", "Button \"Add a rule\"",
                           "StaticText \"Sender's domain \u201catelier-lune.fr\u201d \u2192 Newsletters\""}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(line))) << line << "\n" << dump.toStdString();
  }
}

struct Look {
  const char* name;
  const char* test_name;
  int page;
  int section;
  bool dark;
  int language;
};

class InboxPagesLook : public InboxPages, public ::testing::WithParamInterface<Look> {};

TEST_P(InboxPagesLook, MatchesTheReference) {
  const Look& look = GetParam();
  store(json::parse(R"({"labels":[{"id":"a","name":"Travaux","color":"#2563eb"},{"id":"b","name":"Famille","color":"#16a34a"},
                                  {"id":"c","name":"Voyages","color":"#d97706"}],
                        "quickReplies":["Bien reçu, merci.","Je vous rappelle demain.","Lu, merci !"],
                        "categoryRules":[{"id":"r","match":"all","category":"newsletters",
                                          "conditions":[{"field":"domain","value":"atelier-lune.fr"}]}]})"));
  if (look.page == 4) {
    // One address with its default signature, one without.
    auto* accounts = new app::ui::RowModel<app::ui::AccountRow>();
    app::ui::AccountRow first;
    first.id = QStringLiteral("acc-a");
    first.email = QString::fromLatin1(DovecotServer::user);
    app::ui::AccountRow second;
    second.id = QStringLiteral("acc-b");
    second.email = QStringLiteral("camille@atelier-lune.fr");
    accounts->set_rows({first, second});
    f_->main().globals().accounts().set_accounts(accounts);
    ASSERT_TRUE(save_office_signature());
  }
  f_->main().set_language(look.language);
  f_->main().set_dark_theme(look.dark);
  f_->settle(100);
  go(look.page, look.section);
  if (look.section == 2) {
    press(item("add_rule"));
    ASSERT_TRUE(wait([&] { return item("condition_value") != nullptr; }));
    state().invoke_rule_condition_edited(0, QStringLiteral("atelier"));
    state().invoke_add_rule_condition();
    ASSERT_TRUE(wait([&] { return item("rule_condition_1") != nullptr; }));
    state().invoke_rule_field_chosen(1, 4);
    state().invoke_rule_match_chosen(1);
    ASSERT_TRUE(wait([&] { return state().get_rule_rows_count() == 5; }));
  }
  if (look.page == 3 && look.section == 0) {
    // The categories and the labels, with one label's editor open.
    click(in(item("label_row_0"), "label_chip"));
    QQuickItem* area = item("settings_content_area");
    const QPointF top = item("categories_card")->mapToItem(area, QPointF(0, 0));
    area->setProperty("contentY", area->property("contentY").toDouble() + top.y() - 36);
  }
  if (look.page == 4) {
    // The quick replies, the receipts and the signatures.
    ASSERT_TRUE(wait([&] { return item("signature_row_1") != nullptr; }));
    f_->settle(200);
    QQuickItem* area = item("settings_content_area");
    area->setProperty("contentY", std::max(0.0, area->property("contentHeight").toDouble() - area->height()));
  }
  f_->settle(400);
  const QImage shot = f_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  const QString name = QString::fromLatin1(look.name) + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(name));
  const auto result = ui::compare_with_reference(
      shot, qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/settings/%1.png").arg(name), kTolerance,
      kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Looks, InboxPagesLook,
    ::testing::Values(Look{"settings_inbox_fr_light", "InboxFrenchLight", 3, 0, false, 0},
                      Look{"settings_inbox_en_dark", "InboxEnglishDark", 3, 0, true, 1},
                      Look{"settings_inbox_de_light", "InboxGermanLight", 3, 0, false, 2},
                      Look{"settings_rules_en_light", "RulesEnglishLight", 3, 2, false, 1},
                      Look{"settings_rules_fr_dark", "RulesFrenchDark", 3, 2, true, 0},
                      Look{"settings_rules_de_dark", "RulesGermanDark", 3, 2, true, 2},
                      Look{"settings_writing_fr_light", "WritingFrenchLight", 4, 0, false, 0},
                      Look{"settings_writing_en_light", "WritingEnglishLight", 4, 0, false, 1},
                      Look{"settings_writing_de_dark", "WritingGermanDark", 4, 0, true, 2}),
    [](const auto& info) { return std::string(info.param.test_name); });

TEST(SmartStatusLine, MembersInTheirFixedOrderWithTheStatsAsStored) {
  const struct Case {
    core::records::SmartStatus status;
    const char* line;
  } cases[] = {
      {{false, false, 0, 0, nullptr}, R"({"enabled":false,"installed":false,"vectors":0,"pending":0,"stats":null})"},
      {{true, false, 12, 30, nullptr}, R"({"enabled":true,"installed":false,"vectors":12,"pending":30,"stats":null})"},
      {{true, true, 5, 0, nlohmann::json::parse(R"({"z":1,"a":[2]})")},
       R"({"enabled":true,"installed":true,"vectors":5,"pending":0,"stats":{"a":[2],"z":1}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::settings::inbox::smart_status_text(c.status), c.line);
}

TEST(SmartModelDownload, TheProgressReportBecomesARoundedPercentage) {
  const struct Case {
    const char* payload;
    int percent;
  } cases[] = {
      {R"({"done": 3, "total": 8})", 38},          // 37.5 rounds up
      {R"({"done": 1, "total": 8})", 13},          // 12.5 rounds up
      {R"({"done": 2, "total": 0})", 200},         // a total below 1 counts as 1
      {R"({"done": 2})", 200},                     // so does a missing one
      {R"({"done": 0.5, "total": 2.0})", 25},      // fractions are numbers too
      {R"({"done": "3", "total": 8})", 0},         // a text is not a number
      {R"({"done": 5, "total": "8"})", 500},
      {R"({"done": 8e300, "total": 1})", 2147483647},
      {R"([1, 2])", 0},
      {R"(null)", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::settings::inbox::model_download_percent(nlohmann::json::parse(c.payload)), c.percent) << c.payload;
  }
}

}  // namespace
}  // namespace kelv::test::settings
