// Client settings of the maker's directory and lists services: base URLs
// (https, or http to a loopback host only, so a session token never goes
// out in clear), the maker account's session token, the accounts whose
// password is never sent in plain form, and the list-identifier check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "net/http_client.h"

namespace kelv::core::api {

inline constexpr std::string_view kDefaultDirectoryBaseUrl = "https://directory.kelvaran.app";
inline constexpr std::string_view kDefaultListsBaseUrl = "https://lists.kelvaran.app";

struct DirectoryConfig {
  std::string base_url;
  std::string api_base_url;
  std::optional<std::string> session_token;
  bool plain_password_allowed = true;
};

struct ListsConfig {
  std::string base_url;  // without trailing "/"
  std::string session_token;
};

Result<DirectoryConfig> load_directory_config(storage::CacheDb& db);
std::string directory_base_url_trimmed(const DirectoryConfig& c);
std::string api_base_url_trimmed(const DirectoryConfig& c);
Result<std::string> directory_session_token_or_error(const DirectoryConfig& c);
Result<bool> is_directory_auth_protected(storage::CacheDb& db, std::string_view account_id);
Result<void> mark_directory_auth_protected(storage::CacheDb& db, const std::vector<std::string>& account_ids);
::kelv::net::HttpClient build_directory_http_client();
::kelv::net::HttpClient build_lists_http_client();
std::string bridge_relay_url(const DirectoryConfig& c);
Result<ListsConfig> load_lists_client_config(storage::CacheDb& db);
Result<std::string> validate_list_slug(std::string_view slug);

}  // namespace kelv::core::api
