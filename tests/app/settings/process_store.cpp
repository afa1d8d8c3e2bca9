/*
 * The first process_db() call creates the folder, gives the handle its AppState, then opens and
 * publishes the database; later calls return the same pointer.
 */
#include "process_store.h"

#include <gtest/gtest.h>

#include <string>

#include "core/state/app_state.h"

namespace kelv::test::settings {

TempDir& process_dir() {
  static TempDir dir;
  return dir;
}

std::shared_ptr<core::storage::CacheDb>& process_db() {
  static std::shared_ptr<core::storage::CacheDb> db = [] {
    // The state must be managed first, because app_state() below takes it from this handle to
    // publish the store.
    process_handle().manage(std::make_shared<core::state::AppState>(process_dir().path()));
    auto opened = core::storage::db_open(process_dir().path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
    EXPECT_TRUE(opened) << opened.error().text();
    core::state::app_state(process_handle()).db->publish(*opened);
    return *opened;
  }();
  return db;
}

}  // namespace kelv::test::settings
