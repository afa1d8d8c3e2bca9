// Whether the sending address's domain is fit for newsletters, as the lists
// service judges it (the composer warns before a newsletter is written).
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/lists/lists_service.h"

namespace kelv::core::lists {

// The domain after the address's last "@" (the whole address without one).
std::string sender_domain(std::string_view address);

// The service's JSON answer ("domain", "ok", "checks").
boost::asio::awaitable<Result<nlohmann::json>> check_sender_domain(const ListsSession& session,
                                                                  std::string account_address);

}  // namespace kelv::core::lists
