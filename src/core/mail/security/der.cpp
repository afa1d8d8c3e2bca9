/*
 * Reads and writes ASN.1 elements on plain byte buffers. der_read decodes one element at the front
 * of a view, and the cursor functions call it and cut what it consumed from the rest. The OCTET
 * STRING, OID and time readers turn an element's content into values. On the writing side
 * der_encode adds tag and length, and the sequence, set, OID and attribute builders pass their
 * joined content through it. Elements stay views into the input, which must outlive them.
 */
#include "core/mail/security/der.h"

#include <algorithm>
#include <chrono>

#include "base/text/parsing_steps.h"

namespace kelv::core::mail::security {

std::optional<DerElement> der_read(ByteView bytes, int depth) {
  if (bytes.size() < 2 || depth > kDerMaxDepth) return std::nullopt;
  const std::uint8_t t = bytes[0];
  // Low five bits all set announce a tag number continued in further octets, a form this one-octet
  // tag cannot hold.
  if ((t & 0x1F) == 0x1F) return std::nullopt;
  const std::uint8_t l = bytes[1];
  if (l == 0x80) {
    // Only a constructed element may have an indefinite length, since its end is found by walking
    // the elements inside.
    if ((t & 0x20) == 0) return std::nullopt;
    std::size_t pos = 2;
    while (true) {
      if (bytes.size() - pos < 2) return std::nullopt;
      if (bytes[pos] == 0 && bytes[pos + 1] == 0) break;
      // Inner elements are read whole so that zero octets inside them are not taken for the end
      // marker. Depth grows only here; content of a definite length is not descended into.
      auto inner = der_read(bytes.subspan(pos), depth + 1);
      if (!inner) return std::nullopt;
      pos += inner->encoding.size();
    }
    DerElement e;
    e.tag = t;
    // The content leaves out the two zero octets of the marker, while the encoding includes them
    // so that a cursor steps past them.
    e.content = bytes.subspan(2, pos - 2);
    e.encoding = bytes.subspan(0, pos + 2);
    return e;
  }
  std::size_t header = 2;
  std::uint64_t length = 0;
  if (l < 0x80) {
    length = l;
  } else if (l <= 0x84) {
    const std::size_t n = l - 0x80;
    if (bytes.size() < 2 + n) return std::nullopt;
    // Length octets are big-endian: 82 01 00 gives a length of 256 and a header of 4 octets.
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | bytes[2 + i];
    header += n;
  } else {
    return std::nullopt;
  }
  // The header is already known to fit, so the subtraction cannot wrap.
  if (length > bytes.size() - header) return std::nullopt;
  DerElement e;
  e.tag = t;
  e.content = bytes.subspan(header, static_cast<std::size_t>(length));
  e.encoding = bytes.subspan(0, header + static_cast<std::size_t>(length));
  return e;
}

// An end marker stops a cursor just as running out does. It is not consumed, so the rest may be
// non-empty after End.
static bool at_end(const DerCursor& c) {
  return c.rest.empty() || (c.rest.size() >= 2 && c.rest[0] == 0 && c.rest[1] == 0);
}

DerStep der_next(DerCursor& cursor) {
  if (at_end(cursor)) return {DerStep::End, {}};
  auto e = der_read(cursor.rest, 0);
  if (!e) return {DerStep::Malformed, {}};
  cursor.rest = cursor.rest.subspan(e->encoding.size());
  return {DerStep::Element, *e};
}

std::optional<DerElement> der_expect(DerCursor& cursor, std::uint8_t t) {
  auto s = der_next(cursor);
  // On a wrong tag the cursor has already moved past the element; der_optional is the one that
  // leaves it in place.
  if (!s.ok() || s.element.tag != t) return std::nullopt;
  return s.element;
}

// An exhausted cursor counts as Absent here, never as End.
DerStep der_optional(DerCursor& cursor, std::uint8_t t) {
  if (cursor.rest.empty() || cursor.rest[0] != t) return {DerStep::Absent, {}};
  auto e = der_read(cursor.rest, 0);
  if (!e) return {DerStep::Malformed, {}};
  cursor.rest = cursor.rest.subspan(e->encoding.size());
  return {DerStep::Element, *e};
}

// The OCTET STRING pieces of a constructed string's content, joined; each
// piece is read at `piece_depth`.
static std::optional<Bytes> joined_octet_pieces(ByteView content, int piece_depth) {
  Bytes out;
  DerCursor c(content);
  while (true) {
    auto s = der_next(c);
    if (s.kind == DerStep::End) break;
    if (!s.ok()) return std::nullopt;
    // der_next restarts its own depth count for each piece, so piece_depth is what bounds the
    // recursion between this function and der_octets.
    auto piece = der_octets(s.element, piece_depth);
    if (!piece) return std::nullopt;
    out.insert(out.end(), piece->begin(), piece->end());
  }
  return out;
}

std::optional<Bytes> der_octets(const DerElement& element, int depth) {
  if (element.tag == tag::kOctetString) return Bytes(element.content.begin(), element.content.end());
  if (element.tag != tag::kOctetStringConstructed || depth >= kDerMaxDepth) return std::nullopt;
  return joined_octet_pieces(element.content, depth + 1);
}

std::optional<Bytes> der_context0_octets(const DerElement& element) {
  if (element.tag == tag::kContext0) return Bytes(element.content.begin(), element.content.end());
  if (element.tag != tag::kContext0Constructed) return std::nullopt;
  return joined_octet_pieces(element.content, 0);
}

std::string der_oid_text(ByteView content) {
  std::vector<std::uint64_t> numbers;
  std::uint64_t value = 0;
  for (auto b : content) {
    // Each octet carries seven bits and a set top bit means more follow: 86 48 gives 6 * 128 + 72
    // = 840.
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      numbers.push_back(value);
      value = 0;
    }
  }
  if (numbers.empty()) return {};
  std::string out;
  // The first number packs two arcs as 40 * first + second, so 42 reads as 1.2. From 80 up the
  // first arc is 2, whose second arc may exceed 39.
  const std::uint64_t first = numbers[0];
  if (first < 40) {
    out = "0." + std::to_string(first);
  } else if (first < 80) {
    out = "1." + std::to_string(first - 40);
  } else {
    out = "2." + std::to_string(first - 80);
  }
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    out += '.';
    out += std::to_string(numbers[i]);
  }
  return out;
}

