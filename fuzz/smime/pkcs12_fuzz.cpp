// Entry for the PKCS#12 import with the seeds' password and the empty one.
#include <cstdint>

#include "core/mail/security/pkcs12.h"

using namespace kelv::core::mail::security;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView in(data, size);
  (void)import_pkcs12(in, "pw");
  (void)import_pkcs12(in, "");
  return 0;
}
