// TNEF attribute streams and their MAPI property lists.
#include <cstdint>
#include <string_view>

#include "core/mail/imap/tnef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kelv::core::mail::imap::decode_tnef(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
