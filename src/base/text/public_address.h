// The one table of public IP addresses. Everything that decides whether an
// address taken from outside input may be reached (host texts in mail, the
// guarded fetch, the addresses a connection is really opened to) asks here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::base::text {

struct IpAddress {
  bool v6 = false;
  // IPv4 in the first four bytes; IPv6 in all sixteen, network order.
  std::array<std::uint8_t, 16> bytes{};

  static IpAddress v4_of(std::uint32_t host_order);
  bool operator==(const IpAddress&) const = default;
};

// A literal IPv4 (dotted quad) or IPv6 address, brackets allowed around
// IPv6 and a zone ("%eth0") ignored; none for anything else.
std::optional<IpAddress> parse_ip_literal(std::string_view text);
// Dotted quad, or RFC 5952 IPv6 text without brackets.
std::string ip_to_string(const IpAddress& a);

// False for this-network, private, loopback, link-local, shared (CGNAT),
// documentation, benchmarking, 6to4 relay, multicast, reserved and
// broadcast IPv4 addresses. IPv4-mapped, IPv4-compatible and NAT64 IPv6
// addresses are judged by the IPv4 addresses they carry; any other IPv6
// address is public only inside 2000::/3 and outside Teredo, 6to4,
// documentation and ORCHID (so tunnels and ::ffff:0:a.b.c.d are refused).
bool is_public_address(const IpAddress& a);

}  // namespace kelv::base::text
