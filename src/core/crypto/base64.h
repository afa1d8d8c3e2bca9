// Base64 as the crypto records carry it: the records library's strict codec
// (canonical padding, zero trailing bits), under this namespace's names.
#pragma once

#include "base/text/base64.h"

namespace kelv::core::crypto {
using base::text::base64_decode;
using base::text::base64_encode;
using base::text::base64url_decode;
using base::text::base64url_encode;
}  // namespace kelv::core::crypto
