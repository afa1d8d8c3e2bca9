// The settings store of the open cache database as the crash reporting's
// SettingsAccess (the setting "diagnostics").
#pragma once

#include <memory>

#include "core/diagnostics/diagnostics.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::startup {

std::unique_ptr<diagnostics::SettingsAccess> cache_settings_access(std::shared_ptr<storage::CacheDb> db);

}  // namespace kelv::core::startup
