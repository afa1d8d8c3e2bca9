// Base64 as the crypto records carry it: the records library's strict codec
// (canonical padding, zero trailing bits), under this namespace's names.
#pragma once

#include "core/records/base64.h"

namespace kelv::core::crypto {
using records::base64_decode;
using records::base64_encode;
using records::base64url_decode;
using records::base64url_encode;
}  // namespace kelv::core::crypto
