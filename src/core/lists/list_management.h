// The user's commands on one of his lists at the lists service: export the
// subscribers (CSV with a byte-order mark, so spreadsheets read it as
// UTF-8), import subscribers in batches the service accepts, and remove one
// subscriber (unsubscribe or delete).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/lists/lists_service.h"

namespace kelv::core::lists {

// The service refuses larger import batches.
inline constexpr std::size_t kImportBatchRows = 2000;

// The file's bytes: U+FEFF, then the service's CSV unchanged.
boost::asio::awaitable<Result<std::string>> export_list_subscribers(const ListsSession& session,
                                                                   std::string list_id);

struct ImportRow {
  std::string email;
  std::optional<std::string> name;
};

struct ImportTotals {
  std::int64_t added = 0, pending = 0, duplicates = 0, suppressed = 0, invalid = 0, full = 0;
  bool operator==(const ImportTotals&) const = default;
};

// The totals of the batches done; with the failure of the first batch that
// failed (the later ones are not sent), worded where it is shown.
struct ImportOutcome {
  ImportTotals totals;
  std::optional<CoreError> error;
};

boost::asio::awaitable<ImportOutcome> import_list_subscribers(const ListsSession& session, std::string list_id,
                                                              std::vector<ImportRow> rows, std::string consent_source,
                                                              bool confirm);

enum class Removal { Unsubscribe, Delete };
boost::asio::awaitable<Result<void>> remove_list_subscriber(const ListsSession& session, std::string list_id,
                                                            std::string subscriber_id, Removal how);

}  // namespace kelv::core::lists
