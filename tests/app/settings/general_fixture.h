// The settings window of SettingsFixture over a real cache database, with
// the general pages' views and handlers installed as the program installs
// them, and a few addresses in the main window's account list.
#pragma once

#include "core/state/app_state.h"
#include "core/state/db_cell.h"
#include "update-client/run.h"
#include "core/storage/db/cache_db.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings_fixture.h"
#include "support/temp_dir.h"

namespace kelv::test::settings {

// A property of an element (its text unless told), "(none)" for a missing
// element so that a failed look-up reads plainly in a message.
QString text_of(QQuickItem* item, const char* property = "text");
// The element named `name` at or under `at`, or null.
QQuickItem* in(QQuickItem* at, const char* name);
// Checks that a settings card lays its lines over its whole width from 1 px
// below its top, and cuts what they paint at the inner edge of its border.
void expect_lines_span_card(QQuickItem* card);

// One reference picture of a page: its file name, the language and theme,
// and what the page shows besides (a section, a state), as each page's
// test reads it.
struct Look {
  const char* name;
  int language;
  bool dark;
  int variant = 0;
};
// The test's name of a picture: its file name; printed as that name too.
std::string look_name(const ::testing::TestParamInfo<Look>& info);
inline void PrintTo(const Look& look, std::ostream* os) { *os << look.name; }

class GeneralFixture : public SettingsFixture {
 public:
  // Without `database_open`, the pages start over a database that is still
  // opening, until `open_database`. With `inbox_pages`, the inbox and
  // writing pages are installed first, as the program installs them, their
  // edits stored in the same database, and every object a stored edit
  // hands the main window's list is kept in `list_view_prefs`.
  explicit GeneralFixture(bool database_open = true, bool inbox_pages = false);
  ~GeneralFixture();
  void open_database();

  core::storage::CacheDb& db() { return *cell_->cache_db(); }
  // The main window's account list: one row per address.
  void set_addresses(const std::vector<std::string>& emails);
  // Stores `prefs` (and the entries kept on this device only) as the
  // program does, then lets the window read them again.
  void store(const nlohmann::json& prefs, const std::optional<nlohmann::json>& device_only = std::nullopt);
  // The stored record.
  nlohmann::json stored();
  // A stored setting's text, empty when there is none.
  std::string setting(std::string_view key);
  // Opens the window on a page and section, at the reference size.
  void open_at(int page, int section);
  // Waits for a stored record that satisfies `done`.
  bool wait_stored(const std::function<bool(const nlohmann::json&)>& done);
  // The window's picture against tests/data/ui/settings/<name>[_variant].png.
  void expect_reference(const QString& name);
  // Both windows in the language and theme of `look`.
  void show_look(const Look& look);
  // Every line appears in the window's accessibility tree.
  void expect_accessible(std::initializer_list<const char*> lines);
  // Scrolls the page column so that `at` is in view.
  void scroll_to(QQuickItem* at);
  // A left click in the middle of `at`, scrolled into view first.
  void click(QQuickItem* at);
  int change_count() const { return changes_; }
  // The update client the updates block asks (empty: updates not set up).
  update_client::UpdaterCell updates;
  core::state::AppState& app() { return *app_; }
  // The lists handed to the inbox sweep after each block.
  std::vector<std::vector<std::string>> swept;
  // While true the sweeps do not return: their ends wait in `held_sweeps`
  // until the test runs them. Otherwise a sweep returns at once.
  bool hold_sweeps = false;
  std::vector<std::function<void()>> held_sweeps;
  std::vector<nlohmann::json> list_view_prefs;

 private:
  TempDir dir_;
  std::shared_ptr<core::state::AppState> app_;
  std::shared_ptr<core::state::DbCell> cell_;
  int changes_ = 0;
  bool inbox_pages_ = false;
};

}  // namespace kelv::test::settings
