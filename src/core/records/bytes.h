// The records' name for raw bytes (key material, signatures, decoded
// base64): the same type as base::text::Bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kelv::core::records {

using Bytes = std::vector<std::uint8_t>;

}  // namespace kelv::core::records
