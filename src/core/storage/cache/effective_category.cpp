/*
 * Reads the category of many messages at once by passing the shared SQL expression to the per-UID
 * column reader.
 */
#include "core/storage/cache/effective_category.h"

#include "core/storage/cache/uid_columns.h"

namespace kelv::core::storage {

Result<std::map<std::uint32_t, std::string>> message_categories_for_uids(CacheDb& db, std::string_view account_id,
                                                                          std::string_view folder,
                                                                          const std::vector<std::uint32_t>& uids) {
  // The expression falls back to the literal 'primary', so its value in column 1 is never NULL and
  // plain text suffices.
  return cached_uid_values<std::string>(db, account_id, folder, uids, effective_category_expr,
                                        [](const Stmt& st) { return st.text(1); });
}

}  // namespace kelv::core::storage
