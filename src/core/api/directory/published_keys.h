// Other people's published keys: the bundles the directory lists for an
// address, and its answer to "are exactly these two signing keys the ones
// published for this address?". Both are authorised by the shared identity
// token; the address is trimmed and lower-cased before it is sent.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"
#include "core/records/directory.h"

namespace kelv::core::api::directory {

// Trimmed (Unicode white space), full Unicode lower case.
std::string normalised_address(std::string_view address);

// GET /v1/keys/<address>: every device key published for the address.
asio::awaitable<DirResult<records::LookupResult>> lookup_published_keys(DirectoryConfig config, std::string address);

// POST /v1/keys/verify: the answer's "published".
asio::awaitable<DirResult<bool>> verify_published_keys(DirectoryConfig config, std::string address,
                                                       std::string ed25519, std::string mldsa65);

}  // namespace kelv::core::api::directory
