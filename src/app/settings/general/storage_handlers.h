// The handlers behind the storage block of the storage and updates page:
// the cache figures and their refresh, clearing a cache, the image-cache
// limit (stored, then the image cache trimmed to it) and the search index
// rebuild, with their notices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/reader_security/remote_content.h"
#include "app/settings/general/prefs_controller.h"

namespace kelv::app::settings::general {

// The setting that holds the image-cache limit in megabytes (0: none), the
// one the reader's image fetch reads.
inline constexpr std::string_view kImageCacheLimitSetting = reader_security::kImageCacheSetting;

// A stored limit as an entry of the select: 0 → 4 (unlimited), 50 → 0,
// 250 → 2, 500 → 3, anything else (100, text that is no number) → 1.
int cache_limit_entry(std::string_view stored);
// The megabytes of an entry; an entry outside 0 to 4 counts as 100.
std::int64_t cache_limit_megabytes(int entry);
// A byte count as the page shows it: "999 B", "2 KB", "1,5 Mo".
std::string size_text(std::uint64_t bytes, std::uint8_t language);
// The same for a figure the cache counts signed: below 0 it shows as 0 of
// the smallest unit.
std::string figure_size_text(std::int64_t bytes, std::uint8_t language);

void install_storage_handlers(PrefsController& prefs);
void install_storage_view(SettingsWindow& window);

}  // namespace kelv::app::settings::general
