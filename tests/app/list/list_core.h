// What the list's Dovecot tests run once per process: their own Dovecot
// (its certificate trusted), one application handle with the program's own
// event sink (the core's events reach the list's handlers on the
// user-interface thread), and an encrypted store in a folder of their own
// published in the handle's state.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/event_dispatcher.h"
#include "core/state/app_state.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/temp_dir.h"

namespace kelv::app::list {

// Kept to the end of the process, as the handle that names them is. The
// empty text on success, else why not.
inline std::string start_list_core(const std::filesystem::path& dir, shim::AppHandle*& handle,
                                   std::shared_ptr<core::storage::CacheDb>*& db) {
  handle = new shim::AppHandle(shim::AppHandle::create(std::make_shared<shell::AppEventListener>()));
  handle->manage(std::make_shared<core::state::AppState>(dir));
  shim::set_app_handle(*handle);
  auto opened = core::storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
  if (!opened) return opened.error().text();
  db = new std::shared_ptr<core::storage::CacheDb>(*opened);
  core::state::app_state(*handle).db->publish(*db);
  return {};
}

// The server with `prefill` written into its maildir (and `extra_config`
// in its configuration), then the core.
inline std::string start_list_suite(const std::function<void(const std::filesystem::path&)>& prefill,
                                    test::DovecotServer*& server, test::TempDir*& dir, shim::AppHandle*& handle,
                                    std::shared_ptr<core::storage::CacheDb>*& db,
                                    const std::string& extra_config = {}) {
  std::string why;
  server = test::DovecotServer::start(why, prefill, false, {}, false, false, extra_config).release();
  if (!server) return why;
  ::setenv("SSL_CERT_FILE", server->cert_file().string().c_str(), 1);
  dir = test::TempDir::until_exit();
  return start_list_core(dir->path(), handle, db);
}

}  // namespace kelv::app::list
