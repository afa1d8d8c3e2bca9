// The receiving screen's listing of a received package: opened with every
// local transfer identity, its files listed in memory.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/kelvpass/files.h"
#include "core/kelvpass/identity_store.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::kelvpass {

// `package_b64`: the package bytes in standard base64 with padding.
boost::asio::awaitable<Result<core::kelvpass::PackageListing>> list_received_package(const state::AppState& app,
                                                                                     std::string package_b64);

// The stored identities as the package reader takes them, oldest first.
using core::kelvpass::load_local_identities;

}  // namespace kelv::core::commands::kelvpass