std::optional<std::int64_t> der_time(const DerElement& element) {
  const auto c = element.content;
  if (c.empty() || c.back() != 'Z') return std::nullopt;
  std::string digits;
  if (element.tag == tag::kUtcTime && c.size() == 13) {
    // Two-digit years from 50 to 99 belong to the 1900s and 00 to 49 to the 2000s. With the
    // century added, both time forms become the same 14 digits.
    const bool old = c[0] >= '5' && c[0] <= '9';
    digits = old ? "19" : "20";
    digits.append(reinterpret_cast<const char*>(c.data()), 12);
  } else if (element.tag == tag::kGeneralizedTime && c.size() == 15) {
    digits.assign(reinterpret_cast<const char*>(c.data()), 14);
  } else {
    return std::nullopt;
  }
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (digits[at + i] - '0');
    return v;
  };
  const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
  const int hour = num(8, 2), minute = num(10, 2), second = num(12, 2);
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // The calendar check refuses dates such as 30 February, and a second of 60 is refused too.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto days = sys_days{ymd}.time_since_epoch().count();
  return static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
}

Bytes der_encode(std::uint8_t t, ByteView content) {
  Bytes out;
  // The header takes at most six octets: the tag, the length marker and four length octets.
  out.reserve(content.size() + 6);
  out.push_back(t);
  const std::size_t n = content.size();
  if (n < 128) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    // Finds the fewest octets that hold the length, up to four. A length of 300 needs two and is
    // written as 82 01 2C.
    int octets = 1;
    while (octets < 4 && (n >> (8 * octets)) != 0) ++octets;
    out.push_back(static_cast<std::uint8_t>(0x80 + octets));
    for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes der_sequence(const std::vector<Bytes>& encodings) {
  Bytes joined;
  for (const auto& e : encodings) joined.insert(joined.end(), e.begin(), e.end());
  return der_encode(tag::kSequence, joined);
}

Bytes der_set(std::vector<Bytes> encodings) {
  // Lexicographic byte order puts a prefix first, which is the DER order.
  std::sort(encodings.begin(), encodings.end());
  Bytes joined;
  for (const auto& e : encodings) joined.insert(joined.end(), e.begin(), e.end());
  return der_encode(tag::kSet, joined);
}

void push_oid_arc(Bytes& out, std::uint64_t arc) {
  // Ten groups of seven bits hold any 64-bit arc. They are collected lowest first and written in
  // reverse, with the top bit set on all but the last; zero still yields one octet.
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(arc & 0x7F);
    arc >>= 7;
  } while (arc != 0);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

Bytes der_oid(std::string_view dotted) {
  const std::vector<std::uint64_t> arcs = base::text::object_identifier_arcs(dotted);
  Bytes content;
  const std::uint64_t second = arcs.size() > 1 ? arcs[1] : 0;
  // The first two arcs share one number, so 2.16 becomes 96.
  push_oid_arc(content, 40 * arcs[0] + second);
  for (std::size_t i = 2; i < arcs.size(); ++i) push_oid_arc(content, arcs[i]);
  return der_encode(tag::kOid, content);
}

// The value must already be a complete encoding; it becomes the only member of the SET.
Bytes der_attribute(std::string_view oid, ByteView value_encoding) {
  return der_sequence({der_oid(oid), der_set({Bytes(value_encoding.begin(), value_encoding.end())})});
}

}  // namespace kelv::core::mail::security
