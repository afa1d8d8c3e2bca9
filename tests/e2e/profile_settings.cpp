// Writes settings into the user's store as the program keeps it: the
// database in the user's data folder, opened with its key from the
// desktop's keyring, beside a program that may be running on it. Run with
// the desktop's environment (HOME, XDG_DATA_HOME, the session bus).
//   e2e_profile_settings KEY=VALUE...
#include <cstdio>
#include <string>
#include <string_view>

#include <openssl/crypto.h>

#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "shim/app_handle.h"
#include "shim/data_dir.h"

int main(int argc, char** argv) {
  namespace storage = kelv::core::storage;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEY=VALUE...\n", argv[0]);
    return 2;
  }
  auto dir = kelv::shim::app_data_dir({std::string(kelv::shim::kAppIdentifier), std::nullopt});
  if (!dir) {
    std::fprintf(stderr, "no data folder\n");
    return 3;
  }
  const auto path = *dir / kelv::core::state::kDatabaseFileName;
  auto key = kelv::core::keyring::cache_key_get_or_create(false);
  if (!key) {
    std::fprintf(stderr, "the key of %s: %s\n", path.c_str(), key.error().text().c_str());
    return 3;
  }
  auto conn = storage::db_connect_keyed(path, *key);
  OPENSSL_cleanse(key->data(), key->size());
  if (!conn) {
    std::fprintf(stderr, "open %s: %s\n", path.c_str(), conn.error().text().c_str());
    return 3;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view pair = argv[i];
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      std::fprintf(stderr, "not KEY=VALUE: %s\n", argv[i]);
      return 2;
    }
    if (auto written = storage::kv_setting_write(*conn, pair.substr(0, eq), pair.substr(eq + 1)); !written) {
      std::fprintf(stderr, "write %s: %s\n", argv[i], written.error().text().c_str());
      return 4;
    }
  }
  return 0;
}
