// The account API's and directory's shared endpoints: auth parameters, the
// key backup's download and upload (with the one password-upgrade retry),
// the merged account view, address verification at a given base and the
// status of a device link.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"
#include "core/records/directory.h"

namespace kelv::core::api::directory {

asio::awaitable<DirResult<std::string>> fetch_auth_params(const DirectoryConfig& config);
asio::awaitable<DirResult<std::optional<std::string>>> fetch_key_backup(const DirectoryConfig& config);
asio::awaitable<DirResult<void>> store_key_backup(const DirectoryConfig& config, std::string password,
                                                  std::string backup);
asio::awaitable<DirResult<records::AccountView>> fetch_account_view(const DirectoryConfig& config);
asio::awaitable<DirResult<records::VerifyResult>> verify_address_at(std::string base, std::string email,
                                                                    std::string token);
// The same request where only the status matters (the automatic
// verification): any 2xx is success, whatever its body holds.
asio::awaitable<DirResult<void>> verify_address_request(std::string base, std::string email, std::string code);
asio::awaitable<DirResult<records::LinkStatus>> fetch_link_status(const DirectoryConfig& config, std::string link_id);

// The texts of the key-backup upload's own refusals.
base::texts::CodedText protected_account_password_text();
base::texts::CodedText incorrect_password_text();

}  // namespace kelv::core::api::directory
