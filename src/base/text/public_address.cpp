/*
 * Parses IP literals, writes them back as text and judges whether an address is public. IPv4 and
 * IPv6 share one IpAddress, in which v6 tells how many of the network-order bytes count.
 * is_public_address applies the IPv4 table directly to IPv4, and also to the last four bytes of
 * IPv6 forms that carry an IPv4 address; these forms are settled before the general IPv6 rules.
 */
#include "base/text/public_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace kelv::base::text {

namespace {

bool public_v4(const std::uint8_t* p) {
  const unsigned a = p[0], b = p[1], c = p[2];
  const bool refused = a == 0 ||                              // 0.0.0.0/8
                       a == 10 ||                             // 10.0.0.0/8
                       (a == 100 && b >= 64 && b <= 127) ||   // 100.64.0.0/10
                       a == 127 ||                            // 127.0.0.0/8
                       (a == 169 && b == 254) ||              // 169.254.0.0/16
                       (a == 172 && b >= 16 && b <= 31) ||    // 172.16.0.0/12
                       (a == 192 && b == 0 && c == 0) ||      // 192.0.0.0/24
                       (a == 192 && b == 0 && c == 2) ||      // 192.0.2.0/24
                       (a == 192 && b == 88 && c == 99) ||    // 192.88.99.0/24
                       (a == 192 && b == 168) ||              // 192.168.0.0/16
                       (a == 198 && (b == 18 || b == 19)) ||  // 198.18.0.0/15
                       (a == 198 && b == 51 && c == 100) ||   // 198.51.100.0/24
                       (a == 203 && b == 0 && c == 113) ||    // 203.0.113.0/24
                       a >= 224;                              // 224.0.0.0/3
  return !refused;
}

// i runs from 0 to 7; the bytes 0x20 0x01 become the group 0x2001, whatever the byte order of the
// host.
std::uint16_t group(const IpAddress& x, int i) {
  return static_cast<std::uint16_t>((x.bytes[2 * i] << 8) | x.bytes[2 * i + 1]);
}

}  // namespace

IpAddress IpAddress::v4_of(std::uint32_t h) {
  IpAddress a;
  // 0x7F000001 becomes 127.0.0.1. The other twelve bytes stay zero, which matters because the
  // defaulted equality compares all sixteen.
  a.bytes[0] = static_cast<std::uint8_t>(h >> 24);
  a.bytes[1] = static_cast<std::uint8_t>(h >> 16);
  a.bytes[2] = static_cast<std::uint8_t>(h >> 8);
  a.bytes[3] = static_cast<std::uint8_t>(h);
  return a;
}

std::optional<IpAddress> parse_ip_literal(std::string_view text) {
  std::string s(text);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  if (s.empty() || s.size() > 64) return std::nullopt;
  IpAddress a;
  // A colon decides the family. inet_pton takes only full dotted quads for IPv4, so "127.1" gives
  // nullopt here.
  if (s.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
    return std::nullopt;
  }
  // inet_pton does not accept a zone, so it is cut off first: "fe80::1%eth0" is parsed as
  // "fe80::1".
  if (auto zone = s.find('%'); zone != std::string::npos) s.resize(zone);
  a.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

std::string ip_to_string(const IpAddress& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.bytes.data(), buf, sizeof buf);
  return buf;
}

bool is_public_address(const IpAddress& x) {
  if (!x.v6) return public_v4(x.bytes.data());
  std::uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = group(x, i);
  const bool first_five_zero = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
  if (first_five_zero && g[5] == 0xffff) return public_v4(x.bytes.data() + 12);  // ::ffff:a.b.c.d
  if (first_five_zero && g[5] == 0) {
    const bool unspecified_or_loopback = g[6] == 0 && (g[7] == 0 || g[7] == 1);
    if (!unspecified_or_loopback) return public_v4(x.bytes.data() + 12);  // ::a.b.c.d
    return false;
  }
  if (g[0] == 0x64 && g[1] == 0xff9b && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0) {
    return public_v4(x.bytes.data() + 12);  // NAT64 64:ff9b::/96
  }
  // Everything else must be global unicast. Teredo (2001::/32) and 6to4
  // (2002::/16) tunnel to IPv4 hosts through relays whose reach the filter
  // cannot judge, and ::ffff:0:a.b.c.d translated addresses lie outside
  // 2000::/3: all of them are refused whatever IPv4 address they carry.
  if ((g[0] & 0xe000) != 0x2000) return false;                       // outside 2000::/3
  if (g[0] == 0x2001 && g[1] == 0) return false;                     // Teredo
  if (g[0] == 0x2001 && g[1] == 0x0db8) return false;                // documentation
  // Covers both 2001:10::/28 and 2001:20::/28 up to the second group 0x1f for the first of them.
  if (g[0] == 0x2001 && g[1] >= 0x10 && g[1] <= 0x1f) return false;  // ORCHID
  if (g[0] == 0x2002) return false;                                  // 6to4
  return true;
}

}  // namespace kelv::base::text
