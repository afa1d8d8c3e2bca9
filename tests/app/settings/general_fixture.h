// The settings window of SettingsFixture over a real cache database, with
// the general pages' views and handlers installed as the program installs
// them, and a few addresses in the main window's account list.
#pragma once

// The store's headers come before Qt's, whose keywords clash with them.
#include "core/state/app_state.h"
#include "core/state/db_cell.h"
#include "update-client/run.h"
#include "core/storage/db/cache_db.h"

#include <nlohmann/json.hpp>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "settings_fixture.h"
#include "support/temp_dir.h"

namespace kelv::test::settings {

class GeneralFixture : public SettingsFixture {
 public:
  GeneralFixture();
  ~GeneralFixture();

  core::storage::CacheDb& db() { return *cell_->cache_db(); }
  // The main window's account list: one row per address.
  void set_addresses(const std::vector<std::string>& emails);
  // Stores `prefs` (and the entries kept on this device only) as the
  // program does, then lets the window read them again.
  void store(const nlohmann::json& prefs, const std::optional<nlohmann::json>& device_only = std::nullopt);
  // The stored record.
  nlohmann::json stored();
  // Opens the window on a page and section, at the reference size.
  void open_at(int page, int section);
  // Waits for a stored record that satisfies `done`.
  bool wait_stored(const std::function<bool(const nlohmann::json&)>& done);
  // The window's picture against tests/data/ui/settings/<name>[_variant].png.
  void expect_reference(const QString& name);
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

 private:
  TempDir dir_;
  std::shared_ptr<core::state::AppState> app_;
  std::shared_ptr<core::state::DbCell> cell_;
  int changes_ = 0;
};

}  // namespace kelv::test::settings
