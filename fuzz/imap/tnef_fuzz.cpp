// TNEF attribute streams and their MAPI property lists.
#include <cstdint>
#include <string_view>

#include "core/mail/mime/tnef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kelv::core::mail::mime::decode_tnef(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
