// The full-text table's settings as one text, for the identity of the
// bench's caches (schema.h cannot be included next to search_queue.h).
#include <string>

#include "core/storage/db/schema.h"

std::string bench_fts_settings_text() {
  using namespace kelv::core::storage;
  return std::to_string(kSearchFtsHashBytes) + " " + std::to_string(kSearchFtsAutomerge) + " " +
         std::to_string(kSearchFtsCrisismerge) + " " + std::to_string(kSearchFtsLeafBytes);
}
