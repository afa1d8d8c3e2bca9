// The composer's secure transfer: every recipient's published device keys
// fetched from the maker's directory and checked, then the files packed in
// one package for all of them, signed with the chosen local identity and
// written into a fresh private folder under the temporary directory. The
// first failure ends the command before any folder is made or file read.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/transfer.h"
#include "core/state/app_state.h"

namespace kelv::core::commands::kelvpass {

// Every recipient's published device keys, fetched from the maker's
// directory and checked, in the recipients' order. The first recipient the
// directory does not know (named in the failure), without a published key,
// or with a bundle that fails its check ends it, as does any refusal of the
// directory. The dialog asks for it as recipients are added, so that the
// user learns before sending who cannot receive the package.
boost::asio::awaitable<Result<std::vector<records::PublicBundle>>> fetch_recipient_bundles(
    const state::AppState& app, std::vector<std::string> recipients);

// The written package's path. `package_name` is reduced to a safe file name.
boost::asio::awaitable<Result<std::string>> send_secure_transfer(const state::AppState& app,
                                                                 std::vector<std::string> recipients,
                                                                 std::vector<std::string> files,
                                                                 std::string sender_fingerprint,
                                                                 std::string package_name);

}  // namespace kelv::core::commands::kelvpass
