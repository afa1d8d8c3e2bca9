// Opening a package received by mail for the reader's transfer view and the
// receiving screen: decoded and opened on the blocking pool with every local
// transfer identity, then its sender checked with the maker's directory
// (which can only raise the trust from "tofu" to "directory").
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/kelvpass/package_info.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::kelvpass {

// `package_b64`: standard base64, white space around it allowed.
// `defer_gnupg` true: a legacy package is refused with the "needs_gnupg"
// text instead of starting gpg.
boost::asio::awaitable<Result<core::kelvpass::PackageInfo>> open_received_package(const state::AppState& app,
                                                                                  std::string account_id,
                                                                                  std::string package_b64,
                                                                                  std::optional<bool> defer_gnupg);

// The receiving screen's save: the package opened and its files written
// into `folder` (never outside it), then its sender checked the same way.
boost::asio::awaitable<Result<core::kelvpass::PackageInfo>> save_received_package(const state::AppState& app,
                                                                                  std::string account_id,
                                                                                  std::string package_b64,
                                                                                  std::filesystem::path folder);

}  // namespace kelv::core::commands::kelvpass
