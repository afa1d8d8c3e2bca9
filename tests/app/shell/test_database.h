// Opens a cache database for the shell tests through the store's own
// opening thread, with a fixed key (or a keyring that cannot be read).
#pragma once

#include <memory>
#include <string>

#include "core/state/db_cell.h"

namespace kelv::test::shell {

void open_test_database(const std::string& path, std::shared_ptr<core::state::DbCell> cell, bool key_fails);

}  // namespace kelv::test::shell
