// The keyring calls of the address-book code, run on the blocking pool:
// the credential store answers over the session bus.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"

namespace kelv::core::carddav {

boost::asio::awaitable<Result<std::string>> keyring_get_async(std::string entry);
boost::asio::awaitable<Result<void>> keyring_set_async(std::string entry, std::string secret);
boost::asio::awaitable<Result<void>> keyring_delete_async(std::string entry);

}  // namespace kelv::core::carddav
