/*
 * Fills a plan for the store's opening thread and hands it over. Nothing is returned, so callers
 * learn the outcome from the cell they passed in.
 */
#include "test_database.h"

#include "base/error.h"
#include "core/startup/db_open_thread.h"

namespace kelv::test::shell {

void open_test_database(const std::string& path, std::shared_ptr<core::state::DbCell> cell, bool key_fails) {
  core::startup::DbOpenPlan plan;
  plan.db_path = path;
  plan.cell = std::move(cell);
  // The flag is captured by value because the closure can outlive this call.
  plan.read_key = [key_fails](bool) -> core::Result<std::string> {
    if (key_fails) return std::unexpected(core::CoreError::keyring(core::KeyringFailure("no keyring answers")));
    return std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  };
  // Sleeps asked for by the plan return at once and cost the tests no real time.
  plan.sleep = [](std::chrono::milliseconds) {};
  plan.integrity_check = false;
  core::startup::spawn_db_open_thread(std::move(plan));
}

}  // namespace kelv::test::shell
