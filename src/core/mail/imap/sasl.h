// The SASL helpers of the mail protocols (core/net/sasl.h), under the names
// the IMAP code uses.
#pragma once

#include "core/net/sasl.h"

namespace kelv::core::mail::imap {

using net::base64_decode;
using net::base64_encode;
using net::xoauth2_payload;

}  // namespace kelv::core::mail::imap
