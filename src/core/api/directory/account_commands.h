// The maker-account page's commands: the signed-in status, deleting the
// account for good (the password is checked by the account API before the
// directory record goes), removing old local keys, changing the password
// (with a fresh key backup under the new one), the data export document,
// and adding an address or asking for a new code for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "base/error.h"
#include "core/records/directory.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

struct DirectoryStatus {
  bool signed_in = false;
  std::optional<std::string> account_id;
  std::string base_url;  // as configured, trailing "/" kept
};

Result<DirectoryStatus> directory_status_command(storage::CacheDb& db);
// The account API's answer, passed through unread.
asio::awaitable<DirResult<Json>> delete_maker_account(std::shared_ptr<storage::CacheDb> db, std::string password);
// Stops at the first failure; a fingerprint without a row is no failure.
std::optional<CoreError> delete_local_identities(storage::CacheDb& db, const std::vector<std::string>& fingerprints);

// Two random version-4 UUIDs as 64 lower-case hex characters.
std::string new_verify_nonce();
// The number of other sessions the server signed out.
asio::awaitable<DirResult<std::int64_t>> change_account_password(std::shared_ptr<storage::CacheDb> db,
                                                                 std::string current, std::string fresh,
                                                                 bool revoke_other_sessions);

// One local synchronisable item for the export: its collection and data.
struct ExportItem {
  std::string collection;
  Json data;
};
// The account data export: one JSON object whose members, at every level,
// come in ascending order of their names.
using ExportDocument = Json;
// Reads this device's items for the export; the error's text on failure.
using ExportItemsSource = std::function<DirResult<std::vector<ExportItem>>()>;
// The export document ("format", "exportedAt", the account API's export and
// the directory's view when signed in, and this device's items), members
// sorted by name at every level, indented by two spaces. The local items are
// read only after the account API answered: its refusal is the export's
// error, whatever the local items would have given.
asio::awaitable<DirResult<std::string>> export_account_document(std::shared_ptr<storage::CacheDb> db,
                                                                ExportItemsSource local_items);
// The same with this device's synchronisable items (collect_sync_items);
// a failure to read them is the export's failure.
asio::awaitable<DirResult<std::string>> export_account_data_document(std::shared_ptr<storage::CacheDb> db);
// "2026-12-18T06:30:00.5+00:00": fraction digits in groups of 3, none when zero.
std::string export_time_text(std::chrono::system_clock::time_point t);

// Registers the automatic verification of an address whose code was
// mailed: (base address as configured, email, sender, time of request,
// nonce); true when it started.
using RegisterAutoverify = std::function<bool(const std::string&, const std::string&,
                                              const std::optional<std::string>&, std::int64_t, const std::string&)>;
asio::awaitable<DirResult<records::AddAddressResult>> add_account_address(std::shared_ptr<storage::CacheDb> db,
                                                                      std::string address,
                                                                      RegisterAutoverify register_autoverify);
asio::awaitable<DirResult<records::ResendResult>> resend_address_code(std::shared_ptr<storage::CacheDb> db,
                                                                      std::string address,
                                                                      RegisterAutoverify register_autoverify);

}  // namespace kelv::core::api::directory
