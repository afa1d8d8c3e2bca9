// One data folder and open store for a whole test program's application
// handle, made on first use: the handle's state publishes the store as the
// program's does.
#pragma once

#include <memory>

#include "core/storage/db/cache_db.h"
#include "shim/app_handle.h"
#include "support/process_handle.h"
#include "support/temp_dir.h"

namespace kelv::test::settings {

using test::process_handle;
TempDir& process_dir();
std::shared_ptr<core::storage::CacheDb>& process_db();

}  // namespace kelv::test::settings
