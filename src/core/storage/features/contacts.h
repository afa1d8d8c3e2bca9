// The address book of the cache database (table contacts): counts learned
// from mail history, address-book memberships and the user's hidden
// addresses, searched by the composer's suggestions and, limited to
// shareable rows, by the web bridge. Addresses are stored trimmed and fully
// lower-cased; every value reaches SQL bound, the typed text LIKE-escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/mail.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct Contact {
  std::string email;
  std::optional<std::string> name;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::optional<std::int64_t> last_at;
  std::vector<std::string> books;
  bool operator==(const Contact&) const = default;
};

// The book ids of a contact's comma-separated "books" column, in order;
// empty pieces are left out.
std::vector<std::string> split_books(std::string_view s);

// Full lower case, then the accent folding of the search index.
std::string fold_search_text(std::string_view text);
// "Name <addr>" or a bare address; the address keeps its case.
records::EmailAddress parse_address_text(std::string_view text);

Result<std::vector<Contact>> contacts_list(CacheDb& db);
Result<std::vector<Contact>> contacts_search(CacheDb& db, std::string_view typed, std::int64_t limit);
Result<std::vector<Contact>> contacts_search_shareable(CacheDb& db, std::string_view typed, std::int64_t limit);
Result<void> contact_hide(CacheDb& db, std::string_view address);
Result<void> contact_unhide(CacheDb& db, std::string_view address);
Result<void> contacts_record_sent(CacheDb& db, const std::vector<records::EmailAddress>& recipients, std::int64_t at,
                                  bool shareable);
// Returns the number of members written.
Result<std::int64_t> contact_books_set(CacheDb& db, std::string_view book_id,
                                       const std::vector<records::EmailAddress>& members);

// On a connection the caller holds (the rebuild's transaction).
Result<void> contact_upsert_history(Connection& c, std::string_view address, const std::optional<std::string>& name,
                                    std::optional<std::int64_t> sent, std::optional<std::int64_t> received,
                                    std::optional<std::int64_t> last_at, bool shareable,
                                    const std::optional<std::string>& open_name);
Result<void> contact_search_refresh(Connection& c, std::string_view address);

}  // namespace kelv::core::storage
