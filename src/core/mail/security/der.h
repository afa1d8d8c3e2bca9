// A small ASN.1 codec for the certificates, CMS messages and PKCS#12 files of
// the message-security code.
//
// The reader accepts the BER liberties real mail carries (indefinite lengths on
// constructed elements, OCTET STRINGs in pieces, non-minimal length octets) but
// stays bounded: at most four length octets and a nesting depth of 32. It never
// allocates and never looks past its input; an answer of nothing means the
// input does not have the expected form. The writer produces strict DER.
// Object identifiers cross the codec as dotted-decimal texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::mail::security {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_text(ByteView b KELV_LIFETIMEBOUND) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline bool bytes_equal(ByteView a, ByteView b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace tag {
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kOctetStringConstructed = 0x24;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kTeletexString = 0x14;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kBmpString = 0x1E;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t kContext0 = 0x80;
inline constexpr std::uint8_t kContext1 = 0x81;
inline constexpr std::uint8_t kContext0Constructed = 0xA0;
inline constexpr std::uint8_t kContext1Constructed = 0xA1;
inline constexpr std::uint8_t kContext3Constructed = 0xA3;
}  // namespace tag

inline constexpr int kDerMaxDepth = 32;

// One element as read; it refers into the caller's bytes.
struct DerElement {
  std::uint8_t tag = 0;
  ByteView content;   // for an indefinite length: up to the end-of-contents marker
  ByteView encoding;  // the whole element, tag through last octet
};

// The unread rest of a content; taking an element shortens it from the front.
struct DerCursor {
  ByteView rest;
  explicit DerCursor(ByteView r) : rest(r) {}
  bool empty() const { return rest.empty(); }
};

struct DerStep {
  enum Kind : std::uint8_t { Element, End, Absent, Malformed };
  Kind kind = End;
  DerElement element{};
  bool ok() const { return kind == Element; }
};

// The element at the start of `bytes`; callers pass depth 0.
std::optional<DerElement> der_read(ByteView bytes, int depth = 0);
// End, an element or Malformed.
DerStep der_next(DerCursor& cursor);
// The next element, which must carry `t`; nothing otherwise.
std::optional<DerElement> der_expect(DerCursor& cursor, std::uint8_t t);
// Absent (cursor unchanged), the element, or Malformed.
DerStep der_optional(DerCursor& cursor, std::uint8_t t);
// The octets of an OCTET STRING, joined when it comes in pieces.
std::optional<Bytes> der_octets(const DerElement& element, int depth = 0);
// The octets of a CMS encryptedContent, an implicit [0] OCTET STRING: a
// primitive [0] holds them, a constructed [0] their OCTET STRING pieces.
std::optional<Bytes> der_context0_octets(const DerElement& element);
// Dotted-decimal text of an OBJECT IDENTIFIER's content.
std::string der_oid_text(ByteView content);
// Unix seconds of a UTCTime or GeneralizedTime.
std::optional<std::int64_t> der_time(const DerElement& element);

Bytes der_encode(std::uint8_t t, ByteView content);
Bytes der_sequence(const std::vector<Bytes>& encodings);
Bytes der_set(std::vector<Bytes> encodings);
Bytes der_oid(std::string_view dotted);
Bytes der_attribute(std::string_view oid, ByteView value_encoding);
// Appends one OID arc in base 128, most significant group first.
void push_oid_arc(Bytes& out, std::uint64_t arc);

inline Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  out.reserve(n);
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace kelv::core::mail::security
