// Entry for the DER reader and the certificate reader built on it.
#include <cstdint>

#include "core/mail/security/certificate.h"
#include "core/mail/security/der.h"

using namespace kelv::core::mail::security;

// Visits the elements of one content in order and goes down into constructed ones. The loop has no
// other exit than a failed der_next.
static void walk(ByteView content, int depth) {
  DerCursor c(content);
  while (true) {
    auto s = der_next(c);
    if (!s.ok()) return;
    if (s.element.tag == tag::kOid) (void)der_oid_text(s.element.content);
    if (s.element.tag == tag::kUtcTime || s.element.tag == tag::kGeneralizedTime) (void)der_time(s.element);
    if (s.element.tag == tag::kOctetString || s.element.tag == tag::kOctetStringConstructed) {
      (void)der_octets(s.element);
    }
    // Bit 0x20 of a DER tag marks constructed content: 0x30 has it, 0x04 does not. The depth limit
    // bounds the recursion however deeply the input nests.
    if ((s.element.tag & 0x20) != 0 && depth < 40) walk(s.element.content, depth + 1);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView in(data, size);
  if (auto e = der_read(in)) walk(e->content, 0);
  // Both calls share one cursor, so der_expect starts wherever der_optional left it.
  DerCursor c(in);
  (void)der_optional(c, 0xA0);
  (void)der_expect(c, 0x30);
  if (auto cert = parse_certificate(in)) {
    (void)hex_colon(cert->serial);
    (void)certificate_can_encrypt(in, 1800000000);
    (void)certificate_usable_for(in, "rsa@example.org", 1800000000);
  }
  if (auto ci = read_content_info(in)) (void)read_algorithm(ci->explicit_content.content);
  (void)enveloped_recipients(in);
  return 0;
}
