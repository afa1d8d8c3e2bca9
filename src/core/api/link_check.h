// Where a link from a message really leads, and whether the maker's API
// knows it as phishing. Links of accounts connected through Google are
// never sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api {

namespace asio = boost::asio;

struct LinkCheck {
  std::optional<std::string> url;
  std::optional<std::string> error;  // a result code, set exactly when url is absent
  std::optional<std::string> phishing;
  std::optional<std::uint32_t> hops;
  bool operator==(const LinkCheck&) const = default;
};

asio::awaitable<Result<LinkCheck>> check_link_phishing(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                                       std::string link);
// The reader's text for a result code (empty code: none).
std::optional<base::texts::CodedText> link_check_error_text(std::string_view code);

}  // namespace kelv::core::api
