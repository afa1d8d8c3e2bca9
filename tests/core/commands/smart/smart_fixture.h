// An application handle with AppState over an open store, and an event
// recorder, for the smart sorting commands.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::test::smart {

// Gives each test its own application handle over a new store in a temporary directory, with an
// event recorder as the sink. SetUp goes in a fixed order: the state is managed before app() can
// fetch it, and the store is opened before it is published there, so commands and the SQL helpers
// work on the same database. The SQL helpers hold the store's lock while they run, and events()
// reads the recorder under its own mutex.
class SmartCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = shim::AppHandle::create(sink_);
    handle_.manage(std::make_shared<core::state::AppState>(dir_.path()));
    auto db = core::storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
    // The assertion leaves SetUp before *db could be read from a failed open.
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
    app().db->publish(db_);
  }
  // The interface language is global, so it goes back to 0 here; otherwise a language chosen by
  // one test would reach the next.
  void TearDown() override { core::lang::set_ui_lang(0); }
  core::state::AppState& app() { return handle_.state<core::state::AppState>(); }
  void exec(const std::string& sql) {
    auto g = db_->lock();
    auto r = g->exec(sql);
    ASSERT_TRUE(r) << r.error().text();
  }
  // Gives nullopt alike for a failed statement, for no row and for NULL in the first column, so a
  // comparison with a string fails in all three cases.
  std::optional<std::string> text(const std::string& sql) {
    auto g = db_->lock();
    auto st = g->prepare(sql);
    EXPECT_TRUE(st);
    if (!st) return std::nullopt;
    auto more = st->step();
    if (!more || !*more) return std::nullopt;
    auto t = st->opt_text(0);
    return t ? *t : std::nullopt;
  }
  std::int64_t count(const std::string& table) {
    auto g = db_->lock();
    auto st = g->prepare("SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(st && *st->step());
    // -1 cannot be mistaken for a row count, so a failed statement does not look like an empty
    // table.
    return st ? *st->int64(0) : -1;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : sink_->events) out.push_back(name + " " + payload);
    return out;
  }

  TempDir dir_;
  std::shared_ptr<EventRecorder> sink_ = std::make_shared<EventRecorder>();
  shim::AppHandle handle_;
  std::shared_ptr<core::storage::CacheDb> db_;
};

}  // namespace kelv::test::smart
